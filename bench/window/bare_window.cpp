// bench-bare-window: a plain Qt window with the same widgets as the window
// program, in the same places and fonts, and nothing behind them: no
// configuration, socket, thread or operations.  The yardstick for start-up,
// close and memory.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "window_support.h"

namespace {

// The hint steers Qt to a similar font where the named family is not installed. Sizes are in
// pixels, not points, so the text does not grow with the screen's DPI.
QFont pixelFont(const char* family, QFont::StyleHint hint, int pixels)
{
    QFont font(QString::fromLatin1(family));
    font.setStyleHint(hint);
    font.setPixelSize(pixels);
    return font;
}

// The parent owns each button and deletes it, which is why no pointer is kept. A geometry is x, y,
// width and height from the parent's corner.
void addButtons(QWidget* parent, std::initializer_list<std::pair<const char*, QRect>> buttons)
{
    for (const auto& [caption, geometry] : buttons)
        (new QPushButton(QString::fromLatin1(caption), parent))->setGeometry(geometry);
}

// Places everything by fixed coordinates, without layouts. It has to run before the window is
// shown, since Qt does not show children that are added later.
void buildBareWindow(QWidget& window)
{
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.setFont(pixelFont("DejaVu Sans", QFont::SansSerif, 10));
    window.setAutoFillBackground(true);
    window.resize(401, 455);

    auto* outer = new QFrame(&window);
    outer->setFrameStyle(QFrame::Panel | QFrame::Raised);
    outer->setGeometry(8, 0, 385, 449);
    // Positions add up through the parents: 8, 8 inside `outer`, itself at 8, 0, puts this row at
    // 16, 8 in the window.
    auto* fileRow = new QFrame(outer);
    fileRow->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    fileRow->setGeometry(8, 8, 369, 41);
    (new QLineEdit(fileRow))->setGeometry(40, 8, 321, 21);
    addButtons(fileRow, {{"File", {7, 10, 26, 17}}});
    addButtons(outer, {{"Program", {296, 56, 80, 25}},
                       {"Erase", {8, 56, 80, 25}},
                       {"Erase Data", {104, 56, 80, 25}},
                       {"Erase Program", {200, 56, 80, 25}},
                       {"Capture Target", {8, 418, 84, 25}},
                       {"Stop Capture", {104, 418, 84, 25}},
                       {"Locate VEL", {198, 418, 84, 25}},
                       {"Reset VEL", {293, 418, 84, 25}}});
    auto* log = new QPlainTextEdit(outer);
    log->setGeometry(8, 88, 369, 225);
    // This stops the user's edits only; appendPlainText below still works.
    log->setReadOnly(true);
    log->setFont(pixelFont("Courier", QFont::TypeWriter, 11));
    // A bar that is always there keeps the width for text the same however full the log is.
    log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log->appendPlainText(QStringLiteral("Target address: 127.0.0.87"));
    // The last edit field below belongs to the window, not to this group. Being created after
    // `outer`, it is stacked above it and so shows over the group.
    auto* group = new QGroupBox(QStringLiteral(" Configure VEL "), outer);
    group->setGeometry(8, 320, 369, 81);
    (new QCheckBox(QStringLiteral("Modify IP Address"), group))->setGeometry(8, 50, 113, 17);
    addButtons(group, {{"Update", {304, 48, 49, 21}}});
    auto* list = new QComboBox(group);
    list->setEditable(true);
    list->setGeometry(104, 14, 225, 21);
    (new QLineEdit(&window))->setGeometry(176, 368, 129, 21);
}

} // namespace

int main(int argc, char* argv[])
{
    // Qt needs the application object before the first widget is made.
    vel::bench::WindowApplication application(argc, argv);
    QWidget window;
    buildBareWindow(window);
    // Both helpers are in place before show(), and, declared after the window, they are destroyed
    // before it.
    const vel::bench::ShownReporter shown(window);
    const vel::bench::CloseOnRequest closer(window);
    window.show();
    return QApplication::exec();
}
