// Jobs started from the sync copy and maintenance dialogs through the main window's own
// actions: the dialog is worked in place of the user, the job runs for real on real
// folders, and what the window and the folders show afterwards is checked.

#include "MainWindowFixture.h"
#include "common/GuiSupport.h"
#include "common/TestSupport.h"
#include "dialogs/PreviewForm.h"
#include "dialogs/PropatyForm.h"
#include "engine/SelectionRules.h"
#include "engine/TreeTools.h"
#include "mainwindow/MainForm.h"
#include "platform/StandardFolders.h"
#include "settings/FileListFile.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

void Click(QDialog& d, const char* name)
{
    Child<QAbstractButton>(&d, name)->click();
}

// Works the next dialogs instead of a user, one script per dialog in the order they show.
// A dialog its script leaves open is cancelled, so a test never hangs on it.
class DialogScript
{
public:
    explicit DialogScript(QList<std::function<void(QDialog&)>> scripts)
        : mScripts(std::move(scripts)), mWatch([this](QDialog* dialog) {
              if (!mScripts.isEmpty()) mScripts.takeFirst()(*dialog);
              if (dialog->isVisible()) dialog->reject();
          })
    {}
    int shown() const { return mWatch.answered(); }

private:
    QList<std::function<void(QDialog&)>> mScripts;
    WhenDialogShows mWatch;
};

class DialogJobsTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        QDir().mkpath(SettingsDir);
        p1 = MakeTempDir(u"one"_s);
        p2 = MakeTempDir(u"two"_s);
        NewDataRec(0, u"図面"_s);
        TDataRec r = DataRecList.at(0);
        r.TagetDir = p1;
        r.RevisionPath = MakeTempDir(u"revs"_s);
        r.SubcopyPath1_1 = p1;
        r.SubcopyPath1_2 = p2;
        r.SubFoldercopyop1 = true;
        DataRecList.replace(0, r);
    }

    static void Trigger(TVelvMainForm& f, const char16_t* name)
    {
        QAction* a = f.action(QString::fromUtf16(name));
        if (!a) throw std::runtime_error("no action");
        a->trigger();
    }
    static void WaitForJobEnd(TVelvMainForm& f) { ASSERT_TRUE(test::WaitForJobEnd(f)); }
    static bool Marker(const QString& folder)
    {
        return QFileInfo::exists(folder + kSynchroDataName);
    }
    static QStringList Names(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QString p1, p2;
};

// ---- sync copy ------------------------------------------------------------------------

TEST_F(DialogJobsTest, TwoWayRunLeavesBothFoldersEqualAndNoMarker)
{
    WriteFile(p1 + u"a.dwg", "a");
    WriteFile(p2 + u"sub/b.dwg", "b");
    auto form = Open();
    DialogScript script({[](QDialog& d) {
        Click(d, "battonCopyChk"); // a two-way run leaves no marker whatever this says
        Click(d, "SycCopyB");
    }});
    Trigger(*form, u"OptionCopy1Action");
    EXPECT_EQ(script.shown(), 1);
    WaitForJobEnd(*form);
    EXPECT_EQ(ReadFile(p2 + u"a.dwg"), "a");
    EXPECT_EQ(ReadFile(p1 + u"sub/b.dwg"), "b");
    EXPECT_FALSE(Marker(p1) || Marker(p2));
    const QStringList lines = PaneLines(*form);
    EXPECT_EQ(lines.value(0), u"------------ ｺﾋﾟｰ開始 (中止:Esc)------------"_s);
    EXPECT_TRUE(lines.contains(u"2個のファイルをコピーしました。"_s))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(form->action(u"OptionCopy2Action"_s)->isEnabled());
}

