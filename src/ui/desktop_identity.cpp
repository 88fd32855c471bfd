/*
 * Sets process-wide names and the window icon through QGuiApplication.
 */
#include "ui/desktop_identity.h"

#include <QGuiApplication>
#include <QIcon>

namespace vel {

void SetDesktopIdentity()
{
    QGuiApplication::setApplicationName(QStringLiteral("vel-loader"));
    QGuiApplication::setDesktopFileName(QStringLiteral(VEL_APP_ID));
    QIcon builtIn;
    // Each size is its own file: 16 adds ":/vel-loader/icons/16/vel-loader.png", and Qt picks
    // among them by the size needed.
    for (const int size : {16, 32, 48, 128})
        builtIn.addFile(QStringLiteral(":/vel-loader/icons/%1/vel-loader.png").arg(size));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("vel-loader"), builtIn));
}

} // namespace vel
