/*
 * Drives the file browser dialog TFileOpenForm through its widgets and actions with GoogleTest:
 * listing and filtering, the keep mark on revision folders, restore to the target or to a chosen
 * folder, copy, paste, drop, rename and layout, plus TFileVersionsForm on its own. Each fixture
 * test starts from an empty global DataRecList and default SystemSettings, registers backups with
 * addBackUp, then opens the form on a folder of a fresh temporary tree. HostRecord stands in for
 * the main window and records every callback the form makes. Message boxes are answered in order
 * by ScopedResponder, and dialogs the form opens are answered through WhenDialogShows. Listing is
 * asynchronous, so open and browseTo wait on TFolderPane::listLoaded and fire ReloadTimer at once
 * instead of waiting out its delay.
 */
#include "dialogs/FileOpenForm.h"

#include "common/GuiSupport.h"
#include "common/TestSupport.h"
#include "dialogs/FileVersionsForm.h"
#include "dialogs/FolderTree.h"
#include "engine/FileActions.h"
#include "platform/FileSystem.h"
#include "platform/StandardFolders.h"
#include "settings/SystemSettings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMap>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>

namespace velv {
namespace {

using test::Child;
using test::ExpectSameFile;
using test::FireTimer;
using test::MakeTempDir;
using test::ReadFile;
using test::ScopedResponder;
using test::WhenDialogShows;
using test::WriteFile;

// Builds the whole confirmation text a restore asks, so tests can compare complete strings; `what`
// is a file name or a summary of several, `folder` the destination, and "\r" breaks the lines as
// the form writes them.
QString RestoreQuestionFor(const QString& what, const QString& folder)
{
    return what +
           u" を復元します。既存のﾌｧｲﾙはごみ箱に移してから置き換えます"
           u"（ごみ箱が使えないときは名前に「_復元前」を付けて残します）。\r復元先: " +
           folder + u"\rよろしいですか?";
}

// Answers the folder chooser with `folder`, which exists.
std::function<void(QDialog*)> ChooseFolder(const QString& folder)
{
    // The lambda captures the folder by value because it runs only when the chooser shows, after
    // ChooseFolder has returned.
    return [folder](QDialog* chooser) {
        Child<QLineEdit>(chooser, "Edit1")->setText(folder);
        Child<QPushButton>(chooser, "OKButton")->click();
    };
}

// Names in column 0 in the order shown; tests depend on that order, since the list sorts newest
// first.
QStringList Rows(QObject* form)
{
    auto* list = Child<QTreeWidget>(form, "ListView1");
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names.append(list->topLevelItem(i)->text(0));
    return names;
}

// What the browser told the main window.
struct HostRecord
{
    // Paths the form asked the main window to add to its list.
    QStringList added;
    // Number of showList calls.
    int shown = 0;
    // Number of listChanged calls.
    int changed = 0;
    QStringList removed;
    // One entry per openFiles request, holding its paths.
    QList<QStringList> opened;
    // Every log line written, in order.
    QStringList logged;
    // What openFiles reports back to the form.
    bool openAnswer = true;

    // The callbacks capture `this`, so the record must outlive the form; assigning a new value to
    // the record keeps its address, and callbacks made earlier still write into it.
    TFileOpenHost host()
    {
        TFileOpenHost h;
        h.addToList = [this](const QString& path) { added.append(path); };
        h.showList = [this](Tsorttype2, bool) { ++shown; };
        h.listChanged = [this] { ++changed; };
        h.removeFromList = [this](const QString& path) { removed.append(path); };
        h.writeLog = [this](const QStringList& lines) { logged += lines; };
        h.openFiles = [this](const QStringList& paths, bool, bool) {
            opened.append(paths);
            return openAnswer;
        };
        return h;
    }
};

class FileOpenFormTest : public ::testing::Test
{
protected:
    // Clears the global backups and settings so no test sees another's backups or filter history,
    // and points the settings file at a fresh temporary folder so anything the form saves stays
    // out of the real one.
    void SetUp() override
    {
        DataRecList.clear();
        SystemSettings = TSystemSettings{};
        mDir = MakeTempDir(u"browse"_qs);
        SettingsIniPath = MakeTempDir(u"settings"_qs) + u"Velv.ini";
    }
    void TearDown() override { DataRecList.clear(); }

    // `target` becomes TagetDir, the folder backed up, `revision` the folder holding revision
    // folders, and `mirror` is optional; inserting at index 0 makes the latest call
    // DataRecList.at(0).
    void addBackUp(const QString& target, const QString& revision, const QString& mirror = {})
    {
        TDataRec rec;
        rec.BackUpName = u"b"_qs;
        rec.TagetDir = target;
        rec.RevisionPath = revision;
        rec.MirrorPath = mirror;
        DataRecList.insert(0, rec);
    }