// The baton goes with the copy: the folder that received it holds the marker, and the
// next dialog, for the other side, offers only the copy back.
TEST_F(DialogJobsTest, OneWayBatonRunHandsTheRunToTheOtherSide)
{
    WriteFile(p1 + u"a.dwg", "new", QDateTime::currentDateTime().addDays(-1));
    WriteFile(p2 + u"a.dwg", "old", QDateTime::currentDateTime().addDays(-2));
    WriteFile(p2 + u"stray.dwg", "x");
    auto form = Open();
    {
        ScopedResponder responder({Answer::Yes});
        DialogScript script({[](QDialog& d) {
            Click(d, "FileDelChk");
            Click(d, "battonCopyChk");
            Click(d, "DownCopyB");
        }});
        Trigger(*form, u"OptionCopy1Action");
        WaitForJobEnd(*form);
        EXPECT_EQ(responder.texts().size(), 1); // the dialog's question only
    }
    EXPECT_EQ(Names(p2), QStringList({u"SynchroData.dat"_s, u"a.dwg"_s}));
    EXPECT_EQ(ReadFile(p2 + u"a.dwg"), "new");
    EXPECT_EQ(ReadFile(p2 + kSynchroDataName), "\xEF\xBB\xBF"
                                               "3\r\n");
    EXPECT_FALSE(Marker(p1));

    WriteFile(p2 + u"b.dwg", "made on the other computer");
    ScopedResponder responder({Answer::Ok, Answer::Yes});
    bool downEnabled = true;
    DialogScript script({[&](QDialog& d) {
        downEnabled = Child<QWidget>(&d, "DownCopyB")->isEnabled();
        Click(d, "UpCopyB");
    }});
    Trigger(*form, u"OptionCopy1Action");
    WaitForJobEnd(*form);
    ASSERT_FALSE(responder.texts().isEmpty());
    EXPECT_EQ(responder.texts().first(), p2 + u" に引継ぎ情報があります。\r" + p2 + u" → " + p1 +
                                             u" に上書きｺﾋﾟｰします。\r[ｷｬﾝｾﾙ]で無視します。");
    EXPECT_FALSE(downEnabled);
    EXPECT_EQ(ReadFile(p1 + u"b.dwg"), "made on the other computer");
    EXPECT_FALSE(Marker(p1) || Marker(p2)); // consumed before the run, none written after
}

// The run empties the backup's list and lists what it copied when asked to: the window
// shows the list that is saved, so the next start shows the same.
TEST_F(DialogJobsTest, ListOnScreenIsTheSavedListAfterTheRun)
{
    for (const bool updateList : {false, true}) {
        SCOPED_TRACE(updateList ? "copied files listed" : "nothing listed");
        QDir(p2).removeRecursively();
        QFile::remove(p1 + u"b.dwg");
        const QDateTime t0(QDate(2024, 6, 1), QTime(12, 0));
        DataRecList.update(0, [&](TDataRec& r) {
            r.FileList->clear();
            for (int k = 0; k < 3; ++k)
                r.FileList->append({u"old%1.dwg"_s.arg(k), k, t0.addSecs(-k)});
        });
        WriteFile(p1 + u"a.dwg", "a");
        WriteFile(p2 + u"b.dwg", "b"); // copied into the target: the one a list may take
        auto form = Open();
        ASSERT_EQ(List(*form)->topLevelItemCount(), 3);
        DialogScript script({[updateList](QDialog& d) {
            Child<QCheckBox>(&d, "SubCopyUpdateListChk")->setChecked(updateList);
            Click(d, "SycCopyB");
        }});
        Trigger(*form, u"OptionCopy1Action");
        WaitForJobEnd(*form);
        ASSERT_EQ(ReadFile(p1 + u"b.dwg"), "b");

        const QStringList shown = Column(*form, 0);
        ASSERT_TRUE(LoadFileLists());
        QStringList saved;
        for (const TFileEntry& e : DataRecList.fileList(0))
            saved << e.Name.mid(e.Name.lastIndexOf(u'/') + 1);
        EXPECT_EQ(shown, saved);
        EXPECT_EQ(shown, updateList ? QStringList{u"b.dwg"_s} : QStringList{});
    }
}

