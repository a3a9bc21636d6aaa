#include "dialogs/FileOpenForm.h"

#include "common/GuiSupport.h"
#include "common/TestSupport.h"
#include "dialogs/FileVersionsForm.h"
#include "dialogs/FolderTree.h"
#include "engine/FileActions.h"
#include "platform/StandardFolders.h"
#include "settings/DialogValues.h"
#include "settings/SystemSettings.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>

namespace velv {
namespace {

using test::Child;
using test::FireTimer;
using test::MakeTempDir;
using test::ReadFile;
using test::ScopedResponder;
using test::WriteFile;

const QString kRestoreQuestion =
    QStringLiteral("ﾌｧｲﾙを復元します。既存のﾌｧｲﾙは上書きされます。\rよろしいですか?");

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
    QStringList added;
    int shown = 0;
    int changed = 0;
    QStringList removed;
    QList<QStringList> opened;
    bool openAnswer = true;

    TFileOpenHost host()
    {
        TFileOpenHost h;
        h.addToList = [this](const QString& path) { added.append(path); };
        h.showList = [this](Tsorttype2, bool) { ++shown; };
        h.listChanged = [this] { ++changed; };
        h.removeFromList = [this](const QString& path) { removed.append(path); };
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
    void SetUp() override
    {
        DataRecList.clear();
        SystemSettings = TSystemSettings{};
        mDir = MakeTempDir(u"browse"_qs);
        SettingsIniPath = MakeTempDir(u"settings"_qs) + u"Velv.ini";
    }
    void TearDown() override { DataRecList.clear(); }

    void addBackUp(const QString& target, const QString& revision)
    {
        TDataRec rec;
        rec.BackUpName = u"b"_qs;
        rec.TagetDir = target;
        rec.RevisionPath = revision;
        DataRecList.insert(0, rec);
    }

    // The browser on `folder`, its first listing read.
    std::unique_ptr<TFileOpenForm> open(const QString& folder)
    {
        DialogPath = folder;
        auto form = std::make_unique<TFileOpenForm>(0, mHost.host());
        QSignalSpy loaded(form->findChild<TFolderPane*>(), &TFolderPane::listLoaded);
        form->show();
        EXPECT_TRUE(loaded.count() > 0 || loaded.wait(5000));
        return form;
    }

    // Moves the browser to `folder` through its tree and waits for the list.
    static void browseTo(TFileOpenForm& form, const QString& folder)
    {
        if (form.currentFolder() == folder) return;
        QSignalSpy loaded(form.findChild<TFolderPane*>(), &TFolderPane::listLoaded);
        ASSERT_TRUE(Child<TFolderTree>(&form, "DirectoryListbox1")->selectFolder(folder));
        FireTimer(&form, u"ReloadTimer"_qs);
        ASSERT_TRUE(loaded.count() > 0 || loaded.wait(5000));
    }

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

TEST_F(FileOpenFormTest, FilterIsLiteralLeftoversNeverShowAndTheTextEntersTheHistory)
{
    addBackUp(mDir, mDir);
    for (const char16_t* name : {u"a.b.txt", u"axb.txt", u"plan.bak", u"data~", u"report.tmp.txt"})
        WriteFile(mDir + QString::fromUtf16(name), "x");
    auto form = open(mDir);
    QStringList rows = Rows(form.get());
    rows.sort();
    EXPECT_EQ(rows, (QStringList{u"a.b.txt"_qs, u"axb.txt"_qs, u"report.tmp.txt"_qs}));

    QSignalSpy loaded(form->findChild<TFolderPane*>(), &TFolderPane::listLoaded);
    Child<QComboBox>(form.get(), "FilterBOX")->setEditText(u"A.B"_qs);
    FireTimer(form.get(), u"FilterTimer"_qs);
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_EQ(Rows(form.get()), QStringList{u"a.b.txt"_qs});

    form->reject();
    EXPECT_EQ(SystemSettings.FilterHistory.value(0), u"A.B");
}

TEST_F(FileOpenFormTest, RestoreWritesBackToTheTargetFromEitherRevisionLayout)
{
    const QString target = mDir + u"t/";
    for (const bool apart : {true, false}) {
        SCOPED_TRACE(apart ? "revision folders apart" : "revision folders in the target");
        DataRecList.clear();
        mHost = {};
        const QString revision = apart ? mDir + u"r/" : target;
        addBackUp(target, revision);
        const QString saved = revision + u"x/BackUp 2024_05_01_2/";
        WriteFile(saved + u"f.dwg", "saved");
        WriteFile(saved + u"g.dwg", "other");
        WriteFile(target + u"x/f.dwg", "edited");
        auto form = open(saved);
        EXPECT_TRUE(form->restoreAllowed());
        EXPECT_TRUE(Child<QAction>(form.get(), "MoveMainFolderAll")->isEnabled());
        selectRows(*form, {u"f.dwg"_qs});
        ASSERT_TRUE(Child<QAction>(form.get(), "MoveMainFolderB")->isEnabled());

        ScopedResponder responder({Answer::Yes});
        Child<QAction>(form.get(), "MoveMainFolderB")->trigger();
        EXPECT_EQ(responder.texts(), QStringList{u"選択した" + kRestoreQuestion});
        EXPECT_EQ(ReadFile(target + u"x/f.dwg"), "saved");
        EXPECT_FALSE(QFileInfo::exists(target + u"x/g.dwg"));
        EXPECT_EQ(mHost.added, QStringList{target + u"x/f.dwg"});
        EXPECT_EQ(mHost.shown, 1);
    }
}

TEST_F(FileOpenFormTest, RestoreOfAllAddsNothingAndEveryFailureIsTold)
{
    const QString target = mDir + u"t/";
    addBackUp(target, mDir + u"r/");
    const QString saved = mDir + u"r/x/BackUp 2024_05_01/";
    WriteFile(saved + u"f.dwg", "saved");
    WriteFile(saved + u"g.dwg", "saved too");
    WriteFile(target + u"x/g.dwg/inside", "a folder where the file goes");
    auto form = open(saved);

    ScopedResponder responder({Answer::Yes});
    Child<QAction>(form.get(), "MoveMainFolderAll")->trigger();
    EXPECT_EQ(ReadFile(target + u"x/f.dwg"), "saved");
    EXPECT_TRUE(mHost.added.isEmpty());
    EXPECT_EQ(responder.texts(),
              (QStringList{u"すべての" + kRestoreQuestion,
                           u"いくつかのﾌｧｲﾙがｺﾋﾟｰに失敗しました。\r"
                           "ﾌｧｲﾙが使用中か、ﾃﾞｨｽｸの空きが足りない可能性があります。"_qs}));
}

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
    }
}

TEST_F(FileOpenFormTest, PasteAsksYesNoForOneAndYesNoAllForSeveral)
{
    addBackUp(mDir, mDir);
    // One time for both: the list shows newest first, so the questions come in name order.
    const QDateTime written = QDateTime::currentDateTime();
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
        browseTo(*form, mDir + u"from/");
        selectRows(*form, c.copied);
        Child<QAction>(form.get(), "CopyItem")->trigger();
        browseTo(*form, mDir + u"to/");
        ASSERT_TRUE(Child<QAction>(form.get(), "PasteItem")->isEnabled());
        ScopedResponder responder({Answer::No, Answer::Yes});
        Child<QAction>(form.get(), "PasteItem")->trigger();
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
    WriteFile(mDir + u"from/a b.txt", "a");
    WriteFile(mDir + u"manager/m.txt", "m");
    QDir().mkpath(mDir + u"to");
    CopiedFileList().assign({});
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto form = open(mDir + u"from/");
    EXPECT_FALSE(Child<QAction>(form.get(), "PasteItem")->isEnabled());
    selectRows(*form, {u"a b.txt"_qs});
    Child<QAction>(form.get(), "CopyItem")->trigger();
    ASSERT_NE(clipboard->mimeData(), nullptr);
    EXPECT_EQ(clipboard->mimeData()->urls(),
              QList<QUrl>{QUrl::fromLocalFile(mDir + u"from/a b.txt")});
    EXPECT_TRUE(
        clipboard->mimeData()->data(u"x-special/gnome-copied-files"_qs).startsWith("copy\n"));

    CopiedFileList().assign({});
    auto* manager = new QMimeData;
    manager->setUrls({QUrl::fromLocalFile(mDir + u"manager/m.txt")});
    clipboard->setMimeData(manager);
    browseTo(*form, mDir + u"to/");
    ASSERT_TRUE(Child<QAction>(form.get(), "PasteItem")->isEnabled());
    ScopedResponder responder;
    Child<QAction>(form.get(), "PasteItem")->trigger();
    EXPECT_EQ(ReadFile(mDir + u"to/m.txt"), "m");
    EXPECT_TRUE(QFileInfo::exists(mDir + u"manager/m.txt"));
}

TEST_F(FileOpenFormTest, ClosingInASubFolderKeepsItAndRenameRefreshesTheMainList)
{
    addBackUp(mDir, mDir);
    WriteFile(mDir + u"sub/old.txt", "x");
    auto form = open(mDir);
    browseTo(*form, mDir + u"sub/");
    selectRows(*form, {u"old.txt"_qs});
    auto* list = Child<QTreeWidget>(form.get(), "ListView1");
    Child<QAction>(form.get(), "RenameItem")->trigger();
    ASSERT_TRUE(form->editF);
    list->topLevelItem(0)->setText(0, u"new.txt"_qs); // what the edit box commits
    EXPECT_TRUE(QFileInfo::exists(mDir + u"sub/new.txt"));
    EXPECT_FALSE(QFileInfo::exists(mDir + u"sub/old.txt"));

    form->reject();
    EXPECT_EQ(DataRecList.at(0).OldCurDir, mDir + u"sub/");
    EXPECT_EQ(mHost.changed, 1);
}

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
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    ScopedResponder responder({Answer::No});
    QCoreApplication::sendEvent(viewport, &drop);
    EXPECT_EQ(responder.texts(),
              (QStringList{
                  mDir + u"from/folder はｺﾋﾟｰできません。",
                  mDir + u"to/same.txt\rと同名のファイルが存在します。上書きしてよろしいですか?"}));
    EXPECT_EQ(responder.requests().at(1).buttons, Buttons::YesNoAll);
    EXPECT_EQ(ReadFile(mDir + u"to/same.txt"), "kept");
    EXPECT_EQ(ReadFile(mDir + u"to/new.txt"), "new");
}

