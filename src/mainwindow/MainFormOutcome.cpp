// The main window's view of how the backups' runs ended: marks on the tabs, the sub panel
// and the tray, the daily look for overdue backups, and the report of a run that died.

#include "gui/ImageList.h"
#include "mainwindow/BackUpTabBar.h"
#include "mainwindow/JobControl.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/OutcomeMarks.h"
#include "settings/BackUpOutcome.h"
#include "settings/StartUp.h"

#include <QSystemTrayIcon>
#include <QTimer>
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
    connect(OverdueTimer, &QTimer::timeout, this, &TVelvMainForm::ShowOutcomes);
    OverdueTimer->start();
}

void TVelvMainForm::ShowOutcomes()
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
    if (TaskModeF) std::fputs((line + u'\n').toLocal8Bit().constData(), stderr);
    return true;
}

} // namespace velv