TEST_F(DialogJobsTest, SourceGoneBeforeTheRunIsReportedAndNothingRuns)
{
    auto form = Open();
    DialogScript script({[this](QDialog& d) {
        Click(d, "SycCopyB");
        QDir(p1).removeRecursively();
    }});
    Trigger(*form, u"OptionCopy1Action");
    EXPECT_FALSE(form->JobRunningF());
    EXPECT_TRUE(PaneLines(*form).contains(u"Error:"_s + p1 + u"が見つかりません(020)"));
    EXPECT_TRUE(form->action(u"BackUpAction"_s)->isEnabled());
}

TEST_F(DialogJobsTest, CancelledDialogRunsNothing)
{
    WriteFile(p1 + u"a.dwg", "a");
    auto form = Open();
    DialogScript script({[](QDialog& d) { Click(d, "CancelB"); }});
    Trigger(*form, u"OptionCopy2Action"); // sync copy 2 is not set up: the target is proposed
    EXPECT_FALSE(form->JobRunningF());
    EXPECT_FALSE(QFileInfo::exists(p2 + u"a.dwg"));
}

// The dialog's one-way run with deletion makes the destination what rsync makes of it.
TEST_F(DialogJobsTest, OneWayWithDeletionEqualsRsyncOfTheSameTrees)
{
    if (QStandardPaths::findExecutable(u"rsync"_s).isEmpty())
        GTEST_SKIP() << "rsync is not installed";
    const QString ref = MakeTempDir(u"ref"_s);
    const auto rsync = [](const QString& from, const QString& to, bool del) {
        QStringList args{u"-a"_s};
        if (del) args << u"--delete"_s;
        return QProcess::execute(u"rsync"_s, args << from << to);
    };
    GenerateTree(p1, 3, 90);
    ASSERT_EQ(rsync(p1, p2, false), 0); // an earlier copy on the other disk
    ChangeTree(p1, 5);
    ChangeTree(p2, 8); // changed on the other side too: newer and extra files
    ASSERT_EQ(rsync(p2, ref, false), 0);
    ASSERT_EQ(rsync(p1, ref, true), 0);

    auto form = Open();
    ScopedResponder responder({Answer::Yes});
    DialogScript script({[](QDialog& d) {
        Click(d, "FileDelChk");
        Click(d, "DontNewWritechk"); // a newer file there is overwritten as rsync does
        Click(d, "DownCopyB");
    }});
    Trigger(*form, u"OptionCopy1Action");
    WaitForJobEnd(*form);
    EXPECT_EQ(form->ErrorCount(), 0) << PaneLines(*form).join(u'\n').toStdString();
    EXPECT_EQ(DescribeTree(ListTree(p2)), DescribeTree(ListTree(ref)));
}

// ---- maintenance ----------------------------------------------------------------------

