// The window's fixed layout: every control at its pixel position, in its
// parent, in tab order.  The controls keep their places when the window is
// resized.
#include <QFontDatabase>

#include "ui/loader_window.h"

namespace vel {
namespace {

template <typename Widget, typename... Args>
Widget* place(QWidget* parent, const char* name, QRect geometry, Args&&... args)
{
    auto* widget = new Widget(std::forward<Args>(args)..., parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

QPushButton* button(QWidget* parent, const char* name, QRect geometry, const char* caption)
{
    return place<QPushButton>(parent, name, geometry, QString::fromLatin1(caption));
}

QFrame* panel(QWidget* parent, const char* name, QRect geometry, QFrame::Shadow shadow)
{
    auto* frame = place<QFrame>(parent, name, geometry);
    frame->setFrameStyle(QFrame::Panel | shadow);
    frame->setLineWidth(1);
    return frame;
}

// "Courier", 11 pixels high, or the closest fixed-pitch face installed.
QFont logFont()
{
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(11);
    return font;
}

QFont uiFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(10);
    return font;
}

} // namespace

void LoaderWindow::buildLayout()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quorvane  Ethernet Loader Utility"));
    setFont(uiFont());
    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    setAutoFillBackground(true);
    move(618, 178);
    // Controls keep their pixel places: a smaller window would hide some.
    constexpr QSize kWindowSize{401, 455};
    resize(kWindowSize);
    setMinimumSize(kWindowSize);

    Panel2 = panel(this, "Panel2", {8, 0, 385, 449}, QFrame::Raised);
    Panel3 = panel(Panel2, "Panel3", {8, 8, 369, 41}, QFrame::Sunken);
    ESource = place<QLineEdit>(Panel3, "ESource", {40, 8, 321, 21});
    // Shows the file Program loads; only File (or a drop) changes it.
    ESource->setReadOnly(true);
    BSource = button(Panel3, "BSource", {7, 10, 26, 17}, "File");
    BProgram = button(Panel2, "BProgram", {296, 56, 80, 25}, "Program");
    BErase = button(Panel2, "BErase", {8, 56, 80, 25}, "Erase");
    BEraseEE = button(Panel2, "BEraseEE", {104, 56, 80, 25}, "Erase Data");
    BErasePRG = button(Panel2, "BErasePRG", {200, 56, 80, 25}, "Erase Program");
    Memo1 = place<LogView>(Panel2, "Memo1", {8, 88, 369, 225});
    Memo1->setFont(logFont());
    GroupBox1 = place<QGroupBox>(Panel2, "GroupBox1", {8, 320, 369, 81}, QStringLiteral(" Configure VEL "));
    CBIPaddr = place<QCheckBox>(GroupBox1, "CBIPaddr", {8, 50, 113, 17}, QStringLiteral("Modify IP Address"));
    BUpdateVEL = button(GroupBox1, "BUpdateVEL", {304, 48, 49, 21}, "Update");
    CVELselect = place<QComboBox>(GroupBox1, "CVELselect", {104, 14, 225, 21});
    BLDR_Mode = button(Panel2, "BLDR_Mode", {8, 418, 84, 25}, "Capture Target");
    // Kept as a description only: hints are not shown in this window.
    BLDR_Mode->setAccessibleDescription(QStringLiteral("Put Target in Programming Mode"));
    StopCapture = button(Panel2, "StopCapture", {104, 418, 84, 25}, "Stop Capture");
    Locate = button(Panel2, "Locate", {198, 418, 84, 25}, "Locate VEL");
    BResetVEL = button(Panel2, "BResetVEL", {293, 418, 84, 25}, "Reset VEL");
    // A child of the window itself, lying over the group box beside the
    // check box.
    EIPAddr = place<QLineEdit>(this, "EIPAddr", {176, 368, 129, 21});

    QWidget* const tabOrder[] = {ESource,    BSource,    BProgram,  BErase,      BEraseEE, BErasePRG, Memo1,  CBIPaddr,
                                 BUpdateVEL, CVELselect, BLDR_Mode, StopCapture, Locate,   BResetVEL, EIPAddr};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

} // namespace vel
