#include <QApplication>
#include <QStyleFactory>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/loader_shell.h"
#include "config/configuration.h"
#include "ui/desktop_identity.h"
#include "ui/diagnostic_categories.h"
#include "version/version.h"

#ifndef _WIN32
#include "close_on_signal.h"
#endif

namespace {

// Qt aborts with a long message when it finds no display; say it in one line.
// Qt's own -platform option (also spelt --platform) names one as well.
bool displayAvailable(int argc, char* argv[])
{
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    }
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

constexpr const char* kUsage = "Usage: vel-loader [--help | --version]\n"
                               "The service window for VEL units: finds them on an IPv4 network (UDP port 16388),\n"
                               "captures one into loader mode, erases, resets or readdresses it and loads a *.cry\n"
                               "firmware image into it.  The target address is key Address in section [Net] of\n"
                               "vel-loader.INI beside the program, or of $XDG_CONFIG_HOME/vel-loader/vel-loader.ini,\n"
                               "or of /etc/xdg/vel-loader/vel-loader.ini.  See vel-loader(1).\n"
                               "\n"
                               "  --help     print this help and exit\n"
                               "  --version  print the version and exit\n"
                               "Qt's own options, such as -platform offscreen, are accepted too.\n";

// --help and --version answer without a window, so without a display.
bool answeredFromCommandLine(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vel-loader %s\n", vel::VersionText());
            return true;
        }
    }
    return false;
}

// QApplication takes Qt's own options out of the arguments: whatever is left
// is not an option of this program.
bool refusedArgument(int argc, char* argv[])
{
    if (argc < 2)
        return false;
    const char* what = argv[1][0] == '-' ? "unknown option" : "unexpected argument";
    std::fprintf(stderr, "vel-loader: %s '%s'\nTry 'vel-loader --help'.\n", what, argv[1]);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    if (answeredFromCommandLine(argc, argv))
        return 0;
    if (!displayAvailable(argc, argv)) {
        std::fprintf(stderr, "vel-loader: no display found (DISPLAY is not set); run it in a desktop session, "
                             "or set QT_QPA_PLATFORM=offscreen\n");
        return 2;
    }
    QApplication application(argc, argv);
    if (refusedArgument(argc, argv))
        return 2;
    const vel::CategoryDiagnostics diagnostics;
    vel::SetDesktopIdentity();
    QApplication::setApplicationVersion(QString::fromUtf8(vel::VersionText()));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    int status = 0;
    int closedBy = 0;
    {
        std::unique_ptr<vel::LoaderShell> shell;
#ifndef _WIN32
        // Closes the window as its close button does, the question of a
        // running programming run left unasked: nobody is there to answer.
        vel::CloseOnSignal closeOnSignal([&shell](int signal) {
            if (shell)
                shell->window().closeOnSignal(signal == SIGHUP ? "SIGHUP" : "SIGTERM");
        });
#endif
        const auto executable = QCoreApplication::applicationFilePath().toStdString();
        const vel::ConfigurationDirs dirs = vel::ConfigurationDirsFromEnvironment();
        shell = std::make_unique<vel::LoaderShell>(vel::ConfigurationPath(executable, dirs), vel::ShellSeams{}, dirs);
        shell->window().show();
        status = QApplication::exec();
        shell.reset();
#ifndef _WIN32
        closedBy = closeOnSignal.received();
#endif
    }
    // The record is complete on disk; end as the signal asked, so that the
    // one who sent it sees it did.
    if (closedBy != 0)
        std::raise(closedBy);
    return status;
}
