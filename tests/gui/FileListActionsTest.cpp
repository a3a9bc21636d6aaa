// The file commands of the main window's list, on real files in the backup's target folder.

#include "mainwindow/FileListActions.h"

#include "MainWindowFixture.h"
#include "engine/FileActions.h"
#include "platform/Trash.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

namespace velv::test {
namespace {

class FileActionsTest : public MainWindowTest
{
protected:
    QString dir;

    // A backup whose list holds `names` (relative to its target folder), in that order,
    // each a real file.
    std::unique_ptr<TVelvMainForm> OpenWith(const QStringList& names)
    {
        const int i = AddBackUp(u"Files"_qs);
        TDataRec rec = DataRecList.at(i);
        dir = rec.TagetDir;
        const QDateTime t0(QDate(2024, 6, 1), QTime(12, 0));
        for (int k = 0; k < names.size(); ++k) {
            WriteFile(dir + names[k], names[k].toUtf8(), t0.addSecs(-k));
            rec.FileList->append({names[k], qint64(names[k].size()), t0.addSecs(-k)});
        }
        DataRecList.replace(i, rec);
        CopiedFileList().assign({});
        QGuiApplication::clipboard()->clear();
        return Open(i);
    }
    void Select(TVelvMainForm& f, std::initializer_list<int> rows)
    {
        List(f)->clearSelection();
        for (int r : rows)
            List(f)->topLevelItem(r)->setSelected(true);
        List(f)->setCurrentItem(List(f)->topLevelItem(*rows.begin()), 0,
                                QItemSelectionModel::NoUpdate);
    }
    static void Run(TVelvMainForm& f, const char* action)
    {
        QAction* a = f.action(QString::fromLatin1(action));
        ASSERT_TRUE(a->isEnabled()) << action;
        a->trigger();
    }
    // The box of the rename in progress (a finished one may still wait for its deletion).
    static QLineEdit* EditBox(TVelvMainForm& f)
    {
        for (QLineEdit* box : List(f)->viewport()->findChildren<QLineEdit*>())
            if (box->isVisible()) return box;
        return nullptr;
    }
    static QStringList Rows(TVelvMainForm& f)
    {
        QStringList rows;
        for (int i = 0; i < List(f)->topLevelItemCount(); ++i) {
            const QString folder = List(f)->topLevelItem(i)->text(1);
            rows << (folder.isEmpty() ? QString() : folder + u'/') +
                        List(f)->topLevelItem(i)->text(0);
        }
        return rows;
    }
};

TEST_F(FileActionsTest, OpenMovesTheFileToTheTopUnlessTheBoxIsCleared)
{
    auto form = OpenWith({u"a.txt"_qs, u"sub/b.txt"_qs});
    ScopedFakeOpener opener;
    Select(*form, {1});
    const QPoint row1 = List(*form)->visualItemRect(List(*form)->topLevelItem(1)).center();
    QTest::mouseClick(List(*form)->viewport(), Qt::LeftButton, {}, row1);
    QTest::mouseDClick(List(*form)->viewport(), Qt::LeftButton, {}, row1);
    EXPECT_EQ(opener.opened(), QStringList{dir + u"sub/b.txt"});
    EXPECT_EQ(Rows(*form), (QStringList{u"sub/b.txt"_qs, u"a.txt"_qs}));
    EXPECT_EQ(Column(*form, 2).first(), FormatEntryTime(QDateTime::currentDateTime()));

    Child<QCheckBox>(form.get(), u"AddListChk"_qs)->setChecked(false);
    Select(*form, {1});
    Run(*form, "FileOpenAction");
    EXPECT_EQ(opener.opened().size(), 2);
    EXPECT_EQ(Rows(*form), (QStringList{u"sub/b.txt"_qs, u"a.txt"_qs}));
}

TEST_F(FileActionsTest, PasteNeedsTheBufferAndPutsCopiesAfterTheSelectedRow)
{
    auto form = OpenWith({u"sub/c.txt"_qs, u"a.txt"_qs, u"b.txt"_qs});
    EXPECT_FALSE(form->action(u"PasteAction"_qs)->isEnabled());
    Select(*form, {1});
    Run(*form, "FileCopyAction");
    EXPECT_TRUE(form->action(u"PasteAction"_qs)->isEnabled());

    // One file into the selected row's folder: nothing there yet, so no question.
    ScopedResponder responder({Answer::All});
    Select(*form, {0});
    Run(*form, "PasteAction");
    EXPECT_TRUE(responder.texts().isEmpty());
    EXPECT_EQ(ReadFile(dir + u"sub/a.txt"), "a.txt");
    EXPECT_EQ(Rows(*form),
              (QStringList{u"sub/c.txt"_qs, u"sub/a.txt"_qs, u"a.txt"_qs, u"b.txt"_qs}));
    EXPECT_EQ(List(*form)->currentItem(), List(*form)->topLevelItem(1));

    // Several, one existing: Yes/No/All, and All copies the rest without asking.
    Select(*form, {2, 3});
    Run(*form, "FileCopyAction");
    WriteFile(dir + u"sub/b.txt", "old");
    Select(*form, {0});
    Run(*form, "PasteAction");
    ASSERT_EQ(responder.requests().size(), 1);
    EXPECT_EQ(responder.requests()[0].buttons, Buttons::YesNoAll);
    EXPECT_EQ(ReadFile(dir + u"sub/b.txt"), "b.txt");
    EXPECT_EQ(Rows(*form).count(u"sub/a.txt"_qs), 1); // the replaced file keeps one row
    EXPECT_EQ(CopiedFileList().paths().size(), 2);    // a paste keeps the buffer

    // Into the files' own folder: nothing to copy, and the user hears why.
    ScopedResponder same;
    const QStringList before = Rows(*form);
    Select(*form, {int(before.indexOf(u"b.txt"_qs))});
    Run(*form, "PasteAction");
    EXPECT_EQ(same.texts(), QStringList{u"貼り付け先は元のﾌｧｲﾙと同じﾌｫﾙﾀﾞです。"_qs});
    EXPECT_EQ(Rows(*form), before);
}

// A copy here can be pasted in a file manager, and files copied (or cut) in a file manager
// are pasted here as copies; with only text on the clipboard the copy buffer still serves.
TEST_F(FileActionsTest, CopyAndPasteGoThroughTheDesktopClipboard)
{
    auto form = OpenWith({u"a.txt"_qs, u"b c.txt"_qs, u"sub/d.txt"_qs});
    QClipboard* clipboard = QGuiApplication::clipboard();
    Select(*form, {0, 1});
    Run(*form, "FileCopyAction");
    const QMimeData* copied = clipboard->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->urls(), (QList<QUrl>{QUrl::fromLocalFile(dir + u"a.txt"),
                                           QUrl::fromLocalFile(dir + u"b c.txt")}));
    EXPECT_EQ(copied->data(u"x-special/gnome-copied-files"_qs),
              "copy\n" + QUrl::fromLocalFile(dir + u"a.txt").toEncoded() + '\n' +
                  QUrl::fromLocalFile(dir + u"b c.txt").toEncoded());

