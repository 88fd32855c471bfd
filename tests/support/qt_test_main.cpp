#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include "test_lock_directory.h"

// Window tests run on Qt's offscreen platform unless told otherwise, and the
// window's session records go to a directory of the tests, never into the
// user's state directory.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_STATE_HOME"))
        qputenv("XDG_STATE_HOME", QDir::temp().filePath(QStringLiteral("vel-loader-test-state")).toLocal8Bit());
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ethernet Bootloader"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
