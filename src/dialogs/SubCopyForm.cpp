/*
 * A dialog for one numbered synchronised-copy pair (OpcopyNo) of record recindex; both must be set
 * before loadIcon and dataload. dataload fills the boxes from the record's fields for that pair,
 * which SubCopyFields supplies as member pointers. It then offers a hand-over marker from either
 * folder, which narrows the copy to one direction. The copy buttons check the folders and leave
 * direction, options and lists in Run, then accept. OK stores the boxes without starting a copy.
 * Cancel asks whether to delete any markers.
 */
#include "dialogs/SubCopyForm.h"

#include "dialogs/DirSelectForm.h"
#include "dialogs/FolderSelectForm.h"
#include "engine/FileOps.h"
#include "engine/FolderChoice.h"
#include "engine/FolderQuestions.h"
#include "engine/SyncMarker.h"
#include "gui/Help.h"
#include "gui/PathBox.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "ui_SubCopyForm.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <exception>
#include <utility>

namespace velv {

namespace {

// Used both by the Help button and by F1.
constexpr int kHelpContext = HelpContext::SyncCopyDialog;

// The yes/no radios come in pairs; only the one matching `value` is set checked.
void SetChoice(QRadioButton* yes, QRadioButton* no, bool value)
{
    (value ? yes : no)->setChecked(true);
}

} // namespace

TSubCopyForm::TSubCopyForm(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TSubCopyForm>())
{
    ui->setupUi(this);
    for (QLineEdit* box : {ui->pathBox1, ui->PathBox2})
        SetPathLimit(box);
    connectControls();
}

TSubCopyForm::~TSubCopyForm() = default;

void TSubCopyForm::connectControls()
{
    auto& u = *ui;
    // All three buttons share one handler; the Copy value sets the direction and whether the run
    // is one-way.
    connect(u.SycCopyB, &QPushButton::clicked, this, [this] { copyButtonClick(Copy::Both); });
    connect(u.DownCopyB, &QPushButton::clicked, this, [this] { copyButtonClick(Copy::Down); });
    connect(u.UpCopyB, &QPushButton::clicked, this, [this] { copyButtonClick(Copy::Up); });
    connect(u.OKB, &QPushButton::clicked, this, &TSubCopyForm::OKBClick);
    connect(u.CancelB, &QPushButton::clicked, this, &TSubCopyForm::reject);
    connect(u.HelpB, &QPushButton::clicked, this, [this] { emit helpRequested(kHelpContext); });
    connect(u.OpenExplorerB, &QToolButton::clicked, this, &TSubCopyForm::openExplorer);
    // Run.sSubFolderCopyF is updated at once, because applyEnabling reads Run, not the checkbox.
    connect(u.CopySubFolderChk, &QCheckBox::clicked, this, [this](bool on) {
        Run.sSubFolderCopyF = on;
        applyEnabling();
    });
    // The enabling of several panels depends on whether these boxes are empty, so every edit
    // re-applies it.
    for (QLineEdit* box :
         {u.BackUpExtBox, u.rejFolderBox, u.allrejfolderBox, u.pathBox1, u.PathBox2})
        connect(box, &QLineEdit::textChanged, this, &TSubCopyForm::applyEnabling);
    // `true` copies the backup's extension rule; the other two buttons name the list box to fill
    // from the backup's folder lists.
    connect(u.copyextB, &QPushButton::clicked, this, [this] { copyTargetRules(true, nullptr); });
    connect(u.copyRejPathB, &QPushButton::clicked, this,
            [this] { copyTargetRules(false, ui->rejFolderBox); });
    connect(u.copyallRejPathB, &QPushButton::clicked, this,
            [this] { copyTargetRules(false, ui->allrejfolderBox); });
    // Each folder button passes its own code, which chooseFolder shows if the chooser throws.
    const auto errorCode = [](const char16_t* code) { return QString::fromUtf16(code); };
    connect(u.FolderB1, &QPushButton::clicked, this,
            [this, errorCode] { chooseFolder(ui->pathBox1, errorCode(u"Error:ZC004")); });
    connect(u.FolderB2, &QPushButton::clicked, this,
            [this, errorCode] { chooseFolder(ui->PathBox2, errorCode(u"Error:ZC003")); });
    // The two buttons of each pair differ in fromSecond; the all-reject pair also passes
    // freeSelect.
    connect(u.rejfolderB, &QPushButton::clicked, this,
            [this] { chooseSubFolders(ui->rejFolderBox, false, false); });
    connect(u.rejfolderB2, &QPushButton::clicked, this,
            [this] { chooseSubFolders(ui->rejFolderBox, true, false); });
    connect(u.allrejfolderB, &QPushButton::clicked, this,
            [this] { chooseSubFolders(ui->allrejfolderBox, false, true); });
    connect(u.allrejfolderB2, &QPushButton::clicked, this,
            [this] { chooseSubFolders(ui->allrejfolderBox, true, true); });
}

void TSubCopyForm::loadIcon(const std::function<QIcon(const QString&)>& image)
{
    ui->OpenExplorerB->setIcon(image(QStringLiteral("explorer")));
    ui->DownCopyB->setIcon(image(QStringLiteral("down")));
    ui->UpCopyB->setIcon(image(QStringLiteral("up")));
    // The sync button's icon depends on OpcopyNo, so the pair number must be set before this is
    // called.
    ui->SycCopyB->setIcon(image(u"syccopy" + QString::number(OpcopyNo)));
}

// ---- load -----------------------------------------------------------------------------

void TSubCopyForm::dataload()
{
    try {
        // f holds member pointers for pair OpcopyNo, so r.*f.path1 reads that pair's first folder
        // out of the record copy.
        const TDataRec r = GetDataRec(recindex);
        const TSubCopyFields& f = SubCopyFields(OpcopyNo);
        auto& u = *ui;
        Run.recindex = recindex;
        Run.OpcopyNo = OpcopyNo;
        // A pair with no first folder starts from the record's TagetDir.
        u.pathBox1->setText((r.*f.path1).isEmpty() ? r.TagetDir : r.*f.path1);
        u.PathBox2->setText(r.*f.path2);
        u.BackUpExtBox->setText(r.*f.ext);
        u.rejFolderBox->setText(r.*f.rejPath);
        u.allrejfolderBox->setText(r.*f.allRejPath);
        SetChoice(u.taisyoChk1, u.jyogaichk1, r.*f.extTaisyo);
        SetChoice(u.taisyoChk2, u.jyogaichk2, r.*f.folderTaisyo);
        u.SubCopyUpdateListChk->setChecked(r.*f.updateList);
        // Set before the checkbox and before applyEnabling, which reads Run rather than the
        // checkbox.
        Run.sSubFolderCopyF = r.*f.subFolders;
        setWindowTitle(u"同期コピー:[ " + r.*f.name + u" ]");
        u.CopySubFolderChk->setChecked(Run.sSubFolderCopyF);

        // A marker in folder 1 is offered first; folder 2 is looked at only without one.
        if (!offerMarker(u.pathBox1->text(), true)) offerMarker(u.PathBox2->text(), false);

        const QString digit = QString::number(OpcopyNo);
        u.FolderGroup->setTitle(u"同期ｺﾋﾟｰ" + digit + u"の対象ﾌｫﾙﾀﾞ");
        u.LimitGroup->setTitle(u"同期ｺﾋﾟｰ" + digit + u"の限定");
        // The textChanged calls during setText saw a half-filled form; this pass sees every box
        // and flag set.
        applyEnabling();
    } catch (const std::exception&) {
        InfoBox(QStringLiteral("Error:ZC001"));
    }
}

// Answers whether `folder` holds a marker. One the user accepts leaves only the copy away
// from that folder. A damaged one tells no options: the boxes keep their safe defaults
// (nothing deleted, a newer file kept).
bool TSubCopyForm::offerMarker(const QString& folder, bool first)
{
    // An empty box cannot hold a marker.
    if (folder.isEmpty()) return false;
    const TSynchroMarker m = ReadSynchroData(WithTrailingBackslash(folder), nullptr);
    // A folder with neither a readable nor a damaged marker counts as having none.
    if (!m.present && !m.unreadable) return false;
    // Run's one-way options come from the marker before the question, so they are set even when
    // the user cancels.
    Run.OnewayCopyF = true;
    Run.DelFileF = m.deleteF;
    Run.DontNewWriteF = m.present ? m.keepNewerF : true;
    const QString other = WithTrailingBackslash((first ? ui->PathBox2 : ui->pathBox1)->text());
    const QString question = folder + u" に引継ぎ情報があります。\r" +
                             WithTrailingBackslash(folder) + u" → " + other +
                             u" に上書きｺﾋﾟｰします。\r[ｷｬﾝｾﾙ]で無視します。";
    // Cancel still answers true, so folder 2 is not examined, and the checkboxes and buttons stay
    // as they were.
    if (AskOkCancel(question, BeepKind::Asterisk) != Answer::Ok) return true;
    // The checkboxes take the marker's options. The button copying toward the marker folder and
    // two-way copy are disabled, leaving only the copy away from it. Up copies folder 2 into
    // folder 1.
    ui->FileDelChk->setChecked(Run.DelFileF);
    ui->DontNewWritechk->setChecked(Run.DontNewWriteF);
    (first ? ui->UpCopyB : ui->DownCopyB)->setEnabled(false);
    ui->SycCopyB->setEnabled(false);
    ui->battonCopyChk->setEnabled(false);
    return true;
}

void TSubCopyForm::applyEnabling()
{
    auto& u = *ui;
    // Both reject lists and their buttons are usable only when sub-folders are copied.
    const bool S = Run.sSubFolderCopyF;
    for (QWidget* w : std::initializer_list<QWidget*>{
             u.rejFolderLabel, u.rejFolderBox, u.rejfolderB, u.rejfolderB2, u.allrejFolderLabel,
             u.allrejfolderBox, u.allrejfolderB, u.allrejfolderB2})
        w->setEnabled(S);
    // The include/exclude choice for extensions matters only once an extension is entered; the
    // folder choice also needs sub-folders on and a reject list.
    u.extRadioPanel->setEnabled(!u.BackUpExtBox->text().isEmpty());
    u.folderRadioPanel->setEnabled(S && !u.rejFolderBox->text().isEmpty());
    // Updating the list needs both folders named.
    u.SubCopyUpdateListChk->setEnabled(!u.pathBox1->text().isEmpty() &&
                                       !u.PathBox2->text().isEmpty());
}

// ---- copy buttons ---------------------------------------------------------------------

void TSubCopyForm::copyButtonClick(Copy kind)
{
    QString folder1, folder2;
    // checkFolders may create folder 1 and rewrites both boxes with the trailing separator.
    if (!checkFolders(folder1, folder2)) return;
    // Two-way copy clears all three one-way flags whatever the checkboxes say; for example,
    // Copy::Both gives DelFileF false even with FileDelChk checked.
    const bool oneWay = kind != Copy::Both;
    Run.OnewayCopyF = oneWay;
    Run.DelFileF = oneWay && ui->FileDelChk->isChecked();
    Run.DontNewWriteF = oneWay && ui->DontNewWritechk->isChecked();
    Run.BattoncopyF = oneWay && ui->battonCopyChk->isChecked();
    // Up swaps source and destination: with folder1 "/a/" and folder2 "/b/", Up gives path1 "/b/"
    // and path2 "/a/".
    Run.path1 = kind == Copy::Up ? folder2 : folder1;
    Run.path2 = kind == Copy::Up ? folder1 : folder2;
    // Only one-way copies ask. No leaves the dialog open with Run's direction and flags already
    // written.
    if (oneWay && AskYesNo(OverwriteConfirmText(Run.path1, Run.path2, Run.DelFileF)) != Answer::Yes)
        return;
    // Lists are read into Run before the optional save and the accept, which ends the dialog with
    // Run ready.
    readLists();
    if (ui->NextSavechk->isChecked()) save();
    accept();
}

// Folder 1 is created on request and must take a file; folder 2 need not exist yet.
bool TSubCopyForm::checkFolders(QString& folder1, QString& folder2)
{
    folder1 = WithTrailingBackslash(ui->pathBox1->text());
    const auto refuse = [](QLineEdit* box, const QString& message) {
        if (!message.isEmpty()) InfoBox(message);
        box->setFocus();
        return false;
    };
    // Neither a relative path nor an empty mount folder may be offered for creation.
    if (!folder1.startsWith(u'/'))
        return refuse(ui->pathBox1, QStringLiteral("ﾌｫﾙﾀﾞが存在しないか、指定が間違っています。"));
    // An empty message only moves focus, with no box of its own.
    if (!CheckDriveReady(folder1, true)) return refuse(ui->pathBox1, {});
    // A missing folder 1 is offered for creation. Refusing or failing keeps the dialog open on
    // that box.
    if (!CheckFolderOfPath(folder1, false)) {
        QString created;
        if (!EnsureFolderInteractive(folder1, created)) return refuse(ui->pathBox1, {});
    }
    ui->pathBox1->setText(folder1);
    folder2 = WithTrailingBackslash(ui->PathBox2->text());
    // SyncPairProblem judges folder 2 against folder 1; any text it returns is shown and blocks
    // the copy.
    const QString problem = SyncPairProblem(folder1, folder2);
    if (!problem.isEmpty()) return refuse(ui->PathBox2, problem);
    ui->PathBox2->setText(folder2);
    return true;
}

void TSubCopyForm::readLists()
{
    // Extensions are lowercased and the lists cleaned the same way save stores them, so a run and
    // the stored record agree.
    Run.BackUpext = ui->BackUpExtBox->text().toLower();
    Run.rejpath = CleanFolderList(ui->rejFolderBox->text());
    Run.allrejpath = CleanFolderList(ui->allrejfolderBox->text());
    Run.sExttaisyoF = ui->taisyoChk1->isChecked();
    Run.sFolderTaisyoF = ui->taisyoChk2->isChecked();
    Run.sUpdateListF = ui->SubCopyUpdateListChk->isChecked();
}

// The one-way options are chosen anew for each run and never stored.
void TSubCopyForm::save()
{
    try {
        // The record is changed in place through DataRecList.update, using the same member
        // pointers as dataload.
        const TSubCopyFields& f = SubCopyFields(OpcopyNo);
        DataRecList.update(recindex, [&](TDataRec& r) {
            // The paths are normalised here too, since OK can save without checkFolders having
            // run.
            r.*f.path1 = WithTrailingBackslash(ui->pathBox1->text());
            r.*f.path2 = WithTrailingBackslash(ui->PathBox2->text());
            r.*f.ext = ui->BackUpExtBox->text().toLower();
            // Taken from Run, which the checkbox and copyTargetRules keep in step.
            r.*f.subFolders = Run.sSubFolderCopyF;
            r.*f.rejPath = CleanFolderList(ui->rejFolderBox->text());
            r.*f.allRejPath = CleanFolderList(ui->allrejfolderBox->text());
            r.*f.updateList = ui->SubCopyUpdateListChk->isChecked();
            r.*f.extTaisyo = ui->taisyoChk1->isChecked();
            r.*f.folderTaisyo = ui->taisyoChk2->isChecked();
        });
    } catch (const std::exception&) {
        // A failed save returns before recordSaved, so listeners hear only of saves that
        // succeeded.
        InfoBox(QStringLiteral("Error:ZC002"));
        return;
    }
    emit recordSaved();
}

// ---- closing --------------------------------------------------------------------------

void TSubCopyForm::OKBClick()
{
    if (ui->NextSavechk->isChecked()) save();
    // Run is left with no source folder, since OK starts no copy.
    Run.path1.clear();
    // Closes like Cancel, but leaves the markers where they are.
    QDialog::reject();
}

// A marker is the hand-over another computer left: a user who only looked must not lose
// it by closing, so it goes only on a Yes.
void TSubCopyForm::reject()
{
    // Folders whose box is not empty and which hold a kSynchroDataName file.
    QStringList holders;
    for (const QLineEdit* box : {ui->pathBox1, ui->PathBox2}) {
        const QString folder = WithTrailingBackslash(box->text());
        if (!box->text().isEmpty() && QFileInfo::exists(folder + kSynchroDataName))
            holders.append(folder);
    }
    if (!holders.isEmpty() &&
        AskYesNoSafe(u"引継ぎ情報を破棄しますか？\r" + holders.join(u'\r') +
                     u"\r\r[いいえ]で引継ぎ情報を残したまま閉じます。") == Answer::Yes)
        DeleteSynchroMarkers(ui->pathBox1->text(), ui->PathBox2->text());
    // Closes whether or not the markers were deleted.
    QDialog::reject();
}

void TSubCopyForm::keyPressEvent(QKeyEvent* event)
{
    // F1 asks for this dialog's help and is not passed on to the dialog.
    if (event->key() == Qt::Key_F1) {
        emit helpRequested(kHelpContext);
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- the backup's own rules, the folder buttons, the file manager ---------------------

void TSubCopyForm::copyTargetRules(bool extensions, QLineEdit* listBox)
{
    // Copies the backup's own rules from the record into the boxes; `extensions` selects the
    // extension rule, otherwise listBox picks which folder list.
    const TDataRec r = GetDataRec(recindex);
    if (extensions) {
        ui->BackUpExtBox->setText(r.CopyExt);
        SetChoice(ui->taisyoChk1, ui->jyogaichk1, r.ExttaisyoF);
        return;
    }
    // A folder list also brings the backup's include/exclude choice and its sub-folder flag.
    listBox->setText(listBox == ui->rejFolderBox ? r.RejectPath : r.AllRejectPath);
    SetChoice(ui->taisyoChk2, ui->jyogaichk2, r.FoldertaisyoF);
    ui->CopySubFolderChk->setChecked(r.SubFoldercopyF);
    // setChecked does not emit clicked, so Run is updated here by hand.
    Run.sSubFolderCopyF = r.SubFoldercopyF;
    applyEnabling();
}

void TSubCopyForm::openExplorer()
{
    const QString text = ui->pathBox1->text();
    // Opens the folder part of folder 1's box, up to its last '/': "/a/b/c" opens "/a/b/".
    ShowFolder(text.left(text.lastIndexOf(u'/') + 1));
}

void TSubCopyForm::chooseFolder(QLineEdit* box, const QString& errorCode)
{
    try {
        QString folder = box->text();
        // Choose edits `folder` in place and answers false when the user cancels.
        if (!TDirSelectForm::Choose(this, folder, recindex)) return;
        box->setText(folder);
        // setText clears the modified flag, so it is set again to mark the box as edited.
        box->setModified(true);
    } catch (const std::exception&) {
        InfoBox(errorCode);
    }
}

// The second button of a pair offers folder 2's sub-folders first.
void TSubCopyForm::chooseSubFolders(QLineEdit* box, bool fromSecond, bool freeSelect)
{
    try {
        QString base1 = WithTrailingBackslash(ui->pathBox1->text());
        QString base2 = WithTrailingBackslash(ui->PathBox2->text());
        // The second button of each pair offers folder 2 as the first base.
        if (fromSecond) std::swap(base1, base2);
        QString list = box->text();
        // The list is edited in place and written back only when the chooser is confirmed.
        if (TFolderSelectForm::Choose(this, list, base1, base2, freeSelect, recindex))
            box->setText(list);
    } catch (const std::exception&) {
        InfoBox(QStringLiteral("Error:ZC005"));
    }
}

} // namespace velv
