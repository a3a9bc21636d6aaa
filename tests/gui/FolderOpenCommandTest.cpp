/*
 * Tests of the main window's folder-opening commands: where the file browser starts, and what a
 * restore run from it leaves behind. BrowsedFolder triggers a command while a dialog handler reads
 * the browser's current folder and rejects the dialog. The restore test's handler instead selects
 * the mirror folder, waits for its listing and runs the restore-all action. Both tests share the
 * records in DataRecList, which AddBackUp fills and which are read again after the browser closes.
 */
#include "MainWindowFixture.h"
#include "dialogs/FileOpenForm.h"
#include "dialogs/FolderTree.h"

#include <QAction>
#include <QDir>
#include <QSignalSpy>

namespace velv::test {
namespace {

// The folder the browser shows when a command opens it; the browser is closed at once.
QString BrowsedFolder(QAction* command)
{
    // Stays empty if the dialog shown is not a file browser; any dialog is rejected so the
    // triggered command can finish.
    QString browsed;
    const WhenDialogShows answer([&](QDialog* dialog) {
        if (auto* browser = qobject_cast<TFileOpenForm*>(dialog))
            browsed = browser->currentFolder();
        dialog->reject();
    });
    command->trigger();
    return browsed;
}

TEST_F(MainWindowTest, FolderOpenStartsAtTheListedFilesFolderWhileItExists)
{
    AddBackUp(u"Work"_qs, 3);
    const QString target = DataRecList.at(0).TagetDir;
    auto form = Open(0);
    QAction* open = form->action(u"FolderOpenAction"_qs);
    EXPECT_EQ(BrowsedFolder(open), target); // "sub" is not there
    QDir().mkpath(target + u"sub");
    // Once the subfolder exists, FolderOpenAction starts there and the record's OldCurDir holds
    // the same path, while FolderOpenAction2 still starts at the target itself.
    EXPECT_EQ(BrowsedFolder(open), target + u"sub/");
    EXPECT_EQ(DataRecList.at(0).OldCurDir, target + u"sub/");
    EXPECT_EQ(BrowsedFolder(form->action(u"FolderOpenAction2"_qs)), target);
}

// A restore in the browser is written to the job log like a copy, one line per file.
TEST_F(MainWindowTest, RestoreFromTheBrowserIsLogged)
{
    AddBackUp(u"Work"_qs);
    TDataRec rec = DataRecList.at(0);
    rec.MirrorPath = MakeTempDir(u"mirror"_qs);
    DataRecList.replace(0, rec);
    QDir().mkpath(SettingsDir);
    WriteFile(rec.MirrorPath + u"a.dwg", "mirrored");
    WriteFile(rec.TagetDir + u"a.dwg", "damaged");
    auto form = Open(0);

    // Answers Yes to any question the restore asks.
    ScopedResponder responder({Answer::Yes});
    const WhenDialogShows answer([&](QDialog* dialog) {
        auto* browser = qobject_cast<TFileOpenForm*>(dialog);
        if (!browser) return;
        auto* pane = browser->findChild<TFolderPane*>();
        QSignalSpy loaded(pane, &TFolderPane::listLoaded);
        Child<TFolderTree>(browser, "DirectoryListbox1")->selectFolder(rec.MirrorPath);
        FireTimer(browser, u"ReloadTimer"_qs);
        // The listing may already have loaded when the timer fired, so the spy is checked before
        // waiting up to five seconds.
        if (loaded.count() == 0) loaded.wait(5000);
        Child<QAction>(browser, "MoveMainFolderAll")->trigger();
        dialog->reject();
    });
    form->action(u"FolderOpenAction2"_qs)->trigger();
    // The restore replaced the damaged target copy with the mirror's content.
    EXPECT_EQ(ReadFile(rec.TagetDir + u"a.dwg"), "mirrored");
    const QString log = QString::fromUtf8(ReadFile(SettingsDir + u"log/VelvLog1.txt"));
    EXPECT_TRUE(log.contains(u"   [復元] " + rec.MirrorPath + u"a.dwg -> " + rec.TagetDir +
                             u"a.dwg (元のﾌｧｲﾙはごみ箱に移しました) <OK>\r\n"))
        << log.toStdString();
    EXPECT_TRUE(PaneLines(*form).contains(u"1個のﾌｧｲﾙを復元しました。"_qs));
}

} // namespace
} // namespace velv::test
