// The real file dialog opens in the folder of the file chosen last, kept
// between sessions in the state directory; the first time, in the home.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>

#include "drop_files.h"
#include "manual_timer.h"
#include "recording_seams.h"
#include "scripted_question_box.h"
#include "temporary_directory.h"
#include "ui/loader_window.h"
#include "ui/window_session.h"

namespace {

namespace fs = std::filesystem;

class FileDialogFolder : public ::testing::Test {
protected:
    FileDialogFolder()
    {
        for (const char* folder : {"home", "state", "images", "elsewhere"})
            fs::create_directory(dir / folder);
        std::ofstream(dir / "images" / "a.cry") << "a";
        std::ofstream(dir / "elsewhere" / "b.cry") << "b";
        qputenv("HOME", QByteArray::fromStdString((dir / "home").string()));
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString((dir / "state").string()));
    }
    ~FileDialogFolder() override
    {
        qputenv("HOME", savedHome);
        qputenv("XDG_STATE_HOME", savedState);
    }

    // A window as the program makes it, with the Qt file dialog; its
    // session lasts until the next window opens.
    std::unique_ptr<vel::LoaderWindow> openWindow()
    {
        auto window = std::make_unique<vel::LoaderWindow>(vel::WindowSeams{nullptr, &errors, &questions});
        session = std::make_unique<vel::WindowSession>(*window, sender, timer);
        window->FormCreate("127.0.0.1", std::nullopt);
        window->show();
        return window;
    }

    // Presses File; the dialog that opens is answered with `file` (cancelled
    // when empty).  Returns the folder the dialog opened in.
    QString pressFile(vel::LoaderWindow& window, const fs::path& file = {})
    {
        QString openedIn;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            openedIn = dialog->directory().absolutePath();
            if (file.empty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(QString::fromStdString(file.string()));
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog checks the choice
        });
        window.findChild<QPushButton*>("BSource")->click();
        return openedIn;
    }

    QString folder(const char* name) { return QString::fromStdString((dir / name).string()); }

    QByteArray savedHome = qgetenv("HOME");
    QByteArray savedState = qgetenv("XDG_STATE_HOME");
    TemporaryDirectory dir{"vel-dialog-folder"};
    RecordingSender sender;
    ManualTimer timer;
    RecordingErrorBox errors;
    ScriptedQuestionBox questions;
    std::unique_ptr<vel::WindowSession> session;
};

TEST_F(FileDialogFolder, OpensInTheFolderOfTheLastFileChosenOrDropped)
{
    auto window = openWindow();
    EXPECT_EQ(pressFile(*window, dir / "images" / "a.cry"), folder("home"));
    EXPECT_EQ(window->findChild<QLineEdit*>("ESource")->text(), folder("images") + "/a.cry");
    EXPECT_EQ(pressFile(*window), folder("images"));

    // A drop counts as a choice.
    ASSERT_TRUE(dropFiles(window.get(), {QUrl::fromLocalFile(folder("elsewhere") + "/b.cry")}));
    EXPECT_EQ(window->findChild<QLineEdit*>("ESource")->text(), folder("elsewhere") + "/b.cry");
    window.reset();

    // The next session starts where this one ended.
    window = openWindow();
    EXPECT_EQ(pressFile(*window), folder("elsewhere"));

    // A remembered folder that is gone: the home again.
    fs::remove_all(dir / "elsewhere");
    EXPECT_EQ(pressFile(*window), folder("home"));
    EXPECT_TRUE(errors.messages.empty());
}

} // namespace