    const QString elsewhere = MakeTempDir(u"manager"_qs);
    WriteFile(elsewhere + u"from manager.txt", "managed");
    CopiedFileList().assign({});
    auto* managerCut = new QMimeData;
    managerCut->setData(u"x-special/gnome-copied-files"_qs,
                        "cut\n" + QUrl::fromLocalFile(elsewhere + u"from manager.txt").toEncoded());
    clipboard->setMimeData(managerCut);
    ScopedResponder responder;
    Select(*form, {2});
    Run(*form, "PasteAction"); // enabled by the clipboard alone
    EXPECT_EQ(ReadFile(dir + u"sub/from manager.txt"), "managed");
    EXPECT_EQ(ReadFile(elsewhere + u"from manager.txt"), "managed"); // a cut is only copied
    EXPECT_TRUE(Rows(*form).contains(u"sub/from manager.txt"_qs));

    Select(*form, {0});
    Run(*form, "FileCopyAction");
    clipboard->setText(u"some text"_qs);
    EXPECT_TRUE(form->action(u"PasteAction"_qs)->isEnabled());
    const int row = int(Rows(*form).indexOf(u"sub/d.txt"_qs));
    Select(*form, {row});
    Run(*form, "PasteAction");
    EXPECT_EQ(ReadFile(dir + u"sub/a.txt"), "a.txt");
    EXPECT_TRUE(responder.texts().isEmpty()) << responder.texts().join(u'|').toStdString();
}

TEST_F(FileActionsTest, FolderCommandsShowTheRowsFolderOrTheTarget)
{
    auto form = OpenWith({u"sub/c.txt"_qs, u"a.txt"_qs});
    ScopedFakeOpener opener; // no file manager on the bus here: xdg-open shows the folder
    Select(*form, {0});
    Run(*form, "OpenExplolerAction");
    EXPECT_TRUE(QTest::qWaitFor([&] { return opener.opened().size() == 1; }));
    form->action(u"OpenExplolerAction2"_qs)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return opener.opened().size() == 2; }));
    EXPECT_EQ(opener.opened(), (QStringList{dir + u"sub/", dir}));
}