    // The browser on `folder`, its first listing read.
    std::unique_ptr<TFileOpenForm> open(const QString& folder)
    {
        // The spy exists before show(), so a load that finishes during show() is still counted;
        // count() covers a load already done, and wait() covers one still running, for up to five
        // seconds.
        auto form = std::make_unique<TFileOpenForm>(0, folder, mHost.host());
        QSignalSpy loaded(form->findChild<TFolderPane*>(), &TFolderPane::listLoaded);
        form->show();
        EXPECT_TRUE(loaded.count() > 0 || loaded.wait(5000));
        return form;
    }

    // Moves the browser to `folder` through its tree and waits for the list.
    static void browseTo(TFileOpenForm& form, const QString& folder)
    {
        // Already there, so selecting the folder again need not start a load and no wait is made
        // for one.
        if (form.currentFolder() == folder) return;
        QSignalSpy loaded(form.findChild<TFolderPane*>(), &TFolderPane::listLoaded);
        ASSERT_TRUE(Child<TFolderTree>(&form, "DirectoryListbox1")->selectFolder(folder));
        // Runs the pending reload at once instead of after the timer's delay.
        FireTimer(&form, u"ReloadTimer"_qs);
        ASSERT_TRUE(loaded.count() > 0 || loaded.wait(5000));
    }

    // Selects exactly the rows named in `names` and ignores names not in the list; walking from
    // the bottom up leaves the topmost selected row as the current item.
    static void selectRows(TFileOpenForm& form, const QStringList& names)
    {
        auto* list = Child<QTreeWidget>(&form, "ListView1");
        list->clearSelection();
        for (int i = list->topLevelItemCount() - 1; i >= 0; --i) {
            QTreeWidgetItem* row = list->topLevelItem(i);
            if (!names.contains(row->text(0))) continue;
            // NoUpdate: a modifier key left down by another test must not toggle the row.
            list->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
            row->setSelected(true);
        }
    }

