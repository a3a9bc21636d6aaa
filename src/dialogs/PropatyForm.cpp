#include "dialogs/PropatyForm.h"

#include "dialogs/DrivePanel.h"
#include "dialogs/PreviewForm.h"
#include "engine/DriveRuns.h"
#include "engine/FileOps.h"
#include "engine/FolderChoice.h"
#include "engine/FolderQuestions.h"
#include "engine/Maintenance.h"
#include "engine/PlanJob.h"
#include "gui/Help.h"
#include "gui/ImageList.h"
#include "gui/PathBox.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "settings/BackUpDrives.h"
#include "settings/BackUpOutcome.h"
#include "settings/ExtPresets.h"
#include "settings/FolderPlaces.h"
#include "settings/SystemSettings.h"
#include "ui_PropatyForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>
#include <array>
#include <exception>
#include <utility>

namespace velv {

namespace {

const QString kCaptionSuffix = QStringLiteral(" のプロパティ");
const QString kMovedFolderQuestion = QStringLiteral(
    "このﾌｫﾙﾀﾞは前回のﾊﾞｯｸｱｯﾌﾟの時とは別のﾄﾞﾗｲﾌﾞにあります。\r"
    "ﾌｫﾙﾀﾞをこのﾄﾞﾗｲﾌﾞに移した場合は「はい」を、ﾄﾞﾗｲﾌﾞやﾈｯﾄﾜｰｸが接続されていない場合は"
    "「いいえ」を選んでください。\r\rこのﾄﾞﾗｲﾌﾞのﾌｫﾙﾀﾞを使いますか？");
const QString kRotationAnswer = QStringLiteral("この backup のﾛｰﾃｰｼｮﾝﾃﾞｨｽｸとして追加");
const QString kInvalidValue = QStringLiteral("不正な値です。");

// A folder typed without its full path ("work", "~/work") would be resolved against
// whatever folder the program happens to run in; such paths are refused.
bool IsFullOrEmpty(const QString& path)
{
    return path.isEmpty() || path.startsWith(u'/');
}

// The root of a "drive": the file-system root or a medium's mount folder. A mirror there
// would delete everything on it that is not in the target folder.
bool IsDriveRoot(const QString& path)
{
    return path.isEmpty() || DriveFolderOf(path) == path;
}

// Names separated by "|", without empty names at either end or in between.
// The binding table's shape of the one list-cleaning rule.
QString CleanList(const QString& text)
{
    return CleanFolderList(text);
}

QString Lower(const QString& text)
{
    return text.toLower();
}

QString StorePath(const QString& text)
{
    return WithTrailingBackslash(text);
}

} // namespace

TpropatyForm::TpropatyForm(int recIndex, const TpropatySettings& settings, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TpropatyForm>()), mSettings(settings)
{
    ui->setupUi(this);
    for (QLineEdit* box : {ui->TagetDirBox, ui->RevisionPathBox, ui->MirrorPathBox, ui->pathBox1_1,
                           ui->PathBox1_2, ui->PathBox2_1, ui->PathBox2_2})
        SetPathLimit(box);
    setIcons();
    for (const TExtPreset& preset : ExtPresets())
        ui->DefaultExtListBox->addItem(preset.item);
    ui->DefaultExtListBox->setCurrentIndex(-1);
    ui->DefaultExtListBox->installEventFilter(this);
    buildBindings();
    buildRules();
    connectButtons();
    connectRules();
    connectCopyButtons();
    connectExplorerButtons();
    // After the pages of the form, so that their indexes stay those of Page.
    mDrivePanel = new TDrivePanel(this);
    ui->pagecontrol1->addTab(mDrivePanel, QStringLiteral("USBﾃﾞｨｽｸ"));
    load(recIndex);
    ui->pagecontrol1->setCurrentIndex(TopPage);
}

TpropatyForm::~TpropatyForm() = default;

void TpropatyForm::buildBindings()
{
    auto& u = *ui;
    mChecks = {
        {u.CopySubFolderChk, &TDataRec::SubFoldercopyF},
        {u.RevCopyChk, &TDataRec::RevisionCopyF},
        {u.UpdateListChk, &TDataRec::UpdateListF},
        {u.AutodelChk, &TDataRec::AutodelF},
        {u.AddcopyUpdateChk, &TDataRec::AddcopyUpdateF},
        {u.AllSycChk_r, &TDataRec::AllSycF_r},
        {u.BackUpSycChk_r, &TDataRec::BackUpSycF_r},
        {u.OpenSycChk_r, &TDataRec::OpenSycF_r},
        {u.CloseSycChk_r, &TDataRec::CloseSycF_r},
        {u.TaskSycChk_r, &TDataRec::TaskSycF_r},
        {u.MirrorCopyChk, &TDataRec::MirroringF},
        {u.AllSycchk_m, &TDataRec::AllSycF_m},
        {u.BackUpSycchk_m, &TDataRec::BackUpSycF_m},
        {u.OpenSycchk_m, &TDataRec::OpenSycF_m},
        {u.CloseSycchk_m, &TDataRec::CloseSycF_m},
        {u.TaskSycchk_m, &TDataRec::TaskSycF_m},
        {u.SubCopyChk1, &TDataRec::subcopy1F},
        {u.SubCopy1UpdateListChk, &TDataRec::Subcopy1UpdateListF},
        {u.CopySubFolderChk1, &TDataRec::SubFoldercopyop1},
        {u.AllSycChk_C1, &TDataRec::AllSycF_C1},
        {u.BackUpSycChk_C1, &TDataRec::BackUpSycF_C1},
        {u.OpenSycChk_C1, &TDataRec::OpenSycF_C1},
        {u.CloseSycChk_C1, &TDataRec::CloseSycF_C1},
        {u.TaskSycChk_C1, &TDataRec::TaskSycF_C1},
        {u.SubCopyChk2, &TDataRec::subcopy2F},
        {u.SubCopy2UpdateListChk, &TDataRec::Subcopy2UpdateListF},
        {u.CopySubFolderChk2, &TDataRec::SubFoldercopyop2},
        {u.AllSycChk_C2, &TDataRec::AllSycF_C2},
        {u.BackUpSycChk_C2, &TDataRec::BackUpSycF_C2},
        {u.OpenSycChk_C2, &TDataRec::OpenSycF_C2},
        {u.CloseSycChk_C2, &TDataRec::CloseSycF_C2},
        {u.TaskSycChk_C2, &TDataRec::TaskSycF_C2},
    };
    mRadios = {
        {u.taisyoChk_r, u.jyogaichk_r, &TDataRec::ExttaisyoF},
        {u.taisyoChk2, u.jyogaichk2, &TDataRec::FoldertaisyoF},
        {u.mirrorCopyGrpItem1, u.mirrorCopyGrpItem0, &TDataRec::MirrorDelF},
        {u.taisyoChk1_1, u.jyogaiChk1_1, &TDataRec::subcopy1ExttaisyoF},
        {u.taisyoChk1_2, u.jyogaiChk1_2, &TDataRec::subcopy1FoldertaisyoF},
        {u.taisyoChk2_1, u.jyogaiChk2_1, &TDataRec::subcopy2ExttaisyoF},
        {u.taisyoChk2_2, u.jyogaiChk2_2, &TDataRec::subcopy2FoldertaisyoF},
    };
    // The target, revision and mirror folders are read by the commit's checks instead.
    mTexts = {
        {u.BackUpExtBox_r, &TDataRec::CopyExt, Lower},
        {u.rejFolderBox, &TDataRec::RejectPath, CleanList},
        {u.allrejFolderBox, &TDataRec::AllRejectPath, CleanList},
        {u.SycCopy1NameBox, &TDataRec::SycCopy1Name},
        {u.pathBox1_1, &TDataRec::SubcopyPath1_1, StorePath},
        {u.PathBox1_2, &TDataRec::SubcopyPath1_2, StorePath},
        {u.BackUpExtBox1, &TDataRec::SubCopyExt1, Lower},
        {u.rejFolderBox1, &TDataRec::SubcopyRejPath1, CleanList},
        {u.allrejfolderBox1, &TDataRec::allSubcopyRejPath1, CleanList},
        {u.SycCopy2NameBox, &TDataRec::SycCopy2Name},
        {u.PathBox2_1, &TDataRec::SubcopyPath2_1, StorePath},
        {u.PathBox2_2, &TDataRec::SubcopyPath2_2, StorePath},
        {u.BackUpExtBox2, &TDataRec::SubCopyExt2, Lower},
        {u.rejFolderBox2, &TDataRec::SubcopyRejPath2, CleanList},
        {u.allrejfolderBox2, &TDataRec::allSubcopyRejPath2, CleanList},
    };
    mLinkage = {
        {u.RevCopyChk, u.RevCopyChk2},
        {u.UpdateListChk, u.UpdateListChk2},
        {u.AllSycChk_r, u.AllSycChk_r2},
        {u.BackUpSycChk_r, u.BackUpSycChk_r2},
        {u.OpenSycChk_r, u.OpenSycChk_r2},
        {u.CloseSycChk_r, u.CloseSycChk_r2},
        {u.TaskSycChk_r, u.TaskSycChk_r2},
        {u.MirrorCopyChk, u.MirrorCopyChk2},
        {u.AddcopyUpdateChk, u.AddcopyUpdateChk2},
        {u.AllSycchk_m, u.AllSycChk_m2},
        {u.BackUpSycchk_m, u.BackUpSycChk_m2},
        {u.OpenSycchk_m, u.OpenSycChk_m2},
        {u.CloseSycchk_m, u.CloseSycChk_m2},
        {u.TaskSycchk_m, u.TaskSycChk_m2},
        {u.SubCopyChk1, u.SubCopyChk12},
        {u.SubCopy1UpdateListChk, u.SubCopy1UpdateListChk2},
        {u.AllSycChk_C1, u.AllSycChk_C12},
        {u.BackUpSycChk_C1, u.BackUpSycChk_c12},
        {u.OpenSycChk_C1, u.OpenSycChk_c12},
        {u.CloseSycChk_C1, u.CloseSycChk_c12},
        {u.TaskSycChk_C1, u.TaskSycChk_c12},
        {u.SubCopyChk2, u.SubCopyChk22},
        {u.SubCopy2UpdateListChk, u.SubCopy2UpdateListChk2},
        {u.AllSycChk_C2, u.AllSycChk_C22},
        {u.BackUpSycChk_C2, u.BackUpSycChk_c22},
        {u.OpenSycChk_C2, u.OpenSycChk_c22},
        {u.CloseSycChk_C2, u.CloseSycChk_c22},
        {u.TaskSycChk_C2, u.TaskSycChk_c22},
    };
}

void TpropatyForm::connectButtons()
{
    connect(ui->OKB, &QPushButton::clicked, this, &TpropatyForm::OKBClick);
    connect(ui->ThinPreviewB, &QPushButton::clicked, this, &TpropatyForm::ThinPreviewBClick);
    connect(ui->PreviewB, &QPushButton::clicked, this, &TpropatyForm::PreviewBClick);
    connect(ui->CancelB, &QPushButton::clicked, this, &TpropatyForm::reject);
    connect(ui->BackB, &QPushButton::clicked, this, &TpropatyForm::BackBClick);
    connect(ui->NextB, &QPushButton::clicked, this, &TpropatyForm::NextBClick);
    connect(ui->HelpB, &QPushButton::clicked, this, &TpropatyForm::HelpBClick);
    connect(ui->pagecontrol1, &QTabWidget::currentChanged, this, &TpropatyForm::pageChanged);
    connect(ui->ExtSetButtom_r, &QPushButton::clicked, this, &TpropatyForm::applyExtPreset);
    connect(ui->BackUpNameBox, &QLineEdit::textChanged, this,
            [this](const QString& name) { setWindowTitle(name + kCaptionSuffix); });
    connectChooserButtons();
    const QList<QLineEdit*> colours = colourBoxes();
    for (int k = 0; k < colours.size(); ++k)
        connect(colours[k], &QLineEdit::editingFinished, this, [this, k] { commitColourBox(k); });
    connect(ui->SetDefaultCollorB, &QPushButton::clicked, this, [this] {
        sfilttext = GlobalFilters;
        showColours();
    });
    connect(ui->SaveDefaultB, &QPushButton::clicked, this, [this] {
        if (AskYesNo(QStringLiteral("現在の設定をデフォルトに保存しますか?")) == Answer::Yes)
            GlobalFilters = sfilttext;
    });
}

void TpropatyForm::setIcons()
{
    const QList<QLabel*> marks = {ui->filtIcon1, ui->filtIcon2, ui->filtIcon3, ui->filtIcon4,
                                  ui->filtIcon5, ui->filtIcon6, ui->filtIcon7};
    for (int r = 0; r < marks.size(); ++r)
        marks[r]->setPixmap(VelvIcon(u"bit" + QString::number(r + 2)).pixmap(16, 16));
    ui->mirrorCopyGrpItem0->setIcon(VelvIcon(QStringLiteral("addcopy")));
    ui->mirrorCopyGrpItem1->setIcon(VelvIcon(QStringLiteral("mirrorcopy")));
    for (QToolButton* b : {ui->OpenExplorerB1, ui->OpenExplorerB2, ui->OpenExplorerB3,
                           ui->OpenExplorerB4, ui->OpenExplorerB5})
        b->setIcon(VelvIcon(QStringLiteral("explorer")));
}

void TpropatyForm::showColours()
{
    const QList<QLineEdit*> colours = colourBoxes();
    for (int k = 0; k < colours.size(); ++k) {
        colours[k]->setText(sfilttext[k / 3][k % 3]);
        colours[k]->setModified(false);
    }
}

// A colour box gives its text to the working categories as it is left. A text that could
// never be part of a file name, or that overlaps another category's, is refused there.
void TpropatyForm::commitColourBox(int k)
{
    QLineEdit* box = colourBoxes().at(k);
    const QString text = box->text().toLower();
    const int row = k / 3;
    if (text == sfilttext[row][k % 3] && text == box->text()) return;
    QString refusal;
    if (!text.isEmpty() && !IsValidFolderName(text)) {
        refusal = QStringLiteral("ﾌｧｲﾙ名として設定不能な文を含んでいます。\r");
    } else if (!text.isEmpty()) {
        for (int r = 0; r < int(sfilttext.size()) && refusal.isEmpty(); ++r)
            for (const QString& entry : sfilttext[r])
                if (r != row && !entry.isEmpty() && (entry.contains(text) || text.contains(entry)))
                    refusal = QStringLiteral("設定が重複しています。");
    }
    if (!refusal.isEmpty()) {
        InfoBox(refusal);
        box->setFocus();
        return;
    }
    box->setText(text);
    sfilttext[row][k % 3] = text;
}

QList<QLineEdit*> TpropatyForm::colourBoxes() const
{
    return {ui->filtbox11, ui->filtbox12, ui->filtbox13, ui->filtbox21, ui->filtbox22,
            ui->filtbox23, ui->filtbox31, ui->filtbox32, ui->filtbox33, ui->filtbox41,
            ui->filtbox42, ui->filtbox43, ui->filtbox51, ui->filtbox52, ui->filtbox53,
            ui->filtbox61, ui->filtbox62, ui->filtbox63, ui->filtbox71, ui->filtbox72,
            ui->filtbox73};
}

// ---- load -----------------------------------------------------------------------------

void TpropatyForm::load(int index)
{
    paraminitF = true;
    mIndex = index;
    const TDataRec rec = DataRecList.at(index);

    setWindowTitle(rec.BackUpName + kCaptionSuffix);
    ui->BackUpNameBox->setText(rec.BackUpName);
    SbackUpbname = rec.BackUpName;
    LoadChecks(mChecks, rec);
    LoadRadios(mRadios, rec);
    LoadTexts(mTexts, rec);
    ui->TagetDirBox->setText(rec.TagetDir);
    ui->DateBox->setText(QString::number(rec.AutodelDay > 0 ? rec.AutodelDay : 1));
    loadThinning(rec.Thinning);
    ui->RevisionPathBox->setText(rec.RevisionPath);
    // Whichever page the record is loaded on, the box shows where the revisions go.
    syncOtherCopy();
    // Both list updates cannot be on at once; the revision copy's one wins.
    ui->AddcopyUpdateChk->setChecked(rec.AddcopyUpdateF && !(rec.RevisionCopyF && rec.UpdateListF));
    ui->MirrorPathBox->setText(rec.MirrorPath);

    sbackupname = rec.BackUpName;
    stagetdir = rec.TagetDir;
    sAutodelday = rec.AutodelDay;
    sMirrorPath = rec.MirrorPath;
    sRevisionpath = rec.RevisionPath;
    // An empty folder counts as changed, so a new backup always has its folders tested.
    ui->MirrorPathBox->setModified(rec.MirrorPath.isEmpty());
    ui->TagetDirBox->setModified(rec.TagetDir.isEmpty());

    ui->MaxPrintItemBox->setText(QString::number(rec.maxlistc));
    mOverdueDays = EffectiveOverdueDays(ReadBackUpOutcome(rec.BackUpName));
    ui->OverdueChk->setChecked(mOverdueDays > 0);
    ui->OverdueDaysBox->setValue(mOverdueDays > 0 ? mOverdueDays : kDefaultOverdueDays);
    ui->OverdueDaysBox->setEnabled(mOverdueDays > 0);
    sfilttext = rec.filttext;
    showColours();
    mDrivePanel->Load(rec);

    if (rec.SubcopyPath1_1.isEmpty()) ui->pathBox1_1->setText(rec.TagetDir);
    if (rec.SubcopyPath2_1.isEmpty()) ui->PathBox2_1->setText(rec.TagetDir);
    applyRules();
    copyLinkageToSummary();
    applyRules();
    paraminitF = false;
}

// ---- commit ---------------------------------------------------------------------------

bool TpropatyForm::commit()
{
    if (ui->pagecontrol1->currentIndex() == AutosetPage) copyLinkageFromSummary();
    try {
        return commitRecord();
    } catch (const std::exception&) {
        InfoBox(QStringLiteral("Error:PO002"));
        return false;
    }
}

// The record is built on a copy and written back only when every check has passed, so
// a refused commit followed by Cancel leaves the backup exactly as it was loaded.
bool TpropatyForm::commitRecord()
{
    TDataRec rec;
    if (!recordFromForm(rec)) return false;
    const QString oldName = DataRecList.at(mIndex).BackUpName;
    confirmPlaces(DataRecList.at(mIndex), rec);
    commitOverdue(oldName, rec.BackUpName);
    mDrivePanel->Save(oldName, rec);
    DataRecList.replace(mIndex, rec);
    emit backUpNameCommitted(mIndex, rec.BackUpName);
    return true;
}

// The backup as the form now shows it, once every check has passed; nothing is stored.
bool TpropatyForm::recordFromForm(TDataRec& rec)
{
    rec = DataRecList.at(mIndex);
    if (!checkName(rec)) return false;

    rec.TagetDir = WithTrailingBackslash(ui->TagetDirBox->text());
    rec.MirrorPath = WithTrailingBackslash(ui->MirrorPathBox->text());
    rec.RevisionPath = WithTrailingBackslash(ui->RevisionPathBox->text());
    if (rec.RevisionPath.isEmpty()) rec.RevisionPath = rec.TagetDir;
    if (!checkTarget(rec) || !checkRevisionPath(rec) || !checkMirror(DataRecList, mIndex, rec) ||
        !readDays(rec) || !checkRuleTexts())
        return false;
    rec.Thinning = readThinning();

    SaveChecks(mChecks, rec);
    SaveRadios(mRadios, rec);
    SaveTexts(mTexts, rec);
    if (rec.TagetDir.compare(stagetdir, Qt::CaseInsensitive) != 0) {
        // The main window empties the file list on this marker at its next refresh.
        rec.LastBackUp = QStringLiteral("clear");
        rec.OldCurDir = rec.TagetDir;
    }
    rec.filttext = sfilttext;
    return readListLength(rec);
}

// What a run of the backup as the form now shows it would do. The run itself waits for OK:
// nothing of the form is kept before that.
void TpropatyForm::PreviewBClick()
{
    TDataRec rec;
    if (!recordFromForm(rec)) return;
    QList<TDataRec> records = DataRecList.all();
    records.replace(mIndex, rec);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const PlanReport report =
        RunPlanJob(TbackUpState::stBackUP, false, MakeJobConfig(records, SystemSettings, mIndex));
    QApplication::restoreOverrideCursor();
    TPreviewForm preview(report, this, false);
    preview.exec();
}

// What is known of the backup's runs follows it to a new name. The days are stored only
// when the user changed them, so a backup keeps the default that follows whether a schedule
// runs it.
void TpropatyForm::commitOverdue(const QString& oldName, const QString& newName)
{
    RenameBackUpOutcome(oldName, newName);
    const int days = ui->OverdueChk->isChecked() ? ui->OverdueDaysBox->value() : 0;
    if (days != mOverdueDays) SetOverdueDays(newName, days);
    mOverdueDays = days;
}

// A folder typed anew (a path differing only in case is another folder) is remembered where
// it is at its next good run. A folder that now lies on another drive than at its last good
// run is not connected for the copies; only the user can say that it was moved there on
// purpose, or that the drive is one of several the backup takes turns on: then both drives
// are the backup's, and either one is connected.
void TpropatyForm::confirmPlaces(const TDataRec& before, const TDataRec& after)
{
    const QStringList old = FoldersOf(before);
    QStringList typed, moved;
    for (const QString& folder : FoldersOf(after)) {
        if (!old.contains(folder)) {
            typed << folder;
            continue;
        }
        if (CheckFolderPlace(folder) != PlaceCheck::Moved) continue;
        const Answer answer = AskYesNoOther(folder + u'\r' + kMovedFolderQuestion, kRotationAnswer);
        if (answer == Answer::All) addRotationDrive(before.BackUpName, folder);
        if (answer == Answer::Yes || answer == Answer::All) moved << folder;
    }
    ForgetFolderPlaces(typed);
    RememberFolderPlaces(moved);
}

void TpropatyForm::addRotationDrive(const QString& backUp, const QString& folder)
{
    const QString before = UuidOfSource(RememberedPlace(folder).source);
    if (!before.isEmpty()) AddRotationDrive(backUp, before, {});
    const auto [uuid, label] = mDrivePanel->DriveOf(folder);
    if (!uuid.isEmpty()) AddRotationDrive(backUp, uuid, label);
}

bool TpropatyForm::checkName(TDataRec& rec)
{
    rec.BackUpName = ui->BackUpNameBox->text();
    if (rec.BackUpName != SbackUpbname && BackUpNameExists(mIndex, rec.BackUpName))
        return fail(rec.BackUpName + u" は既に使われています。", TopPage, ui->BackUpNameBox);
    return true;
}

bool TpropatyForm::checkTarget(const TDataRec& rec)
{
    if (rec.TagetDir.isEmpty())
        return fail(QStringLiteral("対象ﾌｫﾙﾀﾞを入力してください。"), TopPage, ui->TagetDirBox);
    if (!ui->TagetDirBox->isModified()) return true;
    if (!IsFullOrEmpty(rec.TagetDir))
        return fail(QStringLiteral("対象ﾌｫﾙﾀﾞが見つからないか、指定が間違っています。"), TopPage,
                    ui->TagetDirBox);
    if (CheckFolderOfPath(rec.TagetDir, false)) return true;
    // A missing target folder is created with its parents; a failure has shown its message.
    if (CreateFolderChecked(rec.TagetDir)) return true;
    return fail({}, TopPage, ui->TagetDirBox);
}

bool TpropatyForm::checkRevisionPath(const TDataRec& rec)
{
    const bool modified = ui->RevisionPathBox->isModified();
    if (modified &&
        !(IsUsableFolderPath(rec.RevisionPath, false) && IsFullOrEmpty(rec.RevisionPath)))
        return fail(QStringLiteral("ﾌｫﾙﾀﾞの指定が間違っています。"), RevisionPage,
                    ui->RevisionPathBox);
    // Revisions beside the files they keep (the target itself) are the usual set-up; only a
    // separate place that turns out to be inside the target needs a word.
    if (!ui->RevCopyChk->isChecked() || !(modified || ui->TagetDirBox->isModified()) ||
        rec.RevisionPath.compare(rec.TagetDir, Qt::CaseInsensitive) == 0)
        return true;
    return confirmOutsideTarget(QStringLiteral("ﾘﾋﾞｼﾞｮﾝの保存場所"), rec.RevisionPath, rec.TagetDir,
                                RevisionPage, ui->RevisionPathBox);
}

// A copy inside the target lives on the target's disk: it does not survive the disk it is
// meant to stand in for. The walks skip it, so it works; the user decides.
bool TpropatyForm::confirmOutsideTarget(const QString& what, const QString& folder,
                                        const QString& target, Page page, QLineEdit* box)
{
    if (!PathPrefixMatch(target, folder, false)) return true;
    const QString question =
        what + u"が対象ﾌｫﾙﾀﾞの中にあります。\r" + folder + u"\r\r" +
        u"ｺﾋﾟｰは対象ﾌｫﾙﾀﾞと同じﾃﾞｨｽｸに置かれるため、ﾃﾞｨｽｸが壊れると元のﾌｧｲﾙと一緒に失われます。"
        u"\r(このﾌｫﾙﾀﾞはﾊﾞｯｸｱｯﾌﾟの対象から除外されます)\r\rこのﾌｫﾙﾀﾞを使いますか？";
    if (AskYesNoSafe(question) == Answer::Yes) return true;
    return fail({}, page, box);
}

bool TpropatyForm::checkMirror(const TDataRecList& list, int index, const TDataRec& rec)
{
    if (!ui->MirrorCopyChk->isChecked()) return true;
    const bool modified = ui->MirrorPathBox->isModified();

    // The check compares with every backup's target folder, this one's as just typed.
    const bool taken = PathUsedByOtherBackUp(list, rec.MirrorPath, index, rec.TagetDir);

    const bool usable = IsUsableFolderPath(rec.MirrorPath, false) && IsFullOrEmpty(rec.MirrorPath);
    if ((modified && !usable) || taken)
        return fail(QStringLiteral("ﾄﾞﾗｲﾌﾞが存在しないか、指定が間違っています。\r"
                                   "ﾐﾗｰﾘﾝｸﾞのﾊﾟｽには制約があります。詳細はﾍﾙﾌﾟをご覧ください。"),
                    MirrorPage, ui->MirrorPathBox);
    if (ui->mirrorCopyGrpItem1->isChecked() && modified && IsDriveRoot(rec.MirrorPath))
        InfoBox(QStringLiteral("ﾙｰﾄﾊﾟｽが同期されています。このドライブに存在する関連のないﾌｧｲﾙ"
                               "はすべて削除されます。"));
    if (!modified && !ui->TagetDirBox->isModified()) return true;
    return confirmOutsideTarget(QStringLiteral("ｺﾋﾟｰ先"), rec.MirrorPath, rec.TagetDir, MirrorPage,
                                ui->MirrorPathBox);
}

// Text the selection rules could never match is refused rather than stored: an extension
// list is one run of ".ext", a folder list holds names (not paths) between "|", and a sync
// folder typed without its full path would depend on where the program runs.
bool TpropatyForm::checkRuleTexts()
{
    const QString extensions =
        QStringLiteral("拡張子に「/」や「|」は使えません。\r"
                       "先頭に半角のピリオド'.'をつけて列挙します ( 例 .txt.doc.xls )");
    const QString names = QStringLiteral("ｻﾌﾞﾌｫﾙﾀﾞにはﾌｫﾙﾀﾞの名前を「|」で区切って指定します。\r"
                                         "「/」を含むﾊﾟｽは指定できません。");
    const QString folder = QStringLiteral("ﾌｫﾙﾀﾞの指定が間違っています。");
    const auto& u = *ui;
    struct Check
    {
        QLineEdit* box;
        Page page;
        bool (*refused)(const QString&);
        const QString& message;
    };
    const auto badExtensions = [](const QString& t) {
        return t.contains(u'/') || t.contains(u'|');
    };
    const auto badNames = [](const QString& t) { return t.contains(u'/'); };
    const auto relative = [](const QString& t) { return !IsFullOrEmpty(t); };
    const QList<Check> checks = {
        {u.BackUpExtBox_r, TopPage, badExtensions, extensions},
        {u.rejFolderBox, TopPage, badNames, names},
        {u.allrejFolderBox, TopPage, badNames, names},
        {u.pathBox1_1, SubCopy1Page, relative, folder},
        {u.PathBox1_2, SubCopy1Page, relative, folder},
        {u.BackUpExtBox1, SubCopy1Page, badExtensions, extensions},
        {u.rejFolderBox1, SubCopy1Page, badNames, names},
        {u.allrejfolderBox1, SubCopy1Page, badNames, names},
        {u.PathBox2_1, SubCopy2Page, relative, folder},
        {u.PathBox2_2, SubCopy2Page, relative, folder},
        {u.BackUpExtBox2, SubCopy2Page, badExtensions, extensions},
        {u.rejFolderBox2, SubCopy2Page, badNames, names},
        {u.allrejfolderBox2, SubCopy2Page, badNames, names},
    };
    for (const Check& c : checks)
        if (c.box->isEnabled() && c.refused(c.box->text())) return fail(c.message, c.page, c.box);
    return true;
}

bool TpropatyForm::readDays(TDataRec& rec)
{
    if (ui->DateBox->text().isEmpty()) ui->DateBox->setText(QStringLiteral("0"));
    bool ok = false;
    const int days = ui->DateBox->text().toInt(&ok);
    // A negative keeping period has no meaning; it is refused like any other non-number.
    if (!ok || days < 0) return fail(kInvalidValue, RevisionPage, ui->DateBox);
    rec.AutodelDay = days;
    return true;
}

namespace {

struct ThinBox
{
    QSpinBox* box;
    int TThinRule::*field;
};

// Each box of the thinning rule with the field it edits.
std::array<ThinBox, 8> ThinBoxes(const Ui::TpropatyForm& u)
{
    return {{
        {u.ThinKeepAllBox, &TThinRule::KeepAllDays},
        {u.ThinDaysBox, &TThinRule::Days},
        {u.ThinWeeksBox, &TThinRule::Weeks},
        {u.ThinMonthsBox, &TThinRule::Months},
        {u.ThinYearsBox, &TThinRule::Years},
        {u.ThinDeletedBox, &TThinRule::DeletedDays},
        {u.FloorPercentBox, &TThinRule::FloorPercent},
        {u.FloorMiBBox, &TThinRule::FloorMiB},
    }};
}

} // namespace

// ---- thinning ---------------------------------------------------------------------------

void TpropatyForm::loadThinning(const TThinRule& rule)
{
    ui->ThinChk->setChecked(rule.Enabled);
    for (const ThinBox& b : ThinBoxes(*ui))
        b.box->setValue(rule.*b.field);
}

TThinRule TpropatyForm::readThinning() const
{
    TThinRule rule;
    rule.Enabled = ui->ThinChk->isChecked();
    for (const ThinBox& b : ThinBoxes(*ui))
        rule.*b.field = b.box->value();
    return rule;
}

void TpropatyForm::ThinPreviewBClick()
{
    TThinRule rule = readThinning();
    rule.Enabled = true;
    QString folder = WithTrailingBackslash(ui->RevisionPathBox->text());
    if (folder.isEmpty()) folder = WithTrailingBackslash(ui->TagetDirBox->text());
    const TThinPlan plan = PlanThinning(folder, rule);
    InfoBoxListed(ThinPlanSummary(plan, folder), ThinPlanText(plan));
}

bool TpropatyForm::readListLength(TDataRec& rec)
{
    if (ui->MaxPrintItemBox->text().isEmpty())
        ui->MaxPrintItemBox->setText(QString::number(rec.maxlistc));
    bool ok = false;
    const int length = ui->MaxPrintItemBox->text().toInt(&ok);
    if (!ok) return fail(kInvalidValue, ColourPage, ui->MaxPrintItemBox);
    rec.maxlistc = qMax(length, 50);
    return true;
}

bool TpropatyForm::fail(const QString& message, Page page, QWidget* control)
{
    if (!message.isEmpty()) InfoBox(message);
    ui->pagecontrol1->setCurrentIndex(page);
    control->setFocus();
    return false;
}

// ---- navigation and closing -----------------------------------------------------------

void TpropatyForm::OKBClick()
{
    if (commit()) accept();
}

void TpropatyForm::BackBClick()
{
    if (mIndex > 0 && commit()) load(mIndex - 1);
}

void TpropatyForm::NextBClick()
{
    if (mIndex + 1 < DataRecList.count() && commit()) load(mIndex + 1);
}

void TpropatyForm::done(int result)
{
    if (result != Accepted) restoreRemembered();
    QDialog::done(result);
}

void TpropatyForm::restoreRemembered()
{
    if (mIndex < 0 || mIndex >= DataRecList.count()) return;
    DataRecList.update(mIndex, [this](TDataRec& rec) {
        rec.MirrorPath = sMirrorPath;
        rec.RevisionPath = sRevisionpath;
        rec.AutodelDay = sAutodelday;
        rec.BackUpName = sbackupname;
        rec.TagetDir = stagetdir;
    });
}

void TpropatyForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (std::exchange(mShownOnce, true)) return;
    if (!mSettings.SetupDoneF)
        InfoBox(QStringLiteral("最初に「ﾊﾞｯｸｱｯﾌﾟの名前」と、「対象ﾌｫﾙﾀﾞ」を入力してください。\r"
                               "他の項目は必要に応じて設定してください。この設定は、後からも"
                               "変更できます。"));
    ui->BackUpNameBox->setFocus();
}

// ---- help -----------------------------------------------------------------------------

int TpropatyForm::helpContext() const
{
    if (ui->pagecontrol1->currentWidget() == mDrivePanel) return HelpContext::PropertyUsbDrive;
    switch (ui->pagecontrol1->currentIndex()) {
    case TopPage:
        return mSettings.SetupDoneF ? HelpContext::PropertyTarget
                                    : HelpContext::PropertyFirstTarget;
    case RevisionPage:
        return HelpContext::PropertyRevision;
    case MirrorPage:
        return HelpContext::PropertyMirror;
    case SubCopy1Page:
    case SubCopy2Page:
        return HelpContext::PropertySync;
    case ColourPage:
        return HelpContext::PropertyList;
    default:
        return HelpContext::PropertyLink;
    }
}

void TpropatyForm::HelpBClick()
{
    emit helpRequested(helpContext());
}

void TpropatyForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        HelpBClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace velv