class MaintenanceJobTest : public DialogJobsTest
{
protected:
    // The revision folder made `days` days ago.
    static QString Name(int days)
    {
        return u"BackUp " + QDate::currentDate().addDays(-days).toString(u"yyyy_MM_dd"_s);
    }
    // Revision folders 0, 30 and 90 days old below `folder`.
    static void Revisions(const QString& folder)
    {
        for (const int days : {0, 30, 90}) {
            WriteFile(folder + Name(days) + u"/a.dwg", "a");
            SetMtime(folder + Name(days), days * 86400);
        }
    }
    static QStringList Kept(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
    static std::function<void(QDialog&)> DeleteWith(const QString& days, bool all = false)
    {
        return [days, all](QDialog& d) {
            Child<QLineEdit>(&d, "DateBox")->setText(days);
            if (all) Child<QCheckBox>(&d, "AllDelchk")->setChecked(true);
            Click(d, "GodeleteB");
        };
    }
};

TEST_F(MaintenanceJobTest, DeletesOldRevisionFoldersAndEndsWithItsSummary)
{
    const QString revs = DataRecList.at(0).RevisionPath;
    Revisions(revs);
    auto form = Open();
    ScopedResponder responder({Answer::Yes});
    DialogScript script({DeleteWith(u"14"_s)});
    Trigger(*form, u"MenteAction");
    WaitForJobEnd(*form);
    EXPECT_EQ(Kept(revs), QStringList{Name(0)});
    const QStringList lines = PaneLines(*form);
    EXPECT_EQ(lines.value(0), u"------------ ﾒﾝﾃﾅﾝｽの開始 (中止:Esc)------------"_s);
    const QStringList summary = {u"------------------------"_s, u"作業が終了しました。"_s,
                                 u"2個のバックアップフォルダを削除しました。"_s,
                                 u"0件のエラーが発生しました。"_s};
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines.mid(lines.size() - 5, 4), summary) << lines.join(u'\n').toStdString();
    const QString log = QString::fromUtf8(ReadFile(SettingsDir + u"log/VelvLog1.txt"));
    EXPECT_TRUE(log.endsWith(summary.join(u"\r\n") + u"\r\n")) << log.toStdString();
    for (const int days : {30, 90}) // the log names what went, whatever the view showed
        EXPECT_TRUE(log.contains(u"   [削除] " + revs + Name(days) + u"/\r\n")) << days;
    EXPECT_TRUE(form->action(u"MenteAction"_s)->isEnabled());
}

TEST_F(MaintenanceJobTest, PeriodZeroKeepsTheNewestFolder)
{
    const QString revs = DataRecList.at(0).RevisionPath;
    Revisions(revs);
    auto form = Open();
    ScopedResponder responder({Answer::Yes});
    DialogScript script({DeleteWith(QString())});
    Trigger(*form, u"MenteAction");
    WaitForJobEnd(*form);
    EXPECT_EQ(Kept(revs), QStringList{Name(0)});
}

TEST_F(MaintenanceJobTest, AllBackUpsCleansEveryRevisionFolder)
{
    NewDataRec(1, u"写真"_s);
    DataRecList.update(1, [&](TDataRec& r) { r.RevisionPath = MakeTempDir(u"revs2"_s); });
    Revisions(DataRecList.at(0).RevisionPath);
    Revisions(DataRecList.at(1).RevisionPath);
    auto form = Open();
    ScopedResponder responder({Answer::Yes});
    DialogScript script({DeleteWith(u"60"_s, true)});
    Trigger(*form, u"MenteAction");
    WaitForJobEnd(*form);
    for (int i : {0, 1})
        EXPECT_EQ(Kept(DataRecList.at(i).RevisionPath), QStringList({Name(30), Name(0)}));
    EXPECT_TRUE(PaneLines(*form).contains(u"2個のバックアップフォルダを削除しました。"_s));
}

TEST_F(MaintenanceJobTest, InvalidPeriodRunsNothing)
{
    const QString revs = DataRecList.at(0).RevisionPath;
    Revisions(revs);
    auto form = Open();
    ScopedResponder responder;
    DialogScript script({[](QDialog& d) {
        DeleteWith(u"x"_s)(d);
        Click(d, "CancelB");
    }});
    Trigger(*form, u"MenteAction");
    EXPECT_FALSE(form->JobRunningF());
    EXPECT_EQ(responder.texts(), QStringList{u"日付の指定が不正です。"_s});
    EXPECT_EQ(Kept(revs).size(), 3);
    EXPECT_TRUE(form->action(u"MenteAction"_s)->isEnabled());
}

} // namespace

// ---- preview --------------------------------------------------------------------------

namespace {

QStringList TreeTexts(QDialog& d)
{
    QStringList texts;
    auto* tree = Child<QTreeWidget>(&d, "PlanTree");
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        texts << (*it)->text(0) + u" | " + (*it)->text(1);
    return texts;
}

} // namespace

