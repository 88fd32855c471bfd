#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QIcon>

#include "ui/desktop_identity.h"
#include "window_harness.h"

namespace {

TEST(DesktopIdentity, NamesTheProgramAsItsDesktopEntryDoesAndShowsTheIconBuiltIntoIt)
{
    const QString savedName = QCoreApplication::applicationName();
    vel::SetDesktopIdentity();
    // The X11 WM_CLASS, which the entry's StartupWMClass names.
    EXPECT_EQ(QCoreApplication::applicationName(), "vel-loader");
    EXPECT_EQ(QGuiApplication::desktopFileName(), VEL_APP_ID);

    // No icon theme here holds the icon: the window shows the built-in copy.
    WindowHarness h;
    const QIcon icon = h.window().windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(32).size(), QSize(32, 32));
    EXPECT_EQ(icon.availableSizes().size(), 4);
    QCoreApplication::setApplicationName(savedName);
}

} // namespace
