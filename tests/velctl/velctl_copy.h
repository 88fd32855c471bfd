#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "temporary_directory.h"

// velctl copied into a folder of its own, with XDG_CONFIG_HOME in it too:
// run without --address or --config, the copy finds only the INI files a
// test writes beside it or in that user's folder.  The system's folder,
// /etc/xdg, is the namespace's own and empty (namespace_main.cpp).
class VelctlCopy {
public:
    VelctlCopy()
    {
        std::filesystem::create_directories(dir_ / "bin");
        std::filesystem::copy_file(VELCTL_BINARY, program());
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    }

    std::string program() const { return (dir_ / "bin" / "velctl").string(); }
    // The window's file beside the copy, and in the user's folder.
    std::filesystem::path besideIni() const { return dir_ / "bin" / "vel-loader.INI"; }
    std::filesystem::path userIni() const { return dir_ / "config" / "vel-loader" / "vel-loader.ini"; }

private:
    TemporaryDirectory dir_{"velctl-copy"};
};
