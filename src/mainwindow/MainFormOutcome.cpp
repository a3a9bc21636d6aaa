// The main window's view of how the backups' runs ended: marks on the tabs, the sub panel
// and the tray, the daily look for overdue backups, and the report of a run that died.

#include "engine/JobLog.h"
#include "engine/JobOutcomes.h"
#include "engine/RunNotices.h"
#include "gui/ImageList.h"
#include "mainwindow/BackUpTabBar.h"
#include "mainwindow/JobControl.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/OutcomeMarks.h"
#include "platform/ApplicationService.h"
#include "platform/DesktopNotifications.h"
#include "platform/StandardFolders.h"
#include "settings/BackUpOutcome.h"
#include "settings/RunJournal.h"
#include "settings/StartUp.h"
#include "textview/DEVeza.h"

#include <QFileInfo>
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
    connect(mNotifier, &TDesktopNotifier::actionInvoked, this, [this](uint id, const QString& key) {
        // A scheduled run without a display passes the action on once it has ended.
        if (key != QStringView(kShowLogAction) || (TaskModeF && NoWatcherF)) return;
        ShowMainWindow();
        ShowRunLog(mNoticeLogs.value(id));
    });
    connect(mJobs, &TJobControl::jobStarted, this, [this] {
        mUnattendedJob = TaskModeF || !isVisible() || isMinimized();
        mPaneLog.clear();
        mPaneErrorsF = false;
    });
    // After the end of the job (JobDone, or the close-time window's own), which writes the
    // log the notice points at.
    connect(mJobs, &TJobControl::jobFinished, this, [this] {
        if (mEndInfoOpen)
            QTimer::singleShot(0, this, &TVelvMainForm::AnnounceJobEnd);
        else
            AnnounceJobEnd();
    });
    ServeApplicationInterface();
}

void TVelvMainForm::ServeApplicationInterface()
{
    // A scheduled run that nobody sees must not answer for the program: the desktop would
    // raise a window that is not on any screen.
    if (TaskModeF && NoWatcherF) return;
    mAppService = new TApplicationService(this);
    connect(mAppService, &TApplicationService::activated, this, &TVelvMainForm::ShowMainWindow);
    connect(mAppService, &TApplicationService::openRequested, this, &TVelvMainForm::ShowMainWindow);
    connect(mAppService, &TApplicationService::actionActivated, this,
            &TVelvMainForm::OnApplicationAction);
    mAppService->Register();
}

void TVelvMainForm::OnApplicationAction(const QString& name, const QVariantList& parameters)
{
    if (name == QStringView(kShowLogAction)) {
        ShowMainWindow();
        ShowRunLog(parameters.isEmpty() ? QString() : parameters.constFirst().toString());
    } else if (name == u"ScheduledCopy") {
        // The desktop entry's action: what "velvane /t" hands over.
        TrayOpenMessage(true, QStringLiteral("/t"));
    } else {
        ShowMainWindow();
    }
}

bool TVelvMainForm::Notify(const TRunNotice& notice, const QString& log)
{
    const uint id =
        mNotifier->Notify({notice.Summary, notice.Body, notice.Critical,
                           QString::fromUtf16(kShowLogAction), QString::fromUtf16(kShowLogText)});
    if (id == 0) return false;
    NoticeTaken(notice, QDate::currentDate());
    mNoticeLogs.insert(id, log);
    return true;
}

void TVelvMainForm::AnnounceJobEnd()
{
    const QList<TBackUpRunResult>& results = mJobs->RunResults;
    const bool failed = std::any_of(results.begin(), results.end(),
                                    [](const auto& r) { return r.Outcome == RunOutcome::Failed; });
    const bool troubled = failed || std::any_of(results.begin(), results.end(), [](const auto& r) {
                              return r.Outcome == RunOutcome::Errors;
                          });
    const QString logDir = SettingsDir + QStringLiteral("log/");
    QString log = logDir + QStringLiteral("VelvLog1.txt");
    if (mUnattendedJob && troubled) {
        const QString kept = KeepUnseenLog(logDir);
        if (!kept.isEmpty()) log = kept;
        RememberUnseenLog({log, failed ? RunOutcome::Failed : RunOutcome::Errors});
    }
    for (const TRunNotice& notice : NoticesAfterRun(
             results, mUnattendedJob, SystemSettings.NotifySuccessF, QDate::currentDate()))
        Notify(notice, log);
}

void TVelvMainForm::ShowUnseenLog()
{
    // The pane belongs to a job while it runs: the log waits for the next opening.
    if (JobRunningF()) return;
    const TUnseenLog unseen = PeekUnseenLog();
    if (!unseen.Path.isEmpty()) ShowRunLog(unseen.Path);
}

void TVelvMainForm::ShowRunLog(const QString& path)
{
    if (JobRunningF()) return;
    const QString logDir = SettingsDir + QStringLiteral("log/");
    // Only our own logs: the interface is open to every program of the session.
    const QString file = path.startsWith(logDir) && !path.contains(u"/../") ? path : QString();
    if (file.isEmpty() || file == mPaneLog) return;
    const TUnseenLog unseen = PeekUnseenLog();
    const bool isUnseen = unseen.Path == file;
    if (isUnseen) TakeUnseenLog();
    if (!QFileInfo(file).isFile()) {
        mJobs->PaneText(QStringLiteral("ﾛｸﾞがありません: ") + file);
        return;
    }
    mJobs->PaneText((!isUnseen ? QStringLiteral("ﾛｸﾞ: ")
                     : unseen.Outcome == RunOutcome::Failed
                         ? QStringLiteral("見ていない間のｺﾋﾟｰが失敗しました。ﾛｸﾞ: ")
                         : QStringLiteral("見ていない間のｺﾋﾟｰでｴﾗｰがありました。ﾛｸﾞ: ")) +
                    file);
    const int before = LogPane()->axLinesCount();
    mJobs->PaneFile(file);
    mPaneLog = file;
    for (int i = before; i < LogPane()->axLinesCount() && !mPaneErrorsF; ++i)
        mPaneErrorsF = LogPane()->axLines(i).contains(u"Error:");
    // The error search reaches the lines the pane now holds, as after a job of its own, and
    // starts from their end.
    DEVeza1->SetEnd();
    if (ActionsEnabledF) EnableMainActions(true);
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
    DriveOverdueLines(true);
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
    QString tip = TrayToolTip(all);
    for (const QString& line : DriveOverdueLines(false))
        tip += u'\n' + line;
    TrayIcon1->setToolTip(tip);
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
        Notify({{}, {}, QStringLiteral("前回のﾊﾞｯｸｱｯﾌﾟは終了しませんでした"), line, true},
               SettingsDir + QStringLiteral("log/VelvLog1.txt"));
    }
    return true;
}

} // namespace velv
