// The marks of each backup's last run: over the age icon of the sub panel, on the tab, on
// the tray icon and in its tip; overdue backups found again by the daily timer; and a run
// that never ended, reported in the log pane.

#include "MainWindowFixture.h"
#include "mainwindow/JobControl.h"
#include "settings/BackUpOutcome.h"
#include "settings/FileListModel.h"
#include "settings/RunJournal.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTextDocument>
#include <QTimer>

namespace velv::test {
namespace {

class OutcomeMarksTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        QFile::remove(BackUpOutcomePath());
        QFile::remove(RunJournalPath());
    }

    static QString TabMark(TVelvMainForm& f, int i) { return Tabs(f)->tabData(i).toString(); }
    static QString AgeImage(TVelvMainForm& f)
    {
        return Child<QLabel>(&f, u"EndBackUpImage"_s)->property("imageName").toString();
    }
    static QSystemTrayIcon* Tray(TVelvMainForm& f)
    {
        return f.findChild<QSystemTrayIcon*>(u"TrayIcon1"_s);
    }
};

// One backup failed, one overdue, one fine: each shows as it is, and the fine one shows as
// it always did.
TEST_F(OutcomeMarksTest, FailedOverdueAndFineBackupsEachShowTheirMark)
{
    const QDateTime now = QDateTime::currentDateTime();
    AddBackUp(u"図面"_s);
    AddBackUp(u"経理"_s);
    AddBackUp(u"資料"_s);
    DataRecList.update(0, [&](TDataRec& r) {
        r.LastBackUp = LastBackUpText(now.addDays(-1));
        r.LastBackUp2 = TodayNumber() - 1;
    });
    DataRecList.update(1, [&](TDataRec& r) { r.LastBackUp2 = TodayNumber() - 10; });
    DataRecList.update(2, [&](TDataRec& r) { r.LastBackUp2 = TodayNumber(); });
    RecordRunOutcome(u"図面"_s, RunOutcome::Failed, 1,
                     u"Error:図面\r\nのﾐﾗｰﾊﾟｽが見つからないか、書き込みができません(009) /mnt/x/"_s,
                     true, now);
    RecordRunOutcome(u"経理"_s, RunOutcome::Succeeded, 0, {}, true, now.addDays(-10));
    RecordRunOutcome(u"資料"_s, RunOutcome::Succeeded, 0, {}, true, now);

    auto form = Open(0);

    EXPECT_EQ(TabMark(*form, 0), u"failed");
    EXPECT_EQ(TabMark(*form, 1), u"overdue");
    EXPECT_EQ(TabMark(*form, 2), u"");
    EXPECT_FALSE(Tabs(*form)->tabIcon(0).isNull());
    EXPECT_TRUE(Tabs(*form)->tabIcon(2).isNull());
    EXPECT_TRUE(Tabs(*form)->tabToolTip(1).contains(u"7日以上BackUpされていません"));

    // The age stays green (a day old), the mark says the last run failed.
    EXPECT_EQ(AgeImage(*form), u"bit5+failed");
    const QLabel* label = Child<QLabel>(form.get(), u"TagetDirLabel"_s);
    EXPECT_TRUE(label->text().startsWith(u"最終BackUp ")) << label->text().toStdString();
    EXPECT_TRUE(label->text().contains(u"＜前回失敗 ")) << label->text().toStdString();
    EXPECT_TRUE(label->toolTip().contains(u"(009) /mnt/x/"));

    EXPECT_EQ(Tray(*form)->property("imageName").toString(), u"velvane+failed");
    const QString tip = Tray(*form)->toolTip();
    EXPECT_TRUE(tip.contains(u"\n図面: 前回失敗")) << tip.toStdString();
    EXPECT_TRUE(tip.contains(u"\n経理: 7日以上BackUpされていません")) << tip.toStdString();
    EXPECT_FALSE(tip.contains(u"資料")) << tip.toStdString();

    form->CurrentRecIndex = 2;
    form->ShowOutcomes();
    EXPECT_EQ(AgeImage(*form), u"bit5");
}

// "最終BackUp" is the last good run: a later run with errors (which marks the backup done all
// the same) does not move it, and a backup that never ran well says so.
TEST_F(OutcomeMarksTest, ThePanelShowsTheLastSuccessWhereTheLastRunWasNotOne)
{
    const QDateTime good(QDate(2026, 12, 14), QTime(4, 10));
    const QDateTime bad(QDate(2026, 12, 14), QTime(4, 21));
    AddBackUp(u"図面"_s);
    AddBackUp(u"資料"_s);
    for (int i : {0, 1})
        DataRecList.update(i, [&](TDataRec& r) {
            r.LastBackUp = LastBackUpText(bad); // as the run with errors marked it
            r.LastBackUp2 = TodayNumber();
        });
    RecordRunOutcome(u"図面"_s, RunOutcome::Succeeded, 0, {}, true, good);
    RecordRunOutcome(u"図面"_s, RunOutcome::Errors, 1, u"Error:x"_s, true, bad);
    RecordRunOutcome(u"資料"_s, RunOutcome::Errors, 1, u"Error:x"_s, true, bad);
    auto form = Open(0);
    const QLabel* label = Child<QLabel>(form.get(), u"TagetDirLabel"_s);
    EXPECT_TRUE(label->text().startsWith(u"最終BackUp 2026年12月14日 04:10　＜前回ｴﾗｰ 1件"))
        << label->text().toStdString();

    form->CurrentRecIndex = 1;
    form->ShowOutcomes();
    EXPECT_TRUE(label->text().startsWith(u"＜成功したBackUpなし＞")) << label->text().toStdString();
}

