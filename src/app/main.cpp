#include <QApplication>
#include <QStyleFactory>

#include <cstdio>
#include <cstdlib>

#include "config/configuration.h"
#include "ui/loader_shell.h"
#include "version/version.h"

namespace {

// Qt aborts with a long message when it finds no display; say it in one line.
bool displayAvailable()
{
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char* argv[])
{
    if (!displayAvailable()) {
        std::fprintf(stderr, "vel-loader: no display found (DISPLAY is not set); run it in a desktop session, "
                             "or set QT_QPA_PLATFORM=offscreen\n");
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ethernet Bootloader"));
    QApplication::setApplicationVersion(QString::fromUtf8(vel::VersionText()));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    const auto executable = QCoreApplication::applicationFilePath().toStdString();
    vel::LoaderShell shell(vel::ConfigurationPath(executable, vel::ConfigurationDirsFromEnvironment()));
    shell.window().show();
    return QApplication::exec();
}