    QString mDir;
    HostRecord mHost;
};

// Leftover files ending in .bak or ~ never show, even without a filter; "A.B" matches a.b.txt but
// not axb.txt, so the dot is literal and case does not count, and closing puts the typed text
// first in FilterHistory.
TEST_F(FileOpenFormTest, FilterIsLiteralLeftoversNeverShowAndTheTextEntersTheHistory)
{
    addBackUp(mDir, mDir);
    for (const char16_t* name : {u"a.b.txt", u"axb.txt", u"plan.bak", u"data~", u"report.tmp.txt"})
        WriteFile(mDir + QString::fromUtf16(name), "x");
    auto form = open(mDir);
    QStringList rows = Rows(form.get());
    rows.sort();
    EXPECT_EQ(rows, (QStringList{u"a.b.txt"_qs, u"axb.txt"_qs, u"report.tmp.txt"_qs}));

    // The spy is made before the filter changes so the reload the timer starts cannot be missed.
    QSignalSpy loaded(form->findChild<TFolderPane*>(), &TFolderPane::listLoaded);
    Child<QComboBox>(form.get(), "FilterBOX")->setEditText(u"A.B"_qs);
    FireTimer(form.get(), u"FilterTimer"_qs);
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_EQ(Rows(form.get()), QStringList{u"a.b.txt"_qs});

    form->reject();
    EXPECT_EQ(SystemSettings.FilterHistory.value(0), u"A.B");
}

// "この版を保護する" on a revision folder of the backup: a mark in the folder, shown as the
// action's check; a renamed folder or one outside the revision tree offers no mark.
TEST_F(FileOpenFormTest, ARevisionFolderIsMarkedKeptFromItsMenu)
{
    const QString revision = mDir + u"r/"_qs;
    addBackUp(mDir + u"t/"_qs, revision);
    // A revision folder named in the plain form, with a number after it, which can be marked.
    const QString folder = revision + u"x/BackUp 2024_05_01_2/"_qs;
    WriteFile(folder + u"f.dwg"_qs, "saved");
    // A revision folder with words added to its name, and below it the target's own copy; neither
    // may be marked.
    WriteFile(revision + u"x/BackUp 2024_05_02 提出版/f.dwg"_qs, "handed in");
    WriteFile(mDir + u"t/x/f.dwg"_qs, "now");
    auto form = open(folder);
    auto* keep = form->findChild<QAction*>(u"KeepRevisionItem"_qs);
    ASSERT_NE(keep, nullptr);
    ASSERT_TRUE(keep->isEnabled());
    EXPECT_FALSE(keep->isChecked());
    EXPECT_EQ(Rows(form.get()), QStringList{u"f.dwg"_qs});
    // Triggering writes the mark file into the folder and checks the action.
    keep->trigger();
    EXPECT_TRUE(QFileInfo::exists(folder + u".velv-keep"_qs));
    EXPECT_TRUE(keep->isChecked());
    // The mark is no file of the user's: the list does not show it.
    browseTo(*form, revision + u"x/"_qs);
    browseTo(*form, folder);
    EXPECT_EQ(Rows(form.get()), QStringList{u"f.dwg"_qs});
    EXPECT_TRUE(keep->isChecked());
    // A second trigger removes the mark file.
    keep->trigger();
    EXPECT_FALSE(QFileInfo::exists(folder + u".velv-keep"_qs));

    for (const QString& other :
         QStringList{revision + u"x/BackUp 2024_05_02 提出版/"_qs, mDir + u"t/x/"_qs}) {
        browseTo(*form, other);
        EXPECT_FALSE(keep->isEnabled()) << other.toStdString();
    }
}

// Three layouts: revision folders apart from the target, revision folders inside the target, and a
// copy in the mirror; each must restore to the matching place under the target.
TEST_F(FileOpenFormTest, RestoreWritesBackToTheTargetFromRevisionFoldersAndTheMirror)
{
    const QString target = mDir + u"t/";
    const struct
    {
        const char* name;
        QString revision, saved;
    } cases[] = {
        {"revision folders apart", mDir + u"r/", mDir + u"r/x/BackUp 2024_05_01_2/"},
        {"revision folders in the target", target, target + u"x/BackUp 2024_05_01_2/"},
        {"mirror", mDir + u"r/", mDir + u"m/x/"},
    };
    // Each case starts over with one backup and a fresh host record, since the files of earlier
    // cases stay on disk.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DataRecList.clear();
        mHost = {};
        addBackUp(target, c.revision, mDir + u"m/");
        // The saved copy is three days old; g.dwg beside it is never selected and must not be
        // restored.
        WriteFile(c.saved + u"f.dwg", "saved", QDateTime::currentDateTime().addDays(-3));
        WriteFile(c.saved + u"g.dwg", "other");
        WriteFile(target + u"x/f.dwg", "edited");
        auto form = open(c.saved);
        EXPECT_TRUE(form->restoreAllowed());
        EXPECT_TRUE(Child<QAction>(form.get(), "MoveMainFolderAll")->isEnabled());
        selectRows(*form, {u"f.dwg"_qs});
        ASSERT_TRUE(Child<QAction>(form.get(), "MoveMainFolderB")->isEnabled());

        // One Yes answers the question; the completion message follows as the second text.
        ScopedResponder responder({Answer::Yes});
        Child<QAction>(form.get(), "MoveMainFolderB")->trigger();
        EXPECT_EQ(responder.texts(),
                  (QStringList{RestoreQuestionFor(u"f.dwg"_qs, target + u"x/"),
                               u"1個のﾌｧｲﾙを復元しました。\r復元先: " + target + u"x/"}));
        // The restored file matches the saved copy, and only it was added to the main list, with
        // one showList call.
        ExpectSameFile(target + u"x/f.dwg", c.saved + u"f.dwg");
        EXPECT_FALSE(QFileInfo::exists(target + u"x/g.dwg"));
        EXPECT_EQ(mHost.added, QStringList{target + u"x/f.dwg"});
        EXPECT_EQ(mHost.shown, 1);
        // The log line notes that the replaced original went to the trash.
        EXPECT_TRUE(mHost.logged.contains(u"   [復元] " + c.saved + u"f.dwg -> " + target +
                                          u"x/f.dwg (元のﾌｧｲﾙはごみ箱に移しました) <OK>"))
            << mHost.logged.join(u'\n').toStdString();
    }
}

// Enter answers the default button: it must keep the user's files, and the question must
// say which files it is about.
TEST_F(FileOpenFormTest, RestoreQuestionNamesTheFilesAndItsDefaultKeepsThem)
{
    // Five saved files, each a minute older than the one before, so the newest-first list runs a
    // to e and the question names the first three and counts the rest: three names plus two more
    // of five files.
    const QString target = mDir + u"t/";
    addBackUp(target, mDir + u"r/");
    const QString saved = mDir + u"r/BackUp 2024_05_01/";
    const QDateTime t0 = QDateTime::currentDateTime().addDays(-1);
    int k = 0;
    for (const char16_t* name : {u"a.dwg", u"b.dwg", u"c.dwg", u"d.dwg", u"e.dwg"}) {
        // k++ steps the age: a.dwg is t0, b.dwg a minute older, and so on up to e.dwg four minutes
        // older.
        WriteFile(saved + QString::fromUtf16(name), "saved", t0.addSecs(-60 * k++));
        WriteFile(target + QString::fromUtf16(name), "mine");
    }
    auto form = open(saved);
    selectRows(*form, Rows(form.get()));
    ScopedResponder responder; // No, as Enter would answer
    Child<QAction>(form.get(), "MoveMainFolderB")->trigger();
    ASSERT_EQ(responder.requests().size(), 1);
    EXPECT_TRUE(responder.requests().first().defaultNo);
    EXPECT_EQ(responder.texts().first(),
              RestoreQuestionFor(u"a.dwg、b.dwg、c.dwg ほか 2個 (5個のﾌｧｲﾙ)"_qs, target));
    // With No answered, the user's copy stays untouched and nothing is logged.
    EXPECT_EQ(ReadFile(target + u"e.dwg"), "mine");
    EXPECT_TRUE(mHost.logged.isEmpty());
}

// Restoring everything adds nothing to the main list; one file that cannot be written must show in
// the completion message and the log.
TEST_F(FileOpenFormTest, RestoreOfAllAddsNothingAndEveryFailureIsTold)
{
    const QString target = mDir + u"t/";
    addBackUp(target, mDir + u"r/");
    const QString saved = mDir + u"r/x/BackUp 2024_05_01/";
    WriteFile(saved + u"f.dwg", "saved", QDateTime::currentDateTime().addSecs(-60));
    WriteFile(saved + u"g.dwg", "saved too", QDateTime::currentDateTime().addSecs(-120));
    // Writing inside makes x/g.dwg a folder, so g.dwg cannot be restored there while f.dwg can.
    WriteFile(target + u"x/g.dwg/inside", "a folder where the file goes");
    auto form = open(saved);

    ScopedResponder responder({Answer::Yes});
    Child<QAction>(form.get(), "MoveMainFolderAll")->trigger();
    EXPECT_EQ(ReadFile(target + u"x/f.dwg"), "saved");
    EXPECT_TRUE(mHost.added.isEmpty());
    // One question for both files, then a message that counts the one success and names the
    // failure.
    EXPECT_EQ(responder.texts(),
              (QStringList{RestoreQuestionFor(u"f.dwg、g.dwg (2個のﾌｧｲﾙ)"_qs, target + u"x/"),
                           u"1個のﾌｧｲﾙを復元しました。\r復元先: " + target +
                               u"x/\rg.dwg は復元できませんでした。\r"
                               "ﾌｧｲﾙが使用中か、ﾃﾞｨｽｸの空きが足りない可能性があります。"}));
    // Only g.dwg is logged as a failure.
    EXPECT_EQ(mHost.logged.filter(u"<NG>"_qs),
              QStringList{u"   [復元] " + saved + u"g.dwg -> " + target + u"x/g.dwg <NG>"});
}

// Restoring to a folder picked in the chooser asks only about files already there, defaults to
// keeping them, and leaves the target and the main list alone.
TEST_F(FileOpenFormTest, RestoreElsewhereAsksBeforeReplacingAFileThere)
{
    const QString target = mDir + u"t/";
    addBackUp(target, mDir + u"r/");
    const QString saved = mDir + u"r/BackUp 2024_05_01/";
    WriteFile(saved + u"f.dwg", "saved f", QDateTime::currentDateTime().addDays(-2));
    WriteFile(saved + u"g.dwg", "saved g", QDateTime::currentDateTime().addDays(-3));
    // The picked folder already holds g.dwg but not f.dwg.
    const QString picked = mDir + u"picked/";
    WriteFile(picked + u"g.dwg", "already there");
    auto form = open(saved);
    selectRows(*form, {u"f.dwg"_qs, u"g.dwg"_qs});
    ASSERT_TRUE(Child<QAction>(form.get(), "RestoreElsewhereItem")->isEnabled());

    ScopedResponder responder; // No: what is there stays
    const WhenDialogShows chooser(ChooseFolder(picked));
    Child<QAction>(form.get(), "RestoreElsewhereItem")->trigger();
    // The chooser was shown and answered once.
    EXPECT_EQ(chooser.answered(), 1);
    ASSERT_EQ(responder.requests().size(), 2) << responder.texts().join(u'|').toStdString();
    // The only question is about g.dwg, the one file that already exists in the picked folder.
    EXPECT_EQ(responder.texts().first(),
              u"g.dwg は復元先にすでにあります。既存のﾌｧｲﾙはごみ箱に移してから置き換えます"
              u"（ごみ箱が使えないときは名前に「_復元前」を付けて残します）。"
              u"よろしいですか?\r復元先: " +
                  picked);
    EXPECT_TRUE(responder.requests().first().defaultNo);
    EXPECT_EQ(responder.texts().at(1), u"1個のﾌｧｲﾙを復元しました。\r復元先: " + picked);
    // No kept the existing g.dwg, while f.dwg was copied without a question, so one restore is
    // logged.
    EXPECT_EQ(ReadFile(picked + u"g.dwg"), "already there");
    ExpectSameFile(picked + u"f.dwg", saved + u"f.dwg");
    EXPECT_FALSE(QFileInfo::exists(target + u"f.dwg"));
    EXPECT_TRUE(mHost.added.isEmpty()); // not the target: no work on the backup's files
    EXPECT_EQ(mHost.logged.filter(u"[復元]"_qs).size(), 1);
}

// Restore is refused for a target sub-folder, for a folder named like a revision folder outside
// the revision path, and for a plain sub-folder of the revision path.
TEST_F(FileOpenFormTest, RestoreIsOfferedOnlyInsideTheBackUpsRevisionFolders)
{
    addBackUp(mDir + u"t/", mDir + u"r/");
    for (const QString& folder :
         QStringList{mDir + u"t/x/", mDir + u"elsewhere/BackUp 1/", mDir + u"r/x/"}) {
        WriteFile(folder + u"f.dwg", "x");
        auto form = open(folder);
        selectRows(*form, {u"f.dwg"_qs});
        EXPECT_FALSE(form->restoreAllowed()) << folder.toStdString();
        EXPECT_FALSE(Child<QAction>(form.get(), "MoveMainFolderB")->isEnabled());
        EXPECT_FALSE(Child<QAction>(form.get(), "MoveMainFolderAll")->isEnabled());
        EXPECT_FALSE(Child<QAction>(form.get(), "RestoreElsewhereItem")->isEnabled());
    }
}

// Pasting over existing files asks once per file, with Yes/No for a single file and Yes/No/All for
// several; the answers No then Yes leave a.txt old both times and b.txt replaced.
TEST_F(FileOpenFormTest, PasteAsksYesNoForOneAndYesNoAllForSeveral)
{
    addBackUp(mDir, mDir);
    // One time for both: the list shows newest first, so the questions come in name order.
    const QDateTime written = QDateTime::currentDateTime();
    // Both files get the same time so the newest-first list falls back to name order and a.txt is
    // always asked first.
    WriteFile(mDir + u"from/a.txt", "new a", written);
    WriteFile(mDir + u"from/b.txt", "new b", written);
    WriteFile(mDir + u"to/a.txt", "old a");
    WriteFile(mDir + u"to/b.txt", "old b");
    auto form = open(mDir + u"from/");
    const struct
    {
        QStringList copied;
        Buttons buttons;
    } cases[] = {{{u"a.txt"_qs}, Buttons::YesNo}, {{u"a.txt"_qs, u"b.txt"_qs}, Buttons::YesNoAll}};
    for (const auto& c : cases) {
        // Each case copies from `from/` and pastes into `to/`, so it browses back to the source
        // first.
        browseTo(*form, mDir + u"from/");
        selectRows(*form, c.copied);
        Child<QAction>(form.get(), "CopyItem")->trigger();
        browseTo(*form, mDir + u"to/");
        ASSERT_TRUE(Child<QAction>(form.get(), "PasteItem")->isEnabled());
        ScopedResponder responder({Answer::No, Answer::Yes});
        Child<QAction>(form.get(), "PasteItem")->trigger();
        // Every copied file already exists in `to/`, so each one asks.
        ASSERT_EQ(responder.requests().size(), c.copied.size());
        EXPECT_EQ(responder.requests().first().buttons, c.buttons);
        EXPECT_EQ(responder.texts().first(), u"a.txt\rと同名のﾌｧｲﾙが存在します。上書きしますか？");
    }
    EXPECT_EQ(ReadFile(mDir + u"to/a.txt"), "old a"); // No both times
    EXPECT_EQ(ReadFile(mDir + u"to/b.txt"), "new b");
}

// The browser shares its copies with the desktop both ways.
TEST_F(FileOpenFormTest, CopyAndPasteGoThroughTheDesktopClipboard)
{
    // Copy must publish to the system clipboard, and paste must accept files the clipboard got
    // from elsewhere.
    WriteFile(mDir + u"from/a b.txt", "a");
    WriteFile(mDir + u"manager/m.txt", "m");
    QDir().mkpath(mDir + u"to");
    // Clears the form's own copy list so paste can only rely on the clipboard.
    CopiedFileList().assign({});
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Paste starts disabled because the clipboard and the copy list are both empty.
    clipboard->clear();
    auto form = open(mDir + u"from/");
    EXPECT_FALSE(Child<QAction>(form.get(), "PasteItem")->isEnabled());
    selectRows(*form, {u"a b.txt"_qs});
    Child<QAction>(form.get(), "CopyItem")->trigger();
    ASSERT_NE(clipboard->mimeData(), nullptr);
    // Copy puts the file's URL on the clipboard, along with the desktop file managers'
    // copied-files format marked as a copy.
    EXPECT_EQ(clipboard->mimeData()->urls(),
              QList<QUrl>{QUrl::fromLocalFile(mDir + u"from/a b.txt")});
    EXPECT_TRUE(
        clipboard->mimeData()->data(u"x-special/gnome-copied-files"_qs).startsWith("copy\n"));

    // Clears the copy list again so the paste below can only come from the clipboard.
    CopiedFileList().assign({});
    // QClipboard::setMimeData takes ownership of the object, so it is not deleted here.
    auto* manager = new QMimeData;
    manager->setUrls({QUrl::fromLocalFile(mDir + u"manager/m.txt")});
    clipboard->setMimeData(manager);
    browseTo(*form, mDir + u"to/");
    ASSERT_TRUE(Child<QAction>(form.get(), "PasteItem")->isEnabled());
    ScopedResponder responder;
    Child<QAction>(form.get(), "PasteItem")->trigger();
    // The file is copied, not moved: the source stays.
    EXPECT_EQ(ReadFile(mDir + u"to/m.txt"), "m");
    EXPECT_TRUE(QFileInfo::exists(mDir + u"manager/m.txt"));
}

// Renaming through the list's edit renames the file on disk, and closing in a sub-folder saves
// that folder into the backup and tells the main window once.
TEST_F(FileOpenFormTest, ClosingInASubFolderKeepsItAndRenameRefreshesTheMainList)
{
    addBackUp(mDir, mDir);
    WriteFile(mDir + u"sub/old.txt", "x");
    auto form = open(mDir);
    browseTo(*form, mDir + u"sub/");
    selectRows(*form, {u"old.txt"_qs});
    auto* list = Child<QTreeWidget>(form.get(), "ListView1");
    Child<QAction>(form.get(), "RenameItem")->trigger();
    // The rename action puts the form into editing, which editF reports.
    ASSERT_TRUE(form->editF);
    list->topLevelItem(0)->setText(0, u"new.txt"_qs); // what the edit box commits
    EXPECT_TRUE(QFileInfo::exists(mDir + u"sub/new.txt"));
    EXPECT_FALSE(QFileInfo::exists(mDir + u"sub/old.txt"));

    // Closing saves the current folder as OldCurDir of the backup at index 0.
    form->reject();
    EXPECT_EQ(DataRecList.at(0).OldCurDir, mDir + u"sub/");
    EXPECT_EQ(mHost.changed, 1);
}

// A drop copies files, refuses folders with a message, and asks before replacing a file with the
// same name.
TEST_F(FileOpenFormTest, DropCopiesFilesAsksBeforeReplacingAndRefusesFolders)
{
    addBackUp(mDir, mDir);
    WriteFile(mDir + u"from/new.txt", "new");
    WriteFile(mDir + u"from/same.txt", "dropped");
    QDir().mkpath(mDir + u"from/folder");
    WriteFile(mDir + u"to/same.txt", "kept");
    auto form = open(mDir + u"to/");

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(mDir + u"from/folder"),
                  QUrl::fromLocalFile(mDir + u"from/same.txt"),
                  QUrl::fromLocalFile(mDir + u"from/new.txt")});
    QWidget* viewport = Child<QTreeWidget>(form.get(), "ListView1")->viewport();
    // The drag enter must be accepted, or no drop follows.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    ScopedResponder responder({Answer::No});
    QCoreApplication::sendEvent(viewport, &drop);
    // The messages follow the order of the URLs: the folder's refusal first, then the question
    // about same.txt, with Yes/No/All because several files were dropped.
    EXPECT_EQ(responder.texts(),
              (QStringList{
                  mDir + u"from/folder はｺﾋﾟｰできません。",
                  mDir + u"to/same.txt\rと同名のファイルが存在します。上書きしてよろしいですか?"}));
    EXPECT_EQ(responder.requests().at(1).buttons, Buttons::YesNoAll);
    // No kept the existing file, while new.txt was copied without a question.
    EXPECT_EQ(ReadFile(mDir + u"to/same.txt"), "kept");
    EXPECT_EQ(ReadFile(mDir + u"to/new.txt"), "new");
}

