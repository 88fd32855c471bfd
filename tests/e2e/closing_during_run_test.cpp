// Closing the window during a programming run against vel-sim: it asks, and
// when told to close, the session record's last entry says the run was cut.
#include <gtest/gtest.h>

#include <QFile>

#include <chrono>

#include "firmware_image.h"
#include "shell_fixture.h"
#include "sim_process.h"

using namespace std::chrono_literals;

namespace {

TEST(ClosingDuringRun, AsksThenEndsTheSessionRecordWithTheAbort)
{
    ShellFixture app("127.0.0.35");
    const auto sim = app.simulateUnit();
    ASSERT_TRUE(sim->ready());
    const auto firmware = app.dir() / "image.cry";
    // 24 bytes a record, so 2,400,000 bytes make the 100000 records the question names, enough to
    // keep the run going while the window is closed twice.
    vel::test::writeBytes(firmware, vel::test::randomBytes(100000 * 24, 5));

    vel::LoaderWindow& window = app.window();
    ASSERT_TRUE(app.captureAndChoose(firmware));
    Click(window, "BProgram");
    // Waiting for acknowledgements makes sure the run is well under way before the first close.
    ASSERT_TRUE(ShellFixture::waitUntil([&] { return app.operations().run.progress().acknowledged >= 100; }, 30s));

    // The first close is refused, so the window must stay open and have asked exactly once.
    app.questions.answer = false;
    EXPECT_FALSE(window.close());
    ASSERT_EQ(app.questions.asked.size(), 1u);
    EXPECT_TRUE(app.questions.asked[0].starts_with("Programming 1A07 is at ")) << app.questions.asked[0];
    EXPECT_TRUE(app.questions.asked[0].ends_with(
        " of 100000 records). Closing now leaves a partial image in the unit. Close anyway?"));
    // Cancel: the run goes on.
    const auto acknowledged = app.operations().run.progress().acknowledged;
    // Fifty more acknowledgements show that the run is still sending, not just receiving answers
    // already on their way.
    ASSERT_TRUE(
        ShellFixture::waitUntil([&] { return app.operations().run.progress().acknowledged > acknowledged + 50; }, 30s));

    app.questions.answer = true;
    EXPECT_TRUE(window.close());
    // The accepted close has ended the run by the time `close` returns, without waiting for
    // events.
    EXPECT_FALSE(app.operations().run.FileOpen());
    vel::SessionRecord* session = app.record();
    ASSERT_NE(session, nullptr);
    // Appending only queues an entry, so the file may lack the last one until this returns.
    session->flush();
    QFile record(session->path());
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QStringList entries = QString::fromUtf8(record.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(entries.isEmpty());
    // Each line begins with its time, so only its end is compared.
    EXPECT_TRUE(entries.back().endsWith(" Programming Aborted: the window was closed")) << entries.back().toStdString();
}

} // namespace
