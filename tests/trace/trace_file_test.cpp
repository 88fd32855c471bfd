/*
 * Checks which paths may be opened as a trace file and what opening does to content already there.
 * Helpers write a file, try to open it and read it back, so a case shows both the refusal and that
 * the refused file kept its bytes. Refusal means a vel::TraceError; another exception escapes the
 * helper and fails the test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "temporary_directory.h"
#include "trace/trace_file.h"

namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream is closed at the end of the statement, so the content is in the file before
// the next call looks at it.
void write(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

bool opens(const fs::path& path)
{
    try {
        ::close(vel::OpenTraceFile(path));
        return true;
    } catch (const vel::TraceError&) {
        return false;
    }
}

TEST(TraceFile, NewFileIsCreatedForItsOwnerOnly)
{
    TemporaryDirectory dir("vel-trace-file");
    ASSERT_TRUE(opens(dir / "new.pcap"));
    struct stat status {};
    ASSERT_EQ(::stat((dir / "new.pcap").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(TraceFile, ReplacesOnlyAnEmptyFileOrAnEarlierTrace)
{
    // The length is given because the bytes contain zeros: without it the string would end after
    // five of the eight.
    const std::string earlierTrace("\xD4\xC3\xB2\xA1\x02\x00\x04\x00", 8);
    const struct {
        const char* name;
        std::string content;
        bool replaced;
    } cases[] = {
        {"empty file", "", true},
        {"earlier trace", earlierTrace, true},
        {"earlier trace, big-endian", std::string("\xA1\xB2\xC3\xD4\x00\x02", 6), true},
        {"firmware image", std::string("\x01\x02\x03\x04\x05", 5), false},
        {"configuration", "[Net]\nAddress=127.0.0.1\n", false},
        {"three bytes", "abc", false},
    };
    for (const auto& c : cases) {
        TemporaryDirectory dir("vel-trace-file");
        write(dir / "file", c.content);
        EXPECT_EQ(opens(dir / "file"), c.replaced) << c.name;
        EXPECT_EQ(contentOf(dir / "file"), c.replaced ? "" : c.content) << c.name;
    }
}

TEST(TraceFile, RefusesSymbolicLinksDirectoriesAndDevices)
{
    TemporaryDirectory dir("vel-trace-file");
    // An empty regular file may be replaced, so a refusal of the link to it must come from the
    // link itself.
    write(dir / "target", "");
    fs::create_symlink(dir / "target", dir / "link");
    fs::create_directory(dir / "folder");
    for (const fs::path& path : {dir / "link", dir / "folder", fs::path("/dev/null"), dir / "missing/trace.pcap"}) {
        try {
            ::close(vel::OpenTraceFile(path));
            ADD_FAILURE() << path << " was opened";
        } catch (const vel::TraceError& error) {
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
        }
    }
}

} // namespace
