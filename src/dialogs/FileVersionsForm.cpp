#include "dialogs/FileVersionsForm.h"

#include "platform/MessageBox.h"
#include "settings/FileListModel.h"
#include "ui_FileVersionsForm.h"

namespace velv {

namespace {

// "2024_05_01_2" as "2024/05/01 (2)".
QString RevisionCaption(const QString& revision)
{
    QString caption = revision.left(10).replace(u'_', u'/');
    if (revision.size() > 11) caption += u" (" + revision.mid(11) + u')';
    return caption;
}

} // namespace

TFileVersionsForm::TFileVersionsForm(const TDataRec& rec, const QString& file, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFileVersionsForm>()), mRec(rec),
      mVersions(ListFileVersions(file, rec))
{
    ui->setupUi(this);
    ui->FileLabel->setText(file);
    for (const TFileVersion& v : std::as_const(mVersions)) {
        auto* row = new QTreeWidgetItem(ui->VersionList);
        row->setText(0, RevisionCaption(v.revision));
        row->setText(1, FormatEntryTime(v.time));
        row->setText(2, FormatEntrySize(v.size));
        row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        row->setToolTip(0, v.path);
    }
    for (int column = 0; column < 2; ++column)
        ui->VersionList->resizeColumnToContents(column);
    if (mVersions.isEmpty()) {
        ui->NoteLabel->setText(QStringLiteral("保存された版はありません。"));
        ui->RestoreB->setEnabled(false);
    } else {
        ui->VersionList->setCurrentItem(ui->VersionList->topLevelItem(0));
    }
    connect(ui->RestoreB, &QPushButton::clicked, this, &TFileVersionsForm::RestoreBClick);
    connect(ui->VersionList, &QTreeWidget::itemDoubleClicked, this,
            &TFileVersionsForm::RestoreBClick);
    connect(ui->CloseB, &QPushButton::clicked, this, &QDialog::reject);
}

TFileVersionsForm::~TFileVersionsForm() = default;

void TFileVersionsForm::RestoreBClick()
{
    const int index = ui->VersionList->indexOfTopLevelItem(ui->VersionList->currentItem());
    if (index < 0 || index >= mVersions.size()) return;
    const TFileVersion& version = mVersions.at(index);
    const QString question = RevisionCaption(version.revision) +
                             u" の版を復元します。既存のﾌｧｲﾙは上書きされます。\rよろしいですか?";
    if (AskYesNo(question, false) != Answer::Yes) return;
    const RestoreOutcome outcome = RestoreFiles({version.path}, mRec);
    if (outcome.restored.isEmpty()) {
        InfoBox(QStringLiteral("ﾌｧｲﾙの復元に失敗しました。\r"
                               "ﾌｧｲﾙが使用中か、ﾃﾞｨｽｸの空きが足りない可能性があります。"));
        return;
    }
    mRestored = outcome.restored.first();
    accept();
}

} // namespace velv
