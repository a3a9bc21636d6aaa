/*
 * Lists every saved copy of one file that ListFileVersions finds for a backup record, one row per
 * copy in mVersions order, so a row's index is also its version's index. The user can set or clear
 * the keep mark of a copy's revision folder through MarkRevisionKept, or restore the chosen copy
 * to its place or into a folder picked through PlanElsewhere. finish keeps the outcome and closes
 * the dialog as accepted only when at least one file was written back.
 */
#include "dialogs/FileVersionsForm.h"

#include "dialogs/RestoreQuestions.h"
#include "engine/Thinning.h"
#include "gui/Help.h"
#include "gui/PlainText.h"
#include "platform/MessageBox.h"
#include "settings/FileListModel.h"
#include "ui_FileVersionsForm.h"

namespace velv {

namespace {

// "2024_05_01_2" as "2024/05/01 (2)".
QString RevisionCaption(const QString& revision)
{
    // Only the first ten characters form the date and the number starts at index 11, so a name of
    // ten or eleven characters gets no bracketed number.
    QString caption = revision.left(10).replace(u'_', u'/');
    if (revision.size() > 11) caption += u" (" + revision.mid(11) + u')';
    return caption;
}

QString VersionCaption(const TFileVersion& version)
{
    // A mirror copy gets a fixed caption with no date; a kept revision copy gets a marker appended
    // to its date caption.
    if (version.mirror) return QStringLiteral("ﾐﾗｰ");
    return RevisionCaption(version.revision) + (version.kept ? u" [保護]" : u"");
}

// The revision folder holding a version's copy, with its trailing "/".
QString RevisionFolderOf(const TFileVersion& version)
{
    return version.path.left(version.path.lastIndexOf(u'/') + 1);
}

} // namespace

TFileVersionsForm::TFileVersionsForm(const TDataRec& rec, const QString& file, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFileVersionsForm>()), mRec(rec),
      mVersions(ListFileVersions(file, rec))
{
    ui->setupUi(this);
    ShowPlainText(ui->FileLabel);
    ui->FileLabel->setText(file);
    for (const TFileVersion& v : std::as_const(mVersions)) {
        auto* row = new QTreeWidgetItem(ui->VersionList);
        row->setText(0, VersionCaption(v));
        row->setText(1, FormatEntryTime(v.time));
        row->setText(2, FormatEntrySize(v.size));
        row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        row->setToolTip(0, PlainToolTip(v.path));
    }
    for (int column = 0; column < 2; ++column)
        ui->VersionList->resizeColumnToContents(column);
    // With no versions nothing can be restored, so both restore buttons stay off; otherwise the
    // first row is made current, so there is a choice from the start.
    if (mVersions.isEmpty()) {
        ui->NoteLabel->setText(QStringLiteral("保存された版はありません。"));
        ui->RestoreB->setEnabled(false);
        ui->RestoreElsewhereB->setEnabled(false);
    } else {
        ui->VersionList->setCurrentItem(ui->VersionList->topLevelItem(0));
    }
    connect(ui->VersionList, &QTreeWidget::currentItemChanged, this,
            &TFileVersionsForm::ShowKeepState);
    connect(ui->KeepB, &QPushButton::clicked, this, &TFileVersionsForm::KeepBClick);
    // Called directly because the first row was made current before currentItemChanged was
    // connected.
    ShowKeepState();
    connect(ui->RestoreB, &QPushButton::clicked, this, &TFileVersionsForm::RestoreBClick);
    connect(ui->RestoreElsewhereB, &QPushButton::clicked, this,
            &TFileVersionsForm::RestoreElsewhereBClick);
    connect(ui->VersionList, &QTreeWidget::itemDoubleClicked, this,
            &TFileVersionsForm::RestoreBClick);
    connect(ui->CloseB, &QPushButton::clicked, this, &QDialog::reject);
    AddHelpKey(this, HelpContext::FileVersions);
}

TFileVersionsForm::~TFileVersionsForm() = default;

// Returns a pointer into mVersions, valid until that list changes, or null when no row is current
// or the row has no matching version.
const TFileVersion* TFileVersionsForm::chosen() const
{
    const int index = ui->VersionList->indexOfTopLevelItem(ui->VersionList->currentItem());
    return index < 0 || index >= mVersions.size() ? nullptr : &mVersions.at(index);
}

void TFileVersionsForm::ShowKeepState()
{
    const TFileVersion* version = chosen();
    // A renamed revision folder is kept by its name: no mark can take that back.
    QDate day;
    int seq = 0;
    // Only a revision copy whose name, with the prefix added, is accepted by RevisionNameDay can
    // take the mark; the parsed day and sequence are not used further.
    const bool markable =
        version && !version->mirror && RevisionNameDay(u"BackUp " + version->revision, day, seq);
    ui->KeepB->setEnabled(markable);
    ui->KeepB->setChecked(version && version->kept);
}

void TFileVersionsForm::KeepBClick()
{
    const int index = ui->VersionList->indexOfTopLevelItem(ui->VersionList->currentItem());
    if (index < 0 || index >= mVersions.size()) return;
    TFileVersion& version = mVersions[index];
    const bool kept = ui->KeepB->isChecked();
    const QString folder = RevisionFolderOf(version);
    // A nonzero result means the mark was not written; ShowKeepState then sets the button back to
    // the version's stored mark.
    if (MarkRevisionKept(mRec.RevisionPath, folder, kept) != 0) {
        InfoBox(folder + u" の保護を変更できませんでした。");
        ShowKeepState();
        return;
    }
    // Every version in the same revision folder shares its mark.
    for (qsizetype k = 0; k < mVersions.size(); ++k) {
        if (mVersions[k].mirror || RevisionFolderOf(mVersions[k]) != folder) continue;
        mVersions[k].kept = kept;
        // Each affected row's caption is rebuilt, so the keep marker appears or goes on every copy
        // from that folder.
        ui->VersionList->topLevelItem(int(k))->setText(0, VersionCaption(mVersions[k]));
    }
}

void TFileVersionsForm::RestoreBClick()
{
    const TFileVersion* version = chosen();
    if (!version) return;
    const QList<RestoreItem> plan = RestorePlan({version->path}, mRec);
    if (plan.isEmpty()) return;
    const QString what = VersionCaption(*version) + u" の版の " + RestoreNames({version->path});
    // The question names the folder of the first planned destination, cut after its last slash.
    const QString folder =
        plan.first().destination.left(plan.first().destination.lastIndexOf(u'/') + 1);
    if (AskYesNoSafe(RestoreQuestion(what, folder), false) != Answer::Yes) return;
    finish(RestoreItems(plan));
}

void TFileVersionsForm::RestoreElsewhereBClick()
{
    const TFileVersion* version = chosen();
    if (!version) return;
    // An empty plan restores nothing and leaves the dialog open.
    const QList<RestoreItem> plan = PlanElsewhere(this, {version->path}, mRec);
    if (!plan.isEmpty()) finish(RestoreItems(plan));
}

void TFileVersionsForm::finish(const RestoreOutcome& outcome)
{
    mOutcome = outcome;
    InfoBox(RestoreDoneText(outcome));
    // The result is reported in every case, but the dialog closes only when something was
    // restored; restored() then gives the first restored file.
    if (outcome.restored.isEmpty()) return;
    mRestored = outcome.restored.first();
    accept();
}

} // namespace velv