TEST(FileVersionsForm, ListsNewestFirstAndRestoresThePickedCopy)
{
    const QString dir = MakeTempDir(u"versions"_qs);
    TDataRec rec;
    rec.TagetDir = dir + u"t/";
    rec.RevisionPath = dir + u"r/";
    const QDateTime day = QDateTime::currentDateTime().addDays(-5);
    WriteFile(dir + u"r/BackUp 2024_05_01/f.dwg", "first", day);
    WriteFile(dir + u"r/BackUp 2024_05_02/f.dwg", "second", day.addDays(1));
    WriteFile(rec.TagetDir + u"f.dwg", "now");

    TFileVersionsForm form(rec, rec.TagetDir + u"f.dwg");
    auto* list = Child<QTreeWidget>(&form, "VersionList");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), u"2024/05/02");
    list->setCurrentItem(list->topLevelItem(1));
    ScopedResponder responder({Answer::Yes});
    Child<QPushButton>(&form, "RestoreB")->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.restored(), rec.TagetDir + u"f.dwg");
    EXPECT_EQ(ReadFile(rec.TagetDir + u"f.dwg"), "first");
    EXPECT_EQ(QFileInfo(rec.TagetDir + u"f.dwg").lastModified().toSecsSinceEpoch(),
              day.toSecsSinceEpoch());
}

} // namespace
} // namespace velv
