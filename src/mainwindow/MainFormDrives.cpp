// The main window's side of the USB drives: a backup that runs when its drive is plugged in
// runs as the "BackUP" command would run it for that backup alone; every job tells the drives
// how it ended; automatic runs leave out the backups whose drive is away.

#include "engine/DriveArrivals.h"
#include "engine/DriveRuns.h"
#include "engine/RunNotices.h"
#include "mainwindow/JobControl.h"
#include "mainwindow/MainForm.h"
#include "settings/StartUp.h"
#include "textview/DEVeza.h"

#include <QApplication>
#include <QTimer>

namespace velv {

namespace {

// The runs nobody starts by hand: a drive away is asked for, not failed.
bool WantsDriveAsked(TbackUpState state)
{
    return state == TbackUpState::stTask || state == TbackUpState::stClose ||
           state == TbackUpState::stOpen;
}

} // namespace

void TVelvMainForm::SetUpDrives()
{
    TDriveArrivals::Host host{
        [this](int index) {
            return mJobs->StartJob(TbackUpState::stBackUP, false, false, index, SycCopyParam,
                                   DeleteFolderParam);
        },
        [this] { return JobRunningF() || QApplication::activeModalWidget() != nullptr; },
        [] { return DataRecList.all(); }};
    // A scheduled run without a display ends with its copy: it only asks for drives.
    mDriveArrivals = new TDriveArrivals(host, !(TaskModeF && NoWatcherF), this);
    connect(mDriveArrivals, &TDriveArrivals::runAnnounced, this,
            [this](const QString& backUp, const QString& drive) {
                if (!JobRunningF()) mJobs->PaneText(DriveArrivedText(drive, backUp));
            });
    connect(mJobs, &TJobControl::jobFinished, this, [this] {
        // After the window's own end of the job (JobDone), which the next run must not meet.
        QTimer::singleShot(0, this, [this] { mDriveArrivals->JobEnded(mJobs->RunResults); });
    });
    mJobs->WaitingForDrive = [this](TbackUpState state) {
        return WantsDriveAsked(state) ? mDriveArrivals->WaitingForDrive(state) : QSet<int>();
    };
}

QStringList TVelvMainForm::DriveOverdueLines(bool notify)
{
    QStringList lines;
    if (!mDriveArrivals) return lines;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < DataRecList.count(); ++i) {
        const QString name = DataRecList.at(i).BackUpName;
        const TBackUpDrives drives = ReadBackUpDrives(name);
        if (drives.Drives.size() < 2) continue;
        const int days = DriveOverdueDays(drives, ReadBackUpOutcome(name));
        for (const TDriveOverdue& d : OverdueDrives(name, drives, days, now)) {
            lines << DriveOverdueLine(d);
            const QString kind = QStringLiteral("overdue ") + d.Uuid;
            if (notify && !NoticeSent(name, kind, now.date()))
                Notify({name, kind, name + u' ' + DriveOverdueLine(d),
                        QStringLiteral("このﾃﾞｨｽｸを接続してﾊﾞｯｸｱｯﾌﾟしてください。"), false});
        }
    }
    return lines;
}

} // namespace velv
