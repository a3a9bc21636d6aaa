// Jobs the user starts from a dialog: a sync copy run by hand, whose run may leave the
// baton marker for the other computer, and the maintenance clean-up of old revision
// folders, which ends with its own summary.

#include "dialogs/SubCopyForm.h"
#include "engine/JobHost.h"
#include "mainwindow/ImageList.h"
#include "mainwindow/JobControl.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MenteForm.h"
#include "platform/MessageBox.h"

#include <QAction>
#include <utility>

namespace velv {

namespace {

TVelvMainForm::ModalRunner& Runner()
{
    static TVelvMainForm::ModalRunner runner;
    return runner;
}

} // namespace

TVelvMainForm::ModalRunner TVelvMainForm::SetModalRunner(ModalRunner runner)
{
    return std::exchange(Runner(), std::move(runner));
}

int TVelvMainForm::RunModal(QDialog& dialog)
{
    return Runner() ? Runner()(dialog) : dialog.exec();
}

void TVelvMainForm::OptionCopyAction(int OpcopyNo)
{
    if (mJobs->JobRunningF()) return;
    TrayEnable(Ttrayopenmode::disable);
    try {
        TSubCopyForm form(this);
        form.OpcopyNo = OpcopyNo;
        form.recindex = CurrentRecIndex;
        form.dataload();
        form.loadIcon(VelvIcon);
        connect(&form, &TSubCopyForm::helpRequested, this, &TVelvMainForm::ShowHelp);
        if (RunModal(form) == QDialog::Accepted && !form.Run.path1.isEmpty())
            RunManualSync(form.Run);
    } catch (...) {
        InfoBox(QStringLiteral("Error:MA016"));
    }
    if (!mJobs->JobRunningF()) TrayEnable(Ttrayopenmode::Normal);
    UpdateCopyButtons(CurrentRecIndex);
}

void TVelvMainForm::RunManualSync(const TSubCopyRun& run)
{
    // The source must be there and the destination can be made; otherwise one line says
    // why (the destination's when both fail) and nothing runs.
    QString line1, line2;
    const bool sourceOk = SubcopyPathCheck(run.path1, false, line1);
    const bool destinationOk = SubcopyPathCheck(run.path2, true, line2);
    if (!sourceOk || !destinationOk) {
        if (!line1.isEmpty()) mJobs->AddError();
        if (!line2.isEmpty()) mJobs->AddError();
        mJobs->StatusDraw(line2.isEmpty() ? line1 : line2);
        ErrorCount = mJobs->Counts.ErrorCount;
        return;
    }
    JobStartCom();
    ClearFileList(run.recindex, true);
    const TSycCopyParam param = SycCopyParamOf(run);
    // A marker left from before would turn the next automatic run one way.
    DeleteSynchroMarkers(run.path1, run.path2);
    mAfterJob = [this, param] {
        const JobErrorReport report{[this] { mJobs->AddError(); },
                                    [this](const QString& line) { mJobs->StatusDraw(line); }};
        WriteBatonMarker(param, !mJobs->StopF && mJobs->Counts.ErrorCount == 0, &report);
    };
    // The dialog has asked the one-way question already.
    mJobs->StartJob(TbackUpState::stManualSycCopy, false, false, CurrentRecIndex, param, {}, {},
                    param.cOnewaycopyF);
}

void TVelvMainForm::MenteAction()
{
    if (mJobs->JobRunningF()) return;
    TrayEnable(Ttrayopenmode::disable);
    EnableMainActions(false);
    bool started = false;
    try {
        TMenteForm form(CurrentRecIndex, AllModeF, this);
        connect(&form, &TMenteForm::helpRequested, this, &TVelvMainForm::ShowHelp);
        if (RunModal(form) == QDialog::Accepted && form.MenteType == TMenteType::OldFolderDel) {
            JobStartCom();
            mMenteJob = true;
            started =
                mJobs->StartJob(TbackUpState::stFileMante, false, AllModeF, CurrentRecIndex, {},
                                form.DeleteFolderParam(), QStringLiteral("ﾒﾝﾃﾅﾝｽを実行します"));
        }
    } catch (...) {
        InfoBox(QStringLiteral("Error:MA015"));
    }
    if (started) return;
    mMenteJob = false;
    EnableMainActions(true);
    TrayEnable(Ttrayopenmode::Normal);
}

} // namespace velv