// What a tool tip shows of `tip`: Qt reads it as rich text when it looks like markup.
QString ShownTip(const QString& tip)
{
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument shown;
    shown.setHtml(tip);
    return shown.toPlainText();
}

// A first error line names a file, and a file may be named like markup: the sub panel's
// label under the tabs and its tip show the name as it is, never a link or a tag.
TEST_F(OutcomeMarksTest, AnErrorThatNamesAFileLikeMarkupIsShownAsItIs)
{
    AddBackUp(u"図面"_s);
    const QString error = u"Error:/nas/<a href=\"https://example.com/\">CLICK</a>.dwg (002)"_s;
    RecordRunOutcome(u"図面"_s, RunOutcome::Errors, 1, error, true, QDateTime::currentDateTime());
    auto form = Open(0);
    const QLabel* label = Child<QLabel>(form.get(), u"TagetDirLabel"_s);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(ShownTip(label->toolTip()), error);
}

// A resident window learns of a backup that became overdue from its daily timer.
TEST_F(OutcomeMarksTest, TheDailyTimerFindsABackupThatBecameOverdue)
{
    AddBackUp(u"図面"_s);
    DataRecList.update(0, [&](TDataRec& r) { r.LastBackUp2 = TodayNumber() - 3; });
    auto form = Open(0);
    EXPECT_EQ(TabMark(*form, 0), u"");
    ASSERT_TRUE(form->OverdueTimer->isActive());

    SetOverdueDays(u"図面"_s, 2);
    FireTimer(form.get(), u"OverdueTimer"_s);

    EXPECT_EQ(TabMark(*form, 0), u"overdue");
    EXPECT_EQ(AgeImage(*form), u"bit5+overdue");
    EXPECT_EQ(Tray(*form)->property("imageName").toString(), u"velvane+overdue");
}

// The trial's case, through the window's own copy: the revision copy worked, the mirror's
// drive was gone. The backup is marked failed at once; a good run clears the mark.
TEST_F(OutcomeMarksTest, ARunWithAnUnusableMirrorMarksTheBackupUntilAGoodRun)
{
    AddBackUp(u"図面"_s);
    TDataRec rec = DataRecList.at(0);
    WriteFile(rec.TagetDir + u"a.dwg", "a");
    const QString plain = MakeTempDir(u"plain"_s);
    WriteFile(plain + u"file", "x");
    rec.MirroringF = true;
    rec.MirrorPath = plain + u"file/mirror/";
    DataRecList.replace(0, rec);
    auto form = Open(0);

    form->action(u"BackUpAction"_s)->trigger();
    ASSERT_TRUE(WaitForJobEnd(*form));
    EXPECT_EQ(TabMark(*form, 0), u"failed");
    EXPECT_TRUE(AgeImage(*form).endsWith(u"+failed"));
    EXPECT_EQ(Tray(*form)->property("imageName").toString(), u"velvane+failed");

    DataRecList.update(0, [&](TDataRec& r) { r.MirrorPath = MakeTempDir(u"mirror"_s); });
    form->action(u"BackUpAction"_s)->trigger();
    ASSERT_TRUE(WaitForJobEnd(*form));
    EXPECT_EQ(TabMark(*form, 0), u"");
    EXPECT_EQ(Tray(*form)->property("imageName").toString(), u"velvane");
}

TEST_F(OutcomeMarksTest, ARunThatNeverEndedIsReportedInTheLogPane)
{
    AddBackUp(u"図面"_s);
    MarkRunStarted(u"ｺﾋﾟｰ"_s, QDateTime(QDate(2026, 3, 2), QTime(21, 0)));
    auto form = Open(0);
    EXPECT_TRUE(
        PaneLines(*form).contains(u"Error:前回のｺﾋﾟｰ (2026/03/02 21:00 開始) は終了しませんでした。"
                                  u"ﾊﾞｯｸｱｯﾌﾟが途中で止まった可能性があります。"_s))
        << PaneLines(*form).join(u'\n').toStdString();
    EXPECT_FALSE(TakeDiedRun().has_value());
}

} // namespace
} // namespace velv::test
