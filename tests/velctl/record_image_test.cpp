/*
 * Checks how firmware bytes are cut into records of 24, and that a file read piece by piece yields
 * the same records as an image held in memory. The in-memory rule is pinned down first with
 * literal values, then serves as the reference for the file reader. The remaining tests cover the
 * file itself: its hash, a change made while it is in use, and what is refused on opening.
 */
#include <gtest/gtest.h>

#include "exchange_fixture.h"
#include "firmware/firmware_image_file.h"
#include "firmware/record_image.h"
#include "firmware_image.h"
#include "temporary_directory.h"
#include "vocabulary/exit_code.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using vel::ctl::RecordImage;
using vel::test::hexOf;

TEST(RecordImage, ShortLastReadKeepsThePreviousRecordsTail)
{
    // 50 bytes are two whole records and 2 bytes over, so there is a third record.
    RecordImage image(CountingBytes(50));
    ASSERT_EQ(image.size(), 3u);
    EXPECT_EQ(hexOf(image.record(1)), "18191A1B1C1D1E1F202122232425262728292A2B2C2D2E2F");
    // Bytes 48 and 49, then bytes 2 to 23 of the second record.
    EXPECT_EQ(hexOf(image.record(2)), "30311A1B1C1D1E1F202122232425262728292A2B2C2D2E2F");
}

TEST(RecordImage, FileShorterThanOneRecordIsPaddedWithZeros)
{
    // The first record has no predecessor whose tail could fill it, hence the zeros.
    RecordImage image(CountingBytes(3));
    ASSERT_EQ(image.size(), 1u);
    EXPECT_EQ(hexOf(image.record(0)), "000102000000000000000000000000000000000000000000");
}

TEST(RecordImage, WholeRecordsAreTakenAsTheyStand)
{
    EXPECT_EQ(RecordImage(CountingBytes(48)).size(), 2u);
    EXPECT_TRUE(RecordImage(CountingBytes(0)).empty());
}

class FirmwareImageFileTest : public ::testing::Test {
protected:
    std::string write(const std::vector<std::uint8_t>& bytes)
    {
        const std::string path = (dir_ / "fw.cry").string();
        vel::test::writeBytes(path, bytes);
        return path;
    }

    TemporaryDirectory temporary_{"velctl-file"};
    // Initialised from temporary_, so it has to stay declared after it.
    const std::filesystem::path dir_ = temporary_.path();
};

TEST_F(FirmwareImageFileTest, ReadsAsItGoesWithTheRecordRuleAcrossItsBuffer)
{
    // Past the 64 KiB read buffer, with a short last read.
    const std::vector<std::uint8_t> bytes = CountingBytes(70000);
    // 70000 = 2916 * 24 + 16, so the last of 2917 records takes 8 bytes from the one before.
    // Record 2730 covers bytes 65520 to 65543 and so straddles the buffer's end at 65536.
    const vel::ctl::FirmwareImageFile file(write(bytes));
    vel::ctl::FileRecords records(file);
    RecordImage image(bytes);
    ASSERT_EQ(records.size(), image.size());
    for (std::size_t i = 0; i < image.size(); ++i) {
        ASSERT_EQ(hexOf(records.record(i)), hexOf(image.record(i))) << i;
        ASSERT_EQ(hexOf(records.record(i)), hexOf(image.record(i))) << "again " << i; // a resend
    }
    EXPECT_TRUE(records.matchesFile());
}

TEST_F(FirmwareImageFileTest, KnowsItsHashAndSeesAFileChangedUnderTheRun)
{
    const std::string path = write({'a', 'b', 'c'});
    const vel::ctl::FirmwareImageFile file(path);
    EXPECT_EQ(file.sha256(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(file.bytes(), 3u);
    write({'x', 'b', 'c'}); // the same inode, rewritten
    // The length is still 3 and the hash was taken before the rewrite, so only the bytes read now
    // can show the change.
    vel::ctl::FileRecords records(file);
    records.record(0);
    EXPECT_FALSE(records.matchesFile());
}

TEST_F(FirmwareImageFileTest, RefusesWhatIsNoRegularFileBeforeReadingIt)
{
    const std::string fifo = (dir_ / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading can block until a writer comes, and /dev/zero never ends, so a
    // reader that tried them first could hang. The empty file is a regular one but is refused too.
    for (const std::string& path : {fifo, dir_.string(), std::string("/dev/zero"), write({})}) {
        try {
            vel::ctl::FirmwareImageFile file(path);
            ADD_FAILURE() << "accepted " << path;
        } catch (const vel::ctl::Failure& failure) {
            EXPECT_EQ(failure.exit(), vel::ctl::ExitCode::Io) << path;
        }
    }
}

} // namespace
