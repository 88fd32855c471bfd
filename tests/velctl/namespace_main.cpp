#include <gtest/gtest.h>

#include "in_private_network.h"
#include "private_network.h"

std::string g_namespaceProblem;

int main(int argc, char** argv)
{
    // Before any socket or thread exists, so that all of them live in it.
    g_namespaceProblem = EnterPrivateNetwork();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
