/*
 * Runs the maintenance dialog, with every result kept in its public fields. The constructor loads
 * the saved settings and proposes the current backup's revision folder. "削除開始" checks the number
 * of days and the folder, updates tagetdir and AlldelF, and asks for confirmation from a plan
 * built by DeleteFolderParam. Only after a Yes does it save the settings and accept with MenteType
 * OldFolderDel. OK saves and accepts without a request, and the thinning preview only reports and
 * deletes nothing.
 */
#include "mainwindow/MenteForm.h"

#include "dialogs/DirSelectForm.h"
#include "engine/FileOps.h"
#include "engine/Maintenance.h"
#include "gui/Help.h"
#include "gui/PathBox.h"
#include "platform/MessageBox.h"
#include "ui_MenteForm.h"

#include <QKeyEvent>
#include <exception>

namespace velv {

namespace {

constexpr int kHelpContext = HelpContext::MaintenanceDialog;

} // namespace

TMenteForm::TMenteForm(int index, bool allBackUps, QWidget* parent)
    : QDialog(parent), recindex(index), AlldelF(allBackUps), ui(std::make_unique<Ui::TMenteForm>())
{
    ui->setupUi(this);
    SetPathLimit(ui->TagetDirBox);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The box stays hidden, but its loaded state is still saved and is passed on as dRenamerejF.
    ui->AutodelActivechk->setVisible(false);
    if (!ReadMenteSettings(mSettings)) InfoBox(QStringLiteral("Error:MT001"));
    ui->DateBox->setText(mSettings.FDELDay);
    ui->AutodelActivechk->setChecked(mSettings.RenameFolderDelRejF);

    connect(ui->GodeleteB, &QPushButton::clicked, this, &TMenteForm::GodeleteBClick);
    connect(ui->OKB, &QPushButton::clicked, this, &TMenteForm::OKBClick);
    connect(ui->CancelB, &QPushButton::clicked, this, &TMenteForm::reject);
    connect(ui->FolderB, &QPushButton::clicked, this, &TMenteForm::FolderBClick);
    connect(ui->HelpB, &QPushButton::clicked, this, [this] { emit helpRequested(kHelpContext); });
    connect(ui->AllDelchk, &QCheckBox::toggled, this, &TMenteForm::allDelChanged);
    connect(ui->ThinPreviewB, &QPushButton::clicked, this, &TMenteForm::ThinPreviewBClick);

    // The folder and the all-backups choice are proposed anew at each opening.
    ui->AllDelchk->setChecked(AlldelF);
    // An index outside the list leaves tagetdir and the folder box empty.
    if (recindex >= 0 && recindex < DataRecList.count())
        tagetdir = GetDataRec(recindex).RevisionPath;
    ui->TagetDirBox->setText(tagetdir);
    // Called directly because toggled is not emitted when the box already has the state AlldelF
    // gives, which would leave the enabled states unset.
    allDelChanged();
}

TMenteForm::~TMenteForm() = default;

TDeleteFolderParam TMenteForm::DeleteFolderParam() const
{
    TDeleteFolderParam p;
    p.dRecindex = recindex;
    // The search starts at the target folder, so both paths begin as the same folder.
    p.dTagetDir = p.dCurrentpath = tagetdir;
    p.dDelTime = BackUpDelTime;
    p.dRenamerejF = ui->AutodelActivechk->isChecked();
    p.dAlldelF = AlldelF;
    return p;
}

// What the thinning of the backups that thin would take now: the current one, or with
// "すべての設定を対象" every one, each by its own rule.
void TMenteForm::ThinPreviewBClick()
{
    QStringList summaries, lists;
    const QList<TDataRec> records = DataRecList.all();
    for (int i = 0; i < records.size(); ++i) {
        const TDataRec& r = records[i];
        // A record is skipped when it is not the current one outside all-backups mode, when it has
        // thinning off, or when it has no revision path.
        if ((!ui->AllDelchk->isChecked() && i != recindex) || !r.Thinning.Enabled ||
            r.RevisionPath.isEmpty())
            continue;
        const TThinPlan plan = PlanThinning(r.RevisionPath, r.Thinning);
        summaries << ThinPlanSummary(plan, r.RevisionPath);
        // Each plan's list starts with a "[name]" line, so the listed text can tell the backups
        // apart.
        lists << u"[" + r.BackUpName + u"]" << ThinPlanText(plan);
    }
    if (summaries.isEmpty()) {
        InfoBox(QStringLiteral("間引きを設定したﾊﾞｯｸｱｯﾌﾟがありません。"));
        return;
    }
    InfoBoxListed(summaries.join(u'\r'), lists.join(u'\n'));
}

void TMenteForm::allDelChanged()
{
    const bool one = !ui->AllDelchk->isChecked();
    ui->TagetDirBox->setEnabled(one);
    ui->FolderB->setEnabled(one);
    ui->TagetDirLabel->setEnabled(one);
}

void TMenteForm::GodeleteBClick()
{
    // An empty days box counts as 0 days, and the 0 is written back so that it is also what gets
    // saved.
    if (ui->DateBox->text().isEmpty()) ui->DateBox->setText(QStringLiteral("0"));
    if (!ParseKeepingDays(ui->DateBox->text(), BackUpDelTime)) {
        InfoBox(QStringLiteral("日付の指定が不正です。"));
        ui->DateBox->setFocus();
        return;
    }
    // With a trailing "/" the check looks at the folder itself, not at its parent.
    const QString folder = WithTrailingBackslash(ui->TagetDirBox->text());
    // Only absolute paths are accepted, so a relative entry is refused even if it would resolve.
    if (!folder.startsWith(u'/') || !CheckFolderOfPath(folder, false)) {
        InfoBox(QStringLiteral("ﾌｫﾙﾀﾞが存在しないか、指定が間違っています。"));
        ui->TagetDirBox->setFocus();
        return;
    }
    tagetdir = folder;
    // These are stored before asking because DeleteFolderParam reads them. After a No they remain
    // as entered and the dialog stays open.
    AlldelF = ui->AllDelchk->isChecked();
    if (!confirmDeletion()) return;
    // Saved only once the deletion is confirmed, so a refused request does not change the stored
    // days.
    saveSettings();
    MenteType = TMenteType::OldFolderDel;
    accept();
}

// The user sees which folders go, with their dates and sizes, before anything does, and is
// told when the folder belongs to no backup; answering No leaves the dialog open.
bool TMenteForm::confirmDeletion()
{
    const QList<TDataRec> records = DataRecList.all();
    const TCleanUpPlan plan = PlanCleanUp(DeleteFolderParam(), records);
    // No question is asked when nothing would go and the target is a backup's revision tree or
    // every backup. Zero folders under a foreign folder still asks, so the user learns it belongs
    // to no backup.
    if (plan.folders == 0 && (AlldelF || IsBackUpRevisionTree(tagetdir, records))) return true;
    const QString question = MaintenanceConfirmText(plan, tagetdir, AlldelF, records);
    // Without a folder list there is nothing to show beside the question, so a plain Yes/No is
    // used.
    if (plan.list.isEmpty()) return AskYesNo(question) == Answer::Yes;
    return AskYesNoListed(question, MaintenanceFolderList(plan)) == Answer::Yes;
}

void TMenteForm::OKBClick()
{
    saveSettings();
    accept();
}

void TMenteForm::saveSettings()
{
    mSettings.FDELDay = ui->DateBox->text();
    mSettings.RenameFolderDelRejF = ui->AutodelActivechk->isChecked();
    if (!WriteMenteSettings(mSettings)) InfoBox(QStringLiteral("Error:MT002"));
}

void TMenteForm::FolderBClick()
{
    // A failure in the chooser shows MT003 and leaves the folder box as it was.
    try {
        QString folder = ui->TagetDirBox->text();
        if (!TDirSelectForm::Choose(this, folder, recindex)) return;
        ui->TagetDirBox->setText(folder);
        ui->TagetDirBox->setModified(true);
    } catch (const std::exception&) {
        InfoBox(QStringLiteral("Error:MT003"));
    }
}

void TMenteForm::keyPressEvent(QKeyEvent* event)
{
    // F1 gives the same help as the Help button. Other keys go to QDialog, where Escape rejects.
    if (event->key() == Qt::Key_F1) {
        emit helpRequested(kHelpContext);
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace velv