// The versions view lists the mirror's copy first, then the revision folders newest first, and
// restores the picked row over the target file after a question whose default is No.
TEST(FileVersionsForm, ListsTheMirrorThenNewestFirstAndRestoresThePickedCopy)
{
    const QString dir = MakeTempDir(u"versions"_qs);
    TDataRec rec;
    rec.TagetDir = dir + u"t/";
    rec.RevisionPath = dir + u"r/";
    rec.MirrorPath = dir + u"m/";
    // The revision copies are five and four days old and the mirror's copy three; row 2 is the
    // oldest revision copy.
    const QDateTime day = QDateTime::currentDateTime().addDays(-5);
    WriteFile(dir + u"r/BackUp 2024_05_01/f.dwg", "first", day);
    WriteFile(dir + u"r/BackUp 2024_05_02/f.dwg", "second", day.addDays(1));
    WriteFile(dir + u"m/f.dwg", "mirrored", day.addDays(2));
    const QString file = rec.TagetDir + u"f.dwg";
    const struct
    {
        int row;
        const char16_t* caption;
        QString source;
    } cases[] = {{0, u"ﾐﾗｰ", dir + u"m/f.dwg"},
                 {2, u"2024/05/01", dir + u"r/BackUp 2024_05_01/f.dwg"}};
    // The target file is rewritten each round so each case restores over a changed file.
    for (const auto& c : cases) {
        WriteFile(file, "now");
        TFileVersionsForm form(rec, file);
        auto* list = Child<QTreeWidget>(&form, "VersionList");
        // Three rows: the mirror, then the two revision copies, each captioned after its folder's
        // name.
        ASSERT_EQ(list->topLevelItemCount(), 3);
        EXPECT_EQ(list->topLevelItem(1)->text(0), u"2024/05/02");
        EXPECT_EQ(list->topLevelItem(c.row)->text(0), QString::fromUtf16(c.caption));
        list->setCurrentItem(list->topLevelItem(c.row));
        ScopedResponder responder({Answer::Yes});
        Child<QPushButton>(&form, "RestoreB")->click();
        // Two messages: the question, then the completion message.
        ASSERT_EQ(responder.requests().size(), 2);
        EXPECT_TRUE(responder.requests().first().defaultNo);
        EXPECT_EQ(
            responder.texts().first(),
            RestoreQuestionFor(QString::fromUtf16(c.caption) + u" の版の f.dwg", rec.TagetDir));
        // A restore accepts the dialog, restored() gives the target path, and one log line is
        // written.
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(form.restored(), file);
        ExpectSameFile(file, c.source);
        EXPECT_EQ(form.outcome().log.size(), 1);
    }
}

