/*
 * Captures Qt log messages to check that diagnostics appear only while their category is switched
 * on. The fixture installs a message handler that stores the vel.net lines in a file-level list,
 * since Qt takes a plain function that cannot carry state. The tests then change the filter rules
 * and either receive datagrams over a loopback pair or pass a callable to vel::Diagnose. Handler,
 * rules and list outlive a single test, so teardown resets all three.
 */
#include <gtest/gtest.h>

#include <QByteArrayView>
#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>
#include <cstdint>

#include "loopback_pair.h"
#include "ui/diagnostic_categories.h"

namespace {

QStringList netLines;

void keepNetLines(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    // The view compares characters; comparing the two C strings directly would compare addresses.
    if (QByteArrayView(context.category) == "vel.net")
        netLines << message;
}

// The window's categories installed, and what vel.net prints kept.
class DiagnosticCategories : public testing::Test {
protected:
    void TearDown() override
    {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules({});
        netLines.clear();
    }

    vel::CategoryDiagnostics diagnostics_;

private:
    QtMessageHandler previous_ = qInstallMessageHandler(keepNetLines);
};

TEST_F(DiagnosticCategories, AReceivedDatagramIsPrintedOnlyWithVelNetSwitchedOn)
{
    LoopbackPair pair(1000);
    std::uint8_t buffer[256];

    // A developer's own QT_LOGGING_RULES outrank the rules set here.
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES")) {
        pair.send({0x5A, 0xA5});
        ASSERT_EQ(pair.endpoint.ReceiveBuffer(buffer, sizeof buffer), 2u);
        EXPECT_TRUE(netLines.isEmpty()) << netLines.join('\n').toStdString();
    }

    QLoggingCategory::setFilterRules(QStringLiteral("vel.*.debug=true"));
    pair.send({0x5A, 0xA5, 0x00});
    ASSERT_EQ(pair.endpoint.ReceiveBuffer(buffer, sizeof buffer), 3u);
    // The system picks the source address, 127.0.0.1 on most.
    const QString port = ":" + QString::number(pair.sender->localPort());
    EXPECT_TRUE(std::any_of(netLines.begin(), netLines.end(), [&](const QString& line) {
        return line.startsWith("received 3 bytes from 127.") && line.endsWith(port);
    })) << netLines.join('\n').toStdString();
}

TEST_F(DiagnosticCategories, ALineIsNotEvenMadeWhileItsCategoryIsOff)
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        GTEST_SKIP() << "the developer's QT_LOGGING_RULES outrank the rules set here";
    // Only vel.net is switched on, so a message for the Operations area must be dropped before its
    // callable runs; the flag shows whether it ran.
    QLoggingCategory::setFilterRules(QStringLiteral("vel.net.debug=true"));
    bool made = false;

    vel::Diagnose(vel::DiagnosticArea::Operations, [&] {
        made = true;
        return "made";
    });

    EXPECT_FALSE(made);
}

} // namespace
