// The File field shows exactly the file Program loads: it takes no typing,
// and a file dropped on the window is taken as if chosen with File.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <functional>

#include "drop_files.h"
#include "temporary_directory.h"
#include "window_harness.h"

namespace {

// Target ID 1A07, high byte first, as the units answering Locate report it.
constexpr std::array<std::uint8_t, 2> kUnit{0x1A, 0x07};

// Holds one window with a folder of its own, and keeps XDG_STATE_HOME pointed into that folder
// until the destructor puts the old value back.
struct SourceBench {
    SourceBench()
    {
        std::filesystem::create_directory(dir / "folder");
        // Each file is 24 bytes long, the size of one record, so Program has something to send.
        for (const char* name : {"chosen.cry", "dropped.cry", "other.cry"})
            std::ofstream(dir / name) << std::string(24, 'x');
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString((dir / "state").string()));
    }
    ~SourceBench() { qputenv("XDG_STATE_HOME", savedState); }

    QString path(const char* name) { return QString::fromStdString((dir / name).string()); }
    QUrl url(const char* name) { return QUrl::fromLocalFile(path(name)); }

    // Initialised before the constructor body runs, so it reads the old value before the body
    // replaces it.
    QByteArray savedState = qgetenv("XDG_STATE_HOME");
    // Declared before the window harness and so destroyed after it: the window is gone before its
    // folder is.
    TemporaryDirectory dir{"vel-source-file"};
    WindowHarness h;
};

TEST(SourceFile, TypingIntoTheFileFieldChangesNothingButItCanStillBeSelected)
{
    SourceBench b;
    // Stands in for the operator's choice in the dialog, so it has to be set before the click that
    // asks for it.
    b.h.chooser.next = b.path("chosen.cry").toStdString();
    b.h.click("BSource");
    QLineEdit* field = b.h.edit("ESource");
    ASSERT_EQ(field->text(), b.path("chosen.cry"));

    field->setFocus();
    // With the cursor at the end, the keys typed next would turn the path into
    // "chosen.cry/../other.cry" if the field took them.
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, "/../other.cry");
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(field->text(), b.path("chosen.cry"));
    EXPECT_NE(field->focusPolicy(), Qt::NoFocus);
    field->selectAll();
    EXPECT_EQ(field->selectedText(), b.path("chosen.cry"));

    // Program needs a captured unit as well as a file; the answer with status 0x4000 (loader mode)
    // supplies it.
    b.h.click("Locate");
    b.h.answer(0, kUnit, 0x4000);
    b.h.click("BProgram");
    // The log names the path Program really loads, which ties the text in the field to the file in
    // use.
    EXPECT_TRUE(b.h.newLogLines().contains("Programming from " + b.path("chosen.cry")));
}

TEST(SourceFile, AFileDroppedAnywhereIsTakenAsIfChosenWithFile)
{
    // Functions rather than widget pointers, because each pass of the loop builds a new window and
    // has to look up its widget there.
    const std::function<QWidget*(WindowHarness&)> targets[] = {
        [](WindowHarness& h) -> QWidget* { return h.button("BProgram"); },
        [](WindowHarness& h) -> QWidget* { return h.edit("ESource"); },
        [](WindowHarness& h) -> QWidget* { return h.targetList()->lineEdit(); },
        [](WindowHarness& h) -> QWidget* { return h.window().findChild<QAbstractScrollArea*>("Memo1")->viewport(); },
        [](WindowHarness& h) -> QWidget* { return h.edit("EIPAddr"); },
    };
    for (const auto& target : targets) {
        SourceBench b;
        // Not captured: Program stays off, as after a choice in the dialog.
        ASSERT_TRUE(dropFiles(target(b.h), {b.url("dropped.cry")}));
        EXPECT_EQ(b.h.edit("ESource")->text(), b.path("dropped.cry"));
        // The file counts as selected although Program is still off; what is missing is a captured
        // unit, not a file.
        EXPECT_TRUE(b.h.state().FileSelected);
        EXPECT_FALSE(b.h.button("BProgram")->isEnabled());

        b.h.click("Locate");
        b.h.answer(0, kUnit, 0x4000);
        // The second drop lands with a unit captured: it has to replace dropped.cry and leave
        // Program enabled.
        ASSERT_TRUE(dropFiles(target(b.h), {b.url("other.cry")}));
        EXPECT_EQ(b.h.edit("ESource")->text(), b.path("other.cry"));
        EXPECT_TRUE(b.h.button("BProgram")->isEnabled());
        // Refusals are logged as "Drop refused: ...", so no line with "Drop" means both drops were
        // taken.
        EXPECT_TRUE(b.h.newLogLines().filter("Drop").isEmpty());
    }
}

TEST(SourceFile, AFolderOrSeveralFilesAreRefusedWithALogLine)
{
    SourceBench b;
    b.h.chooser.next = b.path("chosen.cry").toStdString();
    b.h.click("BSource");
    // Discards the lines logged so far, so that the comparison below sees only what the two drops
    // add.
    b.h.newLogLines();

    // True means the drop was handled as a file drop, not that the file was taken: a refused
    // folder still returns true, while the web address below returns false.
    EXPECT_TRUE(dropFiles(&b.h.window(), {b.url("folder")}));
    EXPECT_TRUE(dropFiles(b.h.edit("ESource"), {b.url("dropped.cry"), b.url("other.cry")}));
    EXPECT_EQ(b.h.newLogLines(), (QStringList{"Drop refused: " + b.path("folder") + " is a folder, not a file",
                                              "Drop refused: 2 files dropped; drop one file at a time"}));
    // A refused drop leaves the earlier choice in place.
    EXPECT_EQ(b.h.edit("ESource")->text(), b.path("chosen.cry"));
    EXPECT_TRUE(b.h.state().FileSelected);

    // Anything but local files is no file drop at all.
    EXPECT_FALSE(dropFiles(&b.h.window(), {QUrl("https://example.invalid/image.cry")}));
    EXPECT_TRUE(b.h.newLogLines().isEmpty());
}

TEST(SourceFile, CtrlOOpensTheFileDialogAndF5Locates)
{
    SourceBench b;
    // Shortcuts fire only in the active window, so the keys must wait until the window system has
    // activated it.
    b.h.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&b.h.window()));

    b.h.chooser.next = b.path("chosen.cry").toStdString();
    QTest::keyClick(&b.h.window(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(b.h.edit("ESource")->text(), b.path("chosen.cry"));

    QTest::keyClick(&b.h.window(), Qt::Key_F5);
    ASSERT_EQ(b.h.sender.sent.size(), 1u);
    // Marker 5AA5, target 0000 (no particular unit), sequence 0000, command 00 (locate).
    EXPECT_EQ(b.h.sender.sent.back(), "5AA50000000000");

    // During a run Locate is off, and so is its key.
    b.h.answer(0, kUnit, 0x4000);
    b.h.click("BProgram");
    QTest::keyClick(&b.h.window(), Qt::Key_F5);
    // One datagram from the first F5 and one from Program; the second F5 must add none.
    EXPECT_EQ(b.h.sender.sent.size(), 2u);
}

} // namespace