// A file's name is shown as it is in the versions view, however much it looks like markup.
TEST(FileVersionsForm, NamesLikeMarkupAreShownAsTheyAre)
{
    // The name must show as plain text both in the label and in the row's tooltip.
    const QString dir = MakeTempDir(u"markupNames"_qs);
    TDataRec rec;
    rec.TagetDir = dir + u"t/";
    rec.RevisionPath = dir + u"r/";
    // No "/" in a file name: an opening tag is markup enough.
    const QString name = u"<b>x<a href=\"x.html\">y.dwg"_qs;
    WriteFile(dir + u"r/BackUp 2024_05_01/" + name, "saved");
    TFileVersionsForm form(rec, rec.TagetDir + name);
    EXPECT_EQ(Child<QLabel>(&form, "FileLabel")->textFormat(), Qt::PlainText);
    auto* list = Child<QTreeWidget>(&form, "VersionList");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    // If the tooltip looks like rich text, it must render back to the exact path; otherwise the
    // raw text must be that path.
    const QString tip = list->topLevelItem(0)->toolTip(0);
    QTextDocument shown;
    shown.setHtml(tip);
    EXPECT_EQ(Qt::mightBeRichText(tip) ? shown.toPlainText() : tip,
              dir + u"r/BackUp 2024_05_01/" + name);
}

