// The main window's view of how the backups' runs ended: marks on the tabs, the sub panel
// and the tray, the daily look for overdue backups, and the report of a run that died.

#include "engine/JobLog.h"
#include "engine/RunNotices.h"
#include "gui/ImageList.h"
#include "mainwindow/BackUpTabBar.h"
#include "mainwindow/JobControl.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/OutcomeMarks.h"
#include "platform/DesktopNotifications.h"
#include "platform/StandardFolders.h"
#include "settings/BackUpOutcome.h"
#include "settings/StartUp.h"

#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace velv {

namespace {

constexpr int kDayMs = 24 * 60 * 60 * 1000;

} // namespace

void TVelvMainForm::SetUpOutcomes()
{
    OverdueTimer = new QTimer(this);
    OverdueTimer->setObjectName(QStringLiteral("OverdueTimer"));
    OverdueTimer->setInterval(kDayMs);
    connect(OverdueTimer, &QTimer::timeout, this, &TVelvMainForm::CheckOverdue);
    OverdueTimer->start();

    mNotifier = new TDesktopNotifier(this);
    connect(mNotifier, &TDesktopNotifier::actionInvoked, this, [this](uint, const QString& key) {
        if (key != QStringView(kShowLogAction)) return;
        ShowMainWindow();
        ShowUnseenLog(true);
    });
    connect(mJobs, &TJobControl::jobStarted, this,
            [this] { mUnattendedJob = TaskModeF || !isVisible() || isMinimized(); });
    // After the end of the job (JobDone, or the close-time window's own), which writes the
    // log the notice points at.
    connect(mJobs, &TJobControl::jobFinished, this, [this] {
        if (mEndInfoOpen)
            QTimer::singleShot(0, this, &TVelvMainForm::AnnounceJobEnd);
        else
            AnnounceJobEnd();
    });
}

void TVelvMainForm::Notify(const TRunNotice& notice)
{
    mNotifier->Notify({notice.Summary, notice.Body, notice.Critical,
                       QString::fromUtf16(kShowLogAction), QString::fromUtf16(kShowLogText)});
}

void TVelvMainForm::AnnounceJobEnd()
{
    const QList<TBackUpRunResult>& results = mJobs->RunResults;
    const bool troubled = std::any_of(results.begin(), results.end(), [](const auto& r) {
        return r.Outcome == RunOutcome::Failed || r.Outcome == RunOutcome::Errors;
    });
    if (mUnattendedJob && troubled)
        RememberUnseenLog(LogStamp(SettingsDir + QStringLiteral("log/VelvLog1.txt")));
    for (const TRunNotice& notice : NoticesAfterRun(
             results, mUnattendedJob, SystemSettings.NotifySuccessF, QDate::currentDate()))
        Notify(notice);
}

void TVelvMainForm::ShowUnseenLog(bool fromNotice)
{
    // The pane belongs to a job while it runs: the log waits for the next opening.
    if (JobRunningF()) return;
    const QString logDir = SettingsDir + QStringLiteral("log/");
    QString path = FindLogByStamp(logDir, TakeUnseenLog());
    if (path.isEmpty() && fromNotice) path = logDir + QStringLiteral("VelvLog1.txt");
    if (path.isEmpty()) return;
    mJobs->PaneText(QStringLiteral("見ていない間のｺﾋﾟｰでｴﾗｰがありました。ﾛｸﾞ: ") + path);
    mJobs->PaneFile(path);
}

void TVelvMainForm::CheckOverdue()
{
    const QList<TOutcomeSummary> all = ShowOutcomes();
    // A scheduled run is about to do what is overdue; its own outcome is announced.
    if (TaskModeF) return;
    for (const TOutcomeSummary& s : all)
        if (s.Overdue)
            for (const TRunNotice& notice :
                 OverdueNotice(s.Name, EffectiveOverdueDays(s.Last), QDate::currentDate()))
                Notify(notice);
}

QList<TOutcomeSummary> TVelvMainForm::ShowOutcomes()
{
    const QDateTime now = QDateTime::currentDateTime();
    QList<TOutcomeSummary> all;
    const int tabs = std::min(TabControl1->count(), DataRecList.count());
    for (int i = 0; i < tabs; ++i) {
        const TDataRec rec = DataRecList.at(i);
        const TOutcomeSummary s = SummaryOf(rec, now);
        all.append(s);
        // Only a backup that needs the user's eye carries an image on its tab.
        const QString mark = MarkName(s.Mark);
        TabControl1->setTabIcon(i, mark.isEmpty() ? QIcon()
                                                  : VelvIcon(AgeIconName(rec, s, TodayNumber())));
        TabControl1->setTabData(i, mark);
        TabControl1->setTabToolTip(i, OutcomeLine(s));
    }
    const QString trayImage = TrayIconName(all);
    TrayIcon1->setIcon(VelvIcon(trayImage));
    TrayIcon1->setProperty("imageName", trayImage);
    TrayIcon1->setToolTip(TrayToolTip(all));
    ShowSubPanel(CurrentRecIndex);
    return all;
}

bool TVelvMainForm::ReportDiedRun()
{
    const std::optional<TRunMark> died = TakeDiedRun();
    if (!died) return false;
    const QString line = QStringLiteral("Error:前回の%1 (%2 開始) は終了しませんでした。"
                                        "ﾊﾞｯｸｱｯﾌﾟが途中で止まった可能性があります。")
                             .arg(died->Job.isEmpty() ? QStringLiteral("ｺﾋﾟｰ") : died->Job,
                                  died->Started.toString(QStringLiteral("yyyy/MM/dd hh:mm")));
    mJobs->StatusDraw(line);
    // The next job's log keeps it too: a run nobody watches leaves nothing else to read.
    mJobs->PendingLogLines.append(line);
    if (TaskModeF) {
        std::fputs((line + u'\n').toLocal8Bit().constData(), stderr);
        Notify({{}, {}, QStringLiteral("前回のﾊﾞｯｸｱｯﾌﾟは終了しませんでした"), line, true});
    }
    return true;
}

} // namespace velv
