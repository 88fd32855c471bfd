// The progress strip: the run in words, to the eye and through the
// accessibility interface, with the time left from the pace so far.
#include <gtest/gtest.h>

#include <QAccessible>

#include <chrono>

#include "manual_clock.h"
#include "ui/run_progress.h"

namespace {

using namespace std::chrono_literals;

// A strip on a run whose figures the test sets.
struct Strip {
    Strip() { parent.resize(401, 455); }

    void sample(std::uint64_t acknowledged, std::uint64_t total)
    {
        // The strip does not see the new figures until follow() calls the sampling function, which
        // copies this member.
        run = {true, acknowledged, total};
        strip.follow();
    }

    QWidget parent;
    ManualClock clock;
    vel::RunProgress::Sample run;
    // Declared last, so it is built after the clock and the figures it refers to, and destroyed
    // before them and the parent.
    vel::RunProgress strip{&parent, [this] { return run; }, clock};
};

TEST(RunProgress, SaysThePercentageTheRecordsAndTheTimeLeftAtThePaceSoFar)
{
    struct Case {
        const char* name;
        std::uint64_t firstAcknowledged;
        std::chrono::milliseconds elapsed;
        std::uint64_t acknowledged;
        std::uint64_t total;
        const char* text;
    };
    // The time left is the remaining records at the pace since the first sample. With 1234 records
    // in 10 s, the other 1497 need 12.1 s, shown as 13 s. With 100 in 10 s, the other 9900 need
    // 990 s, or 16 min 30 s.
    const Case cases[] = {
        {"nothing acknowledged yet: no time", 0, 2s, 0, 2731, "0 % · 0 of 2,731 records"},
        {"no time passed: no time", 0, 0ms, 5, 2731, "0 % · 5 of 2,731 records"},
        {"seconds, rounded up", 0, 10s, 1234, 2731, "45 % · 1,234 of 2,731 records · 13 s left"},
        {"minutes", 0, 10s, 100, 10000, "1 % · 100 of 10,000 records · 16 min 30 s left"},
        {"paced from the first sample", 1000, 1s, 1100, 2000, "55 % · 1,100 of 2,000 records · 9 s left"},
        {"the last record acknowledged", 0, 3s, 2731, 2731, "100 % · 2,731 of 2,731 records · 0 s left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strip s;
        // The first sample sets the starting point of the pace. From 1000 to 1100 in 1 s is 100
        // records a second, so the last 900 take 9 s; counting from zero would promise about 1 s.
        s.sample(c.firstAcknowledged, c.total);
        s.clock.advance(c.elapsed);
        s.sample(c.acknowledged, c.total);
        EXPECT_EQ(s.strip.text(), QString::fromUtf8(c.text));
    }
}

TEST(RunProgress, ANewRunIsPacedAfresh)
{
    Strip s;
    s.sample(0, 100);
    s.clock.advance(10s);
    s.sample(50, 100);
    ASSERT_EQ(s.strip.text(), QString::fromUtf8("50 % · 50 of 100 records · 10 s left"));
    // Program pressed again: the new run starts from its first record.
    s.clock.advance(1h);
    // The run never stopped being reported as running, so the count falling from 50 to 0 is the
    // only sign of a new one. Ten records in the next second leave 90 at that pace, 9 s; keeping
    // the old start would count the idle hour.
    s.sample(0, 100);
    s.clock.advance(1s);
    s.sample(10, 100);
    EXPECT_EQ(s.strip.text(), QString::fromUtf8("10 % · 10 of 100 records · 9 s left"));
    // And after a run has ended.
    s.run.running = false;
    s.strip.follow();
    EXPECT_FALSE(s.strip.isVisible());
    EXPECT_TRUE(s.strip.text().isEmpty());
    s.clock.advance(1h);
    s.sample(0, 100);
    s.clock.advance(2s);
    s.sample(10, 100);
    // Ten records in 2 s leave 90 at five a second, 18 s.
    EXPECT_EQ(s.strip.text(), QString::fromUtf8("10 % · 10 of 100 records · 18 s left"));
}

TEST(RunProgress, ReadsAsAProgressBarThroughTheAccessibilityInterface)
{
    Strip s;
    // A widget inside a hidden parent counts as hidden, so the parent has to be on screen for the
    // visibility check below.
    s.parent.show();
    s.sample(0, 2731);
    s.clock.advance(10s);
    s.sample(1234, 2731);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&s.strip);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::ProgressBar);
    EXPECT_FALSE(accessible->state().invisible);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Programming progress");
    const QString text = QString::fromUtf8("45 % · 1,234 of 2,731 records · 13 s left");
    EXPECT_EQ(accessible->text(QAccessible::Description), text);
    EXPECT_EQ(accessible->text(QAccessible::Value), text);
    QAccessibleValueInterface* value = accessible->valueInterface();
    ASSERT_NE(value, nullptr);
    // The numeric interface counts records, from 0 to the run's total, whereas the text value
    // carries the whole sentence.
    EXPECT_EQ(value->currentValue().toULongLong(), 1234u);
    EXPECT_EQ(value->minimumValue().toULongLong(), 0u);
    EXPECT_EQ(value->maximumValue().toULongLong(), 2731u);

    s.run.running = false;
    s.strip.follow();
    // The interface obtained earlier is asked again, so it must report the strip's present state
    // and not a copy taken at the query.
    EXPECT_TRUE(accessible->state().invisible);
    EXPECT_TRUE(accessible->text(QAccessible::Description).isEmpty());
}

} // namespace