// The versions view opened from the browser, restoring the mirror's copy beside the
// file: the chooser answered, the copy whole, the restore in the log.
TEST_F(FileOpenFormTest, VersionsViewRestoresElsewhereAndTheBrowserLogsIt)
{
    // Opened from the browser on a target file, the versions view restores the mirror's copy into
    // a chosen folder, leaves the target file alone, and the browser logs it.
    const QString target = mDir + u"t/";
    addBackUp(target, mDir + u"r/", mDir + u"m/");
    WriteFile(target + u"f.dwg", "now");
    WriteFile(mDir + u"m/f.dwg", "mirrored", QDateTime::currentDateTime().addDays(-1));
    const QString picked = mDir + u"picked/";
    QDir().mkpath(picked);
    auto form = open(target);
    selectRows(*form, {u"f.dwg"_qs});

    ScopedResponder responder;
    int shown = 0;
    // The first dialog shown is the versions view, the second the folder chooser its button opens.
    const WhenDialogShows dialogs([&](QDialog* dialog) {
        if (++shown == 1) {
            auto* list = Child<QTreeWidget>(dialog, "VersionList");
            ASSERT_EQ(list->topLevelItem(0)->text(0), u"ﾐﾗｰ");
            list->setCurrentItem(list->topLevelItem(0));
            // Clicked once this answer has returned: the watch cannot see the chooser the
            // click opens while its own answer still runs.
            QTimer::singleShot(
                0, dialog, [dialog] { Child<QPushButton>(dialog, "RestoreElsewhereB")->click(); });
        } else {
            ChooseFolder(picked)(dialog);
        }
    });
    // No question is asked because the picked folder is empty; only the completion message
    // appears.
    Child<QAction>(form.get(), "VersionsItem")->trigger();
    EXPECT_EQ(shown, 2);
    ExpectSameFile(picked + u"f.dwg", mDir + u"m/f.dwg");
    EXPECT_EQ(ReadFile(target + u"f.dwg"), "now");
    EXPECT_EQ(responder.texts(), QStringList{u"1個のﾌｧｲﾙを復元しました。\r復元先: " + picked});
    EXPECT_TRUE(
        mHost.logged.contains(u"   [復元] " + mDir + u"m/f.dwg -> " + picked + u"f.dwg <OK>"));
}