// The preview lists the sync copy's actions by folder, with the direction written out, and
// changes nothing; "この内容で実行" then runs the backup.
TEST_F(DialogJobsTest, PreviewShowsTheActionsAndRunsThemOnRequest)
{
    TDataRec r = DataRecList.at(0);
    r.subcopy1F = true;
    DataRecList.replace(0, r);
    WriteFile(p1 + u"a.dwg", "a");
    auto form = Open();
    QStringList texts;
    {
        DialogScript script({[&](QDialog& d) { texts = TreeTexts(d); }});
        Trigger(*form, u"PreviewAction");
        EXPECT_EQ(script.shown(), 1);
    }
    EXPECT_TRUE(texts.contains(u"同期(1): " + p1 + u" ⇔ " + p2 + u" | "))
        << texts.join(u'\n').toStdString();
    EXPECT_TRUE(texts.contains(u"[新規] a.dwg | ｺﾋﾟｰ先にありません"))
        << texts.join(u'\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(p2 + u"a.dwg"));

    DialogScript run({[](QDialog& d) { Click(d, "RunPlanButton"); }});
    Trigger(*form, u"PreviewAction");
    WaitForJobEnd(*form);
    EXPECT_EQ(ReadFile(p2 + u"a.dwg"), "a");
}

// The property dialog previews the backup as it stands in the dialog, before OK: the run
// waits for the record to be kept, so the preview offers none.
TEST_F(DialogJobsTest, PropertyPreviewShowsTheBackUpAsEditedAndKeepsNothing)
{
    TDataRec r = DataRecList.at(0);
    r.subcopy1F = true;
    DataRecList.replace(0, r);
    WriteFile(p1 + u"a.dwg", "a");
    const QString p3 = MakeTempDir(u"three"_s);
    TpropatyForm dialog(0, {});
    dialog.show();
    auto* box = Child<QLineEdit>(&dialog, "PathBox1_2");
    box->selectAll();
    QTest::keyClicks(box, p3);
    QStringList texts;
    bool offersRun = true;
    {
        DialogScript script({[&](QDialog& d) {
            texts = TreeTexts(d);
            offersRun = d.findChild<QPushButton*>(u"RunPlanButton"_s) != nullptr;
        }});
        Child<QPushButton>(&dialog, "PreviewB")->click();
        EXPECT_EQ(script.shown(), 1);
    }
    EXPECT_TRUE(texts.contains(u"同期(1): " + p1 + u" ⇔ " + p3 + u" | "))
        << texts.join(u'\n').toStdString();
    EXPECT_TRUE(texts.contains(u"[新規] a.dwg | ｺﾋﾟｰ先にありません"))
        << texts.join(u'\n').toStdString();
    EXPECT_FALSE(offersRun);
    dialog.reject();
    EXPECT_EQ(DataRecList.at(0).SubcopyPath1_2, p2);
    EXPECT_FALSE(QFileInfo::exists(p3 + u"a.dwg"));
}

// A destination that cannot take what the run would write: the preview says so with both
// figures, and offers no run.
TEST_F(DialogJobsTest, PreviewOfARunWithoutRoomOffersNoRun)
{
    TDataRec r = DataRecList.at(0);
    r.subcopy1F = true;
    DataRecList.replace(0, r);
    BackUpPlan plan;
    plan.name = u"図面"_s;
    plan.Add({PlanAction::New, p2 + u"huge.dwg", {}, qint64(1) << 60}, p2);
    PlanReport report{{plan}, {}, {}};
    TPreviewForm preview(report);
    EXPECT_FALSE(Child<QPushButton>(&preview, "RunPlanButton")->isEnabled());
    const QString problems = Child<QLabel>(&preview, "PreviewProblems")->text();
    EXPECT_TRUE(problems.startsWith(u"Error:" + p2 + u" の空き容量が足りません。必要: "))
        << problems.toStdString();
}
