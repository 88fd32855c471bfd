// The Network dialog against two simulators on loopback: the window started
// with one, the dialog moves it to the other, and the user's INI file keeps
// every other line.  In this program's private network namespace.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "firmware_image.h"
#include "in_private_network.h"
#include "shell_fixture.h"
#include "ui/network_dialog.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

// Reads the whole file, line ends included, so a test can compare it exactly. A file that cannot
// be opened gives an empty string, just as an empty file does.
std::string Contents(const fs::path& file)
{
    std::ostringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
}

// The window built from `iniFile`, with dir/config as the user's folder.
class NetworkDialogTest : public testing::Test {
protected:
    // A skip raised here keeps the test body from running, so the tests of this fixture need no
    // check of their own.
    void SetUp() override
    {
        if (!g_namespaceProblem.empty())
            GTEST_SKIP() << g_namespaceProblem;
    }

    // The INI file has to be written before this call, because the window is built from it here. A
    // failed assertion leaves only this function, not the test that called it.
    void start(const fs::path& iniFile)
    {
        shell_ = std::make_unique<vel::LoaderShell>(iniFile, vel::ShellSeams{nullptr, &chooser_, &errors_},
                                                    vel::ConfigurationDirs{dir_ / "config", dir_ / "system"});
        window().show();
        // Qt matches a window's shortcuts only while that window is active, so openByKey() depends
        // on this wait.
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }

    vel::LoaderWindow& window() { return shell_->window(); }
    // The dialog open now; a closed one waits for the event loop to delete it.
    vel::NetworkDialog* dialog()
    {
        // Searches the window's children, so a dialog is found only if the window is its ancestor.
        // Hidden ones are passed over, and null means that none is open.
        for (auto* open : window().findChildren<vel::NetworkDialog*>()) {
            if (open->isVisible())
                return open;
        }
        return nullptr;
    }
    // Lies under the dir_ / "config" that start() hands to the shell. Tests that want this file
    // create its folder first.
    fs::path userIni() const { return dir_ / "config/vel-loader/vel-loader.ini"; }

    // Opens the dialog with the standard Preferences key, as a user does.
    vel::NetworkDialog* openByKey()
    {
        // Gives null when no dialog shows within two seconds, so callers assert the result before
        // using it.
        QTest::keyClick(&window(), Qt::Key_Comma, Qt::ControlModifier);
        ShellFixture::waitUntil([&] { return dialog() != nullptr; }, 2s);
        return dialog();
    }

    QStringList log() const { return shell_->window().log().toPlainText().split('\n'); }

    // Members are destroyed in reverse order: the shell goes first, while the chooser and error
    // box it points to, and the folder with its files, still exist.
    TemporaryDirectory dir_{"vel-network-dialog"};
    ScriptedFileChooser chooser_;
    RecordingErrorBox errors_;
    std::unique_ptr<vel::LoaderShell> shell_;
};