// What a cell's text needs beside it: the style's margins on both sides.
int CellMargins(const QWidget* view)
{
    // Twice the style's focus-frame margin plus one, once for each side of the cell.
    return 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
}

// The desktop's font for as long as it lives.
struct ScopedAppFont
{
    // Sets the application font to `points` for as long as the object lives and puts the old font
    // back in the destructor, so later tests measure with their own font.
    explicit ScopedAppFont(int points) : old(QApplication::font())
    {
        QFont f = old;
        f.setPointSize(points);
        QApplication::setFont(f);
    }
    ~ScopedAppFont() { QApplication::setFont(old); }
    QFont old;
};

// At a desktop-sized font, the tree shows the current revision folder's whole name without
// horizontal scrolling, and the list shows the date and size columns whole beside its scroll bar.
TEST_F(FileOpenFormTest, DefaultSizeShowsARevisionFoldersNameAndTheSizesWhole)
{
    const ScopedAppFont font(11); // a desktop's usual font, larger than the tests' own
    const QString target = mDir + u"work/project/";
    const QString revision = target + u"BackUp 2026_12_13_10/";
    // The target doubles as the revision path, so the dated folder under it is a revision folder.
    addBackUp(target, target);
    // Enough rows for a scroll bar, which takes its width from the columns.
    for (int i = 0; i < 40; ++i)
        WriteFile(revision + QStringLiteral("part%1.dwg").arg(i),
                  QByteArray(i == 7 ? 1234567 : 9, 'x'));
    auto form = open(revision);
    QCoreApplication::processEvents(); // the tree's scroll once the dialog has its size

    auto* tree = Child<TFolderTree>(form.get(), "DirectoryListbox1");
    QTreeWidgetItem* node = tree->currentItem();
    ASSERT_EQ(node->text(0), u"BackUp 2026_12_13_10");
    const int icon = tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree);
    // The cell needs the icon, the text and the margins around each of them.
    const int needed =
        icon + tree->fontMetrics().horizontalAdvance(node->text(0)) + 2 * CellMargins(tree);
    const QRect cell = tree->visualItemRect(node);
    EXPECT_GE(cell.width(), needed);
    EXPECT_GE(cell.left(), 0);
    // Failing here means the node is wide enough but lies partly out of the visible width.
    EXPECT_LE(cell.left() + needed, tree->viewport()->width()) << "scrolled out of sight";

    auto* list = Child<QTreeWidget>(form.get(), "ListView1");
    ASSERT_TRUE(list->verticalScrollBar()->isVisible());
    const QTreeWidgetItem* row = list->findItems(u"part7.dwg"_qs, Qt::MatchExactly).value(0);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->text(2).contains(QLocale().toString(1234567)));
    for (const int column : {1, 2}) {
        SCOPED_TRACE(column);
        const int text = list->fontMetrics().horizontalAdvance(row->text(column));
        // Each column must be wide enough for its text and end within the viewport.
        EXPECT_GE(list->header()->sectionSize(column), text + CellMargins(list));
        EXPECT_LE(list->header()->sectionViewportPosition(column) + text + CellMargins(list),
                  list->viewport()->width());
    }
}

