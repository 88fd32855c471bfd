/*
 * Checks a writer that queues pieces of text for an open file descriptor and reports through a
 * callback when it has to stop. Each test appends pieces, calls flush to have them written, and
 * then compares the file and the recorded stops with what it expects. The descriptor belongs to
 * the test, which closes it after the writer's last flush. Stops come from a full device, a capped
 * file size and the writer's own size limit.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "file_writer/background_file_writer.h"
#include "process_file_size_cap.h"
#include "temporary_directory.h"

namespace {

using Writer = vel::BackgroundFileWriter;
using Stop = std::pair<Writer::StopCause, std::string>;

// A writer that writes only when flushed or closed, and the stops it reports.
struct WriterFixture {
    // An interval of one hour keeps the timer out of the tests. The callback holds this fixture's
    // address, so a fixture must not be copied or moved.
    explicit WriterFixture(int fd, Writer::Settings settings = {std::chrono::hours(1), Writer::kUnboundedQueue, {}, {}})
        : writer(fd, std::move(settings),
                 [this](Writer::StopCause cause, const std::string& reason) { stops.emplace_back(cause, reason); })
    {
    }
    // Declared before the writer, so it is destroyed after it and the callback can still record a
    // stop while the writer closes.
    std::vector<Stop> stops;
    Writer writer;
};

std::string contentOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Adding 100 keeps the number at three digits, so each piece used here is 10 bytes long; the sizes
// in the tests below count on that.
std::string piece(int number) { return "piece " + std::to_string(100 + number) + "\n"; }

TEST(BackgroundFileWriter, WritesEveryPieceInOrderByTheTimeFlushReturns)
{
    TemporaryDirectory dir("vel-file-writer");
    const int fd = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    WriterFixture f(fd);
    std::string expected;
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(f.writer.append(piece(i)));
        expected += piece(i);
    }
    f.writer.flush();
    EXPECT_EQ(contentOf(dir / "out"), expected);
    EXPECT_TRUE(f.stops.empty());
    ::close(fd);
}

TEST(BackgroundFileWriter, AWriteErrorIsReportedOnceWithTheSystemsReasonAndEndsTheWriting)
{
    // This device opens normally and fails every write with ENOSPC, which gives the reason
    // expected below.
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    WriterFixture f(full);
    f.writer.append(piece(1));
    f.writer.flush();
    EXPECT_TRUE(f.writer.stopped());
    // Once stopped, the writer refuses new pieces, and a further flush returns without a second
    // report.
    EXPECT_FALSE(f.writer.append(piece(2)));
    f.writer.flush();
    EXPECT_EQ(f.stops, (std::vector<Stop>{{Writer::StopCause::WriteError, "No space left on device"}}));
    ::close(full);
}

TEST(BackgroundFileWriter, AWriteCutShortLeavesTheFileEndingWithAWholePiece)
{
    // The file may grow to 95 bytes: the write of the batch stops there, in
    // the middle of the tenth piece of 10 bytes, and the next write fails.
    TemporaryDirectory dir("vel-file-writer");
    const int fd = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<Stop> stops;
    {
        // Declared before the fixture, so the cap still holds while the writer is destroyed, and
        // is gone before the file is read.
        const ProcessFileSizeCap cap(95);
        WriterFixture f(fd);
        for (int i = 0; i < 20; ++i)
            f.writer.append(piece(i));
        f.writer.flush();
        stops = f.stops;
    }
    ::close(fd);

    EXPECT_EQ(stops, (std::vector<Stop>{{Writer::StopCause::WriteError, "File too large"}}));
    std::string expected;
    // Nine whole pieces make 90 bytes; the 5 bytes of the tenth that still fitted under 95 must be
    // gone again.
    for (int i = 0; i < 9; ++i)
        expected += piece(i);
    EXPECT_EQ(contentOf(dir / "out"), expected);
}

TEST(BackgroundFileWriter, StopsAtThePieceThatWouldPassTheSizeLimitAndEndsWithTheLastPiece)
{
    TemporaryDirectory dir("vel-file-writer");
    const int fd = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<Stop> stops;
    {
        // Three pieces make 30 bytes and a fourth would make 40, past 35. The closing text is not
        // held to the limit: its 8 bytes bring the file to 38.
        WriterFixture f(fd, {std::chrono::hours(1), Writer::kUnboundedQueue, vel::FileSizeLimit{35, "35 bytes"},
                             [] { return std::string("the end\n"); }});
        EXPECT_TRUE(f.writer.append(piece(1)));
        EXPECT_TRUE(f.writer.append(piece(2)));
        EXPECT_TRUE(f.writer.append(piece(3)));
        EXPECT_FALSE(f.writer.append(piece(4)));
        // One byte more would still fit, as 31 is below 35, but a stop is final.
        EXPECT_FALSE(f.writer.append("x")) << "nothing is written after the limit was met";
        f.writer.flush();
        EXPECT_TRUE(f.writer.stopped());
        stops = f.stops;
    }
    ::close(fd);
    EXPECT_EQ(stops, (std::vector<Stop>{{Writer::StopCause::SizeLimit, ""}}));
    EXPECT_EQ(contentOf(dir / "out"), piece(1) + piece(2) + piece(3) + "the end\n");
}

} // namespace