TEST_F(NetworkDialogTest, MovesTheWindowToAnotherSimulatorAndKeepsTheIniFilesOtherLines)
{
    vel::SimProcess first(VEL_SIM_PATH, {"--bind", "127.0.33.1:16388", "--unit", "1A07@192.168.1.20"});
    vel::SimProcess second(VEL_SIM_PATH, {"--bind", "127.0.33.2:16388", "--unit", "2B08@192.168.1.21"});
    ASSERT_TRUE(first.ready() && second.ready());
    fs::create_directories(userIni().parent_path());
    // The comment, the blank lines and the [Site] section are there to be compared at the end. No
    // Interface line exists yet, so the dialog has to add one.
    std::ofstream(userIni()) << "; the site's settings\n[Net]\nAddress=127.0.33.1\n\n[Site]\nLine=7\n";
    start(userIni());
    auto* list = window().findChild<QComboBox*>("CVELselect");
    ASSERT_TRUE(LocateUnits(window(), 1));
    EXPECT_EQ(list->itemText(0), "1A07");

    vel::NetworkDialog* network = openByKey();
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(network->windowTitle(), "Network");
    auto* address = network->findChild<QLineEdit*>("targetAddress");
    EXPECT_EQ(address->text(), "127.0.33.1");
    EXPECT_EQ(network->findChild<QLineEdit*>("settingsFile")->text(), QString::fromStdString(userIni().string()));
    auto* interfaces = network->findChild<QTreeWidget*>("interfaceList");
    ASSERT_EQ(interfaces->topLevelItemCount(), 1); // the namespace's loopback
    EXPECT_EQ(interfaces->topLevelItem(0)->text(0), "lo");
    EXPECT_EQ(interfaces->topLevelItem(0)->text(1), "127.0.0.1");
    EXPECT_EQ(network->findChild<QLabel*>("interfaceInUse")->text(), "the system's choice");

    // A wrong address is refused in the dialog, which stays open.
    address->setText("127.0.33.300");
    QTest::keyClick(address, Qt::Key_Return);
    EXPECT_TRUE(network->isVisible());
    EXPECT_TRUE(network->findChild<QLabel*>("problem")->text().contains("is not an IPv4 address"));

    // The spaces around the address must be dropped: the log, the endpoint and the saved file are
    // all expected to hold it without them.
    address->setText(" 127.0.33.2 ");
    auto* choice = network->findChild<QComboBox*>("interfaceChoice");
    // Looks the entry up by its data, not its caption. If it were missing, findData() would give
    // -1, nothing would be selected, and the log check for lo below would fail.
    choice->setCurrentIndex(choice->findData("lo"));
    network->findChild<QAbstractButton*>("ok")->click();
    EXPECT_FALSE(network->isVisible()) << "the dialog closes once applied";
    EXPECT_TRUE(log().contains("Target address: 127.0.33.2")) << log().join('\n').toStdString();
    EXPECT_TRUE(log().contains("Interface: lo (127.0.0.1)")) << log().join('\n').toStdString();
    // The log only reports the move; this checks the address the shell actually holds.
    EXPECT_EQ(shell_->endpoint().host(), "127.0.33.2");

    // Waits for the unit by name and not for a count, since 1A07 from the first locate already
    // makes the count one.
    Click(window(), "Locate");
    EXPECT_TRUE(ShellFixture::waitUntil([&] { return list->findText("2B08") >= 0; }, 5s))
        << log().join('\n').toStdString();
    // Address is replaced where it stood, and the new Interface line goes directly under [Net],
    // above it.
    EXPECT_EQ(Contents(userIni()),
              "; the site's settings\n[Net]\nInterface=lo\nAddress=127.0.33.2\n\n[Site]\nLine=7\n");
    EXPECT_TRUE(errors_.messages.empty());
}

// The dialog from the log's menu; every control it has is reached with Tab
// and has a name for screen readers, and every caption fits its control.
TEST_F(NetworkDialogTest, OpensFromTheLogsMenuWithEveryControlReachableByKeyboardAndNamed)
{
    fs::create_directories(userIni().parent_path());
    std::ofstream(userIni()) << "[Net]\nAddress=127.0.33.1\n";
    start(userIni());
    // The test owns the menu, which must live until its action has been triggered.
    const std::unique_ptr<QMenu> menu(window().log().createContextMenu());
    QAction* network = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Network\u2026"))
            network = action;
    }
    ASSERT_NE(network, nullptr);
    EXPECT_TRUE(network->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Comma)));
    // The dialog is expected as soon as trigger() returns, with no wait, so opening it must not
    // block in an event loop of its own.
    network->trigger();
    ASSERT_NE(dialog(), nullptr);

    // The dialog's own focus, whichever window the offscreen platform
    // leaves active.
    std::set<QWidget*> reached;
    // Notes the focused control before each Tab, so twelve stops are recorded and repeats fall
    // together in the set. A dialog with more than twelve stops needs a higher bound.
    for (int i = 0; i < 12; ++i) {
        reached.insert(dialog()->focusWidget());
        QTest::keyClick(dialog()->focusWidget(), Qt::Key_Tab);
    }
    // Only direct children that are shown and accept focus are checked; the inner parts of a
    // compound control, such as a list's scroll bars, are not.
    for (QWidget* control : dialog()->findChildren<QWidget*>()) {
        if (control->focusPolicy() == Qt::NoFocus || !control->isVisibleTo(dialog()) ||
            control->parentWidget() != dialog())
            continue;
        EXPECT_TRUE(reached.contains(control)) << control->objectName().toStdString();
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    }
    // A label that wraps may rightly have text longer than its width, so only single-line ones are
    // measured.
    for (QLabel* label : dialog()->findChildren<QLabel*>()) {
        if (!label->wordWrap()) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                << label->text().toStdString();
        }
    }
    // The caption must leave two pixels spare: one 60 pixels wide needs a button of at least 62.
    for (QAbstractButton* button : dialog()->findChildren<QAbstractButton*>())
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width() - 2);
    // Saves a picture of the dialog to the path in this variable; without it nothing is written.
    if (const char* shot = std::getenv("VEL_NETWORK_DIALOG_SHOT"))
        dialog()->grab().save(QString::fromLocal8Bit(shot));
    QTest::keyClick(dialog()->focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(ShellFixture::waitUntil([&] { return dialog() == nullptr; }, 2s));
}