// Showing or hiding the preview must leave every other named, visible widget in place and add or
// remove none.
TEST_F(FileOpenFormTest, NoControlMovesWhenThePreviewShowsOrGoes)
{
    WriteFile(mDir + u"a.txt", "a");
    auto form = open(mDir);
    auto* list = Child<QTreeWidget>(form.get(), "ListView1");
    QWidget* preview = Child<QWidget>(form.get(), "PreviewImage");
    const auto places = [&] {
        // Processes posted events so pending layout requests are applied before positions are
        // read.
        QCoreApplication::sendPostedEvents(); // the layout's own turn
        QMap<QString, QRect> rects;
        // Positions are mapped to the form, so moves inside nested layouts count too.
        for (const QWidget* w : form->findChildren<QWidget*>())
            if (w != preview && w->isVisible() && !w->objectName().isEmpty())
                rects.insert(w->objectName(), QRect(w->mapTo(form.get(), QPoint()), w->size()));
        return rects;
    };
    // Selecting a file shows the preview, and clearing the selection hides it.
    list->setCurrentItem(list->topLevelItem(0));
    ASSERT_TRUE(preview->isVisible());
    const QMap<QString, QRect> shown = places();
    list->clearSelection();
    ASSERT_FALSE(preview->isVisible());
    const QMap<QString, QRect> hidden = places();
    for (auto it = shown.begin(); it != shown.end(); ++it)
        EXPECT_TRUE(hidden.value(it.key()) == it.value())
            << it.key().toStdString() << " moved from y " << it.value().y() << " to "
            << hidden.value(it.key()).y();
    // Same count, so no widget showed or hid along with the preview.
    EXPECT_EQ(hidden.size(), shown.size());
}

} // namespace
} // namespace velv
