#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <filesystem>

#include "in_private_network.h"
#include "private_network.h"

std::string g_namespaceProblem;

namespace {

// velctl without --address or --config reads /etc/xdg/vel-loader/vel-loader.ini
// when no other file is found: the tests see an empty /etc/xdg of their own,
// whatever the machine has installed.
std::string HideSystemConfiguration()
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "unshare(CLONE_NEWNS) failed";
    std::error_code error;
    if (std::filesystem::is_directory("/etc/xdg", error) && ::mount("tmpfs", "/etc/xdg", "tmpfs", 0, nullptr) != 0)
        return "could not hide /etc/xdg";
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    // Before any socket or thread exists, so that all of them live in it.
    g_namespaceProblem = EnterPrivateNetwork();
    if (g_namespaceProblem.empty())
        g_namespaceProblem = HideSystemConfiguration();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
