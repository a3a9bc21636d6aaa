// Jobs the user starts from a dialog: a sync copy run by hand, whose run may leave the
// baton marker for the other computer, the maintenance clean-up of old revision folders,
// which ends with its own summary, and a backup run from its preview.

#include "dialogs/PreviewForm.h"
#include "dialogs/SubCopyForm.h"
#include "engine/JobHost.h"
#include "engine/PlanJob.h"
#include "gui/ImageList.h"
#include "mainwindow/JobControl.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MenteForm.h"

#include <QApplication>
#include <optional>

namespace velv {

void TVelvMainForm::OptionCopyAction(int OpcopyNo)
{
    if (JobRunningF()) return;
    std::optional<TSubCopyRun> run;
    RunModal(QStringLiteral("Error:MA016"), [&] {
        TSubCopyForm form(this);
        form.OpcopyNo = OpcopyNo;
        form.recindex = CurrentRecIndex;
        form.dataload();
        form.loadIcon(VelvIcon);
        connect(&form, &TSubCopyForm::helpRequested, this, &TVelvMainForm::ShowHelp);
        connect(&form, &TSubCopyForm::recordSaved, this, &TVelvMainForm::SaveCommitted);
        if (form.exec() != QDialog::Accepted || form.Run.path1.isEmpty()) return false;
        run = form.Run;
        return true;
    });
    // Started once the tray is back from the form, so the job's lock stays.
    if (run) RunManualSync(*run);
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
        return;
    }
    ClearFileList(run.recindex, true);
    // The run's own files refill the list when it ends; a run that lists none would leave
    // the old rows on screen while the saved list is empty.
    if (run.recindex == CurrentRecIndex) ChgFileList({}, {}, Tchgstate::Listupdate);
    const TSycCopyParam param = SycCopyParamOf(run);
    // A marker left from before would turn the next automatic run one way.
    DeleteSynchroMarkers(run.path1, run.path2);
    mAfterJob = [this, param] {
        const JobErrorReport report{[this] { mJobs->AddError(); },
                                    [this](const QString& line) { mJobs->StatusDraw(line); }};
        WriteBatonMarker(param, !mJobs->StopF && mJobs->Counts.ErrorCount == 0, &report);
    };
    // The dialog has asked the one-way question already.
    if (!mJobs->StartJob(TbackUpState::stManualSycCopy, false, false, CurrentRecIndex, param, {},
                         {}, param.cOnewaycopyF))
        mAfterJob = nullptr;
}

void TVelvMainForm::PreviewAction()
{
    if (JobRunningF()) return;
    const TbackUpState state = AllModeF ? TbackUpState::stAllBackUP : TbackUpState::stBackUP;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const PlanReport report = RunPlanJob(state, AllModeF, ConfigFromSettings(CurrentRecIndex));
    QApplication::restoreOverrideCursor();
    const bool run = RunModal(QStringLiteral("Error:MA022"), [&] {
        TPreviewForm form(report, this);
        return form.exec() == QDialog::Accepted;
    });
    if (run) StartCopy(TbackUpState::stAllBackUP, TbackUpState::stBackUP);
}

void TVelvMainForm::MenteAction()
{
    if (JobRunningF()) return;
    EnableMainActions(false);
    std::optional<TDeleteFolderParam> request;
    RunModal(QStringLiteral("Error:MA015"), [&] {
        TMenteForm form(CurrentRecIndex, AllModeF, this);
        connect(&form, &TMenteForm::helpRequested, this, &TVelvMainForm::ShowHelp);
        if (form.exec() != QDialog::Accepted || form.MenteType != TMenteType::OldFolderDel)
            return false;
        request = form.DeleteFolderParam();
        return true;
    });
    mMenteJob =
        request && mJobs->StartJob(TbackUpState::stFileMante, false, AllModeF, CurrentRecIndex, {},
                                   *request, QStringLiteral("ﾒﾝﾃﾅﾝｽの"));
    if (!mMenteJob) EnableMainActions(true);
}

} // namespace velv