TEST_F(FileActionsTest, CopyWithANameKeepingTheProposalNumbersIt)
{
    auto form = OpenWith({u"a.txt"_qs, u"b.txt"_qs});
    Select(*form, {0});
    List(*form)->setFocus();
    QStringList proposals;
    WhenDialogShows answer([&](QDialog* d) {
        auto* edit = Child<QLineEdit>(d, "Edit1");
        auto* ok = Child<QPushButton>(d, "OKButton");
        ok->click(); // keeps "a.txt": the proposal becomes a_(001).txt
        proposals << edit->text();
        ok->click();
    });
    Run(*form, "CopyAction");
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.answered() == 1; }));
    EXPECT_EQ(proposals, QStringList{u"a_(001).txt"_qs});
    EXPECT_EQ(ReadFile(dir + u"a_(001).txt"), "a.txt");
    EXPECT_EQ(Rows(*form), (QStringList{u"a.txt"_qs, u"a_(001).txt"_qs, u"b.txt"_qs}));
}

TEST_F(FileActionsTest, RenameInPlaceTakesTheEditKeysAndKeepsOtherFiles)
{
    auto form = OpenWith({u"a.txt"_qs, u"b.txt"_qs, u"m.SLDPRT"_qs});
    QAction* del = form->action(u"DelFileAction"_qs);
    const QKeySequence delKeys = del->shortcut();
    Select(*form, {0});
    Run(*form, "RenameAction");
    ASSERT_TRUE(form->editf);
    EXPECT_TRUE(del->shortcut().isEmpty()); // Del deletes characters in the box now
    auto* box = EditBox(*form);
    ASSERT_NE(box, nullptr);
    box->setText(u"b.txt"_qs);
    QTest::keyClick(box, Qt::Key_Return);
    QCoreApplication::processEvents(); // the box hands its text over once the key is done
    EXPECT_FALSE(form->editf);
    EXPECT_EQ(del->shortcut(), delKeys);
    EXPECT_EQ(Rows(*form).first(), u"b_(001).txt");
    EXPECT_EQ(ReadFile(dir + u"b.txt"), "b.txt");
    EXPECT_EQ(ReadFile(dir + u"b_(001).txt"), "a.txt");

    // Esc ends the rename without renaming, and gives the keys back.
    Select(*form, {1});
    Run(*form, "RenameAction");
    ASSERT_NE(EditBox(*form), nullptr);
    EditBox(*form)->setText(u"other.txt"_qs);
    QTest::keyClick(EditBox(*form), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->editf);
    EXPECT_EQ(del->shortcut(), delKeys);
    EXPECT_TRUE(QFile::exists(dir + u"b.txt"));

    // A refused name keeps the file; a model file goes to its own program instead.
    ScopedResponder responder;
    Select(*form, {1});
    Run(*form, "RenameAction");
    box = EditBox(*form);
    ASSERT_NE(box, nullptr);
    box->setText(u"x/y.txt"_qs);
    QTest::keyClick(box, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(Rows(*form)[1], u"b.txt");
    SystemSettings.SolidWorksDir = u"non"_qs;
    Select(*form, {2});
    Run(*form, "RenameAction");
    EXPECT_FALSE(form->editf);
    EXPECT_EQ(responder.texts(), (QStringList{u"ﾌｧｲﾙ名に / や改行などの制御ｺｰﾄﾞは使えません。"_qs,
                                              u"SolidWorks Explorer が見つかりません。"_qs}));
}

TEST_F(FileActionsTest, DeleteAsksPerFileAndMovesToTheTrash)
{
    auto form = OpenWith({u"a.txt"_qs, u"b.txt"_qs, u"c.txt"_qs});
    const QString trash = HomeTrashDir() + u"files/";
    {
        ScopedResponder responder({Answer::No, Answer::Yes, Answer::Cancel});
        Select(*form, {0, 1, 2});
        Run(*form, "DelFileAction");
        EXPECT_EQ(responder.requests().size(), 3);
        EXPECT_EQ(responder.requests()[0].buttons, Buttons::YesNoAll);
        EXPECT_EQ(responder.texts()[0], dir + u"a.txt\rを削除します。よろしいですか?");
    }
    EXPECT_TRUE(QFile::exists(dir + u"a.txt"));
    EXPECT_TRUE(QFile::exists(trash + u"b.txt"));
    EXPECT_TRUE(QFile::exists(dir + u"c.txt")); // the closed question ended the deletion
    EXPECT_EQ(Rows(*form), (QStringList{u"a.txt"_qs, u"c.txt"_qs}));

    ScopedResponder all({Answer::All});
    Select(*form, {0, 1});
    Run(*form, "DelFileAction");
    EXPECT_EQ(all.requests().size(), 1);
    EXPECT_TRUE(Rows(*form).isEmpty());
    EXPECT_TRUE(QFile::exists(trash + u"c.txt"));

    // Its image follows the recycle setting.
    SystemSettings.RecycleChk = false;
    const qint64 trashImage = form->action(u"DelFileAction"_qs)->icon().cacheKey();
    form->findChild<TFileListActions*>()->UpdateDelFileImage();
    EXPECT_NE(form->action(u"DelFileAction"_qs)->icon().cacheKey(), trashImage);
}

TEST_F(FileActionsTest, RemoveFromTheListLeavesTheFiles)
{
    auto form = OpenWith({u"a.txt"_qs, u"b.txt"_qs, u"c.txt"_qs});
    Select(*form, {0, 2});
    Run(*form, "DellistAction");
    EXPECT_EQ(Rows(*form), QStringList{u"b.txt"_qs});
    EXPECT_TRUE(QFile::exists(dir + u"a.txt") && QFile::exists(dir + u"c.txt"));
}

Qt::DropAction DropOnList(TVelvMainForm& f, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    QWidget* viewport = Child<QTreeWidget>(&f, "BackUpList")->viewport();
    const QPoint at = viewport->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    if (!enter.isAccepted()) return Qt::IgnoreAction;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

TEST_F(FileActionsTest, DroppedFilesAreCopiedIntoTheTargetFolder)
{
    auto form = OpenWith({u"a.txt"_qs});
    form->EnableMainActions(true);
    const QString outside = MakeTempDir(u"outside"_qs);
    WriteFile(outside + u"a.txt", "new a");
    WriteFile(outside + u"n.txt", "n");
    {
        ScopedResponder responder({Answer::Yes});
        EXPECT_EQ(DropOnList(*form, {outside + u"a.txt", outside + u"n.txt"}), Qt::CopyAction);
        ASSERT_EQ(responder.requests().size(), 1); // only the existing one is asked about
        EXPECT_EQ(responder.requests()[0].buttons, Buttons::YesNoAll);
    }
    EXPECT_EQ(ReadFile(dir + u"a.txt"), "new a");
    EXPECT_EQ(Rows(*form), (QStringList{u"n.txt"_qs, u"a.txt"_qs}));

    // A file that already lies there copies nothing, and says so.
    ScopedResponder responder;
    DropOnList(*form, {dir + u"n.txt"});
    EXPECT_EQ(
        responder.texts(),
        QStringList{u"1つ以上のｺﾋﾟｰに失敗しました。ﾌｧｲﾙが使用中か、ﾃﾞｨｽｸの空きがありません。"_qs});
    // While the commands are locked (a job, a dialog) nothing is taken.
    form->EnableMainActions(false);
    EXPECT_EQ(DropOnList(*form, {outside + u"n.txt"}), Qt::IgnoreAction);
}

} // namespace
} // namespace velv::test
