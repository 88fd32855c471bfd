#include <gtest/gtest.h>

#include <QApplication>

#include "in_private_network.h"
#include "private_network.h"

std::string g_namespaceProblem;

int main(int argc, char** argv)
{
    // Before Qt or any socket exists, so every thread and socket of the
    // process, and the window programs it starts, live in the private
    // namespace.
    g_namespaceProblem = EnterPrivateNetwork();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