// A file beside the program comes before the user's: the dialog names it and
// offers nothing to change.
TEST_F(NetworkDialogTest, AFileBesideTheProgramIsShownAsInForceAndNotChanged)
{
    fs::create_directories(dir_ / "bin");
    std::ofstream(dir_ / "bin/vel-loader.INI") << "[Net]\nAddress=127.0.33.1\n";
    start(dir_ / "bin/vel-loader.INI");
    vel::NetworkDialog* network = openByKey();
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(network->findChild<QLineEdit*>("settingsFile")->text(),
              QString::fromStdString((dir_ / "bin/vel-loader.INI").string()));
    EXPECT_TRUE(network->findChild<QLabel*>("settingsNote")->text().contains("is in force"));
    EXPECT_TRUE(network->findChild<QLineEdit*>("targetAddress")->isReadOnly());
    // The button is absent, not merely disabled, so the dialog can only be closed by cancelling.
    EXPECT_EQ(network->findChild<QAbstractButton*>("ok"), nullptr);
    // Opening the dialog must not create the user's file as a side effect.
    EXPECT_FALSE(fs::exists(userIni()));
    network->findChild<QAbstractButton*>("cancel")->click();
}

// Builds its own ShellFixture instead of using the fixture above, so it has to repeat the
// namespace check itself.
TEST(NetworkDialog, IsRefusedWhileAProgrammingRunGoes)
{
    if (!g_namespaceProblem.empty())
        GTEST_SKIP() << g_namespaceProblem;
    ShellFixture app("127.0.33.9");
    const auto sim = app.simulateUnit();
    ASSERT_TRUE(sim->ready());
    const auto firmware = app.dir() / "image.cry";
    // 100000 records of 24 bytes, 2,400,000 in all, so that the run is still going when the key is
    // pressed.
    vel::test::writeBytes(firmware, vel::test::randomBytes(100000 * 24, 5));
    ASSERT_TRUE(app.captureAndChoose(firmware));
    Click(app.window(), "BProgram");
    // A hundred acknowledged records prove that the run is truly under way before the dialog is
    // asked for.
    ASSERT_TRUE(ShellFixture::waitUntil([&] { return app.operations().run.progress().acknowledged >= 100; }, 30s));

    app.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app.window()));
    QTest::keyClick(&app.window(), Qt::Key_Comma, Qt::ControlModifier);
    // Unlike dialog() above, this finds hidden dialogs too, so one that was made but never shown
    // would also fail.
    EXPECT_EQ(app.window().findChild<vel::NetworkDialog*>(), nullptr) << "not even made";
    // Must stop the test if it fails, because the next line reads the first message.
    ASSERT_EQ(app.errors.messages.size(), 1u);
    EXPECT_EQ(app.errors.messages[0], "The network settings cannot be changed while programming runs.");
    EXPECT_EQ(app.shell().endpoint().host(), "127.0.33.9");
    // Set before close(), so that a question asked while the run is still going is answered yes.
    app.questions.answer = true;
    app.window().close();
}

} // namespace
