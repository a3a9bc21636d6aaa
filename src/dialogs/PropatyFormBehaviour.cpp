// What the controls do between the load and the commit of a record: the rule set that
// keeps them consistent, the boxes that fill themselves, the preset, copy, explorer and
// chooser buttons.

#include "dialogs/DirSelectForm.h"
#include "dialogs/FolderSelectForm.h"
#include "dialogs/PropatyForm.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "settings/ExtPresets.h"
#include "ui_PropatyForm.h"

#include <QDir>
#include <QEvent>
#include <QToolButton>
#include <tuple>

namespace velv {

// ---- the rule set between load and commit ---------------------------------------------

namespace {

// Returns a predicate rather than a value, so each rule reads the box's state at the moment the
// rules are applied, not when they were built; the box pointer must stay alive as long as the rule
// does.
std::function<bool()> Ticked(const QAbstractButton* box)
{
    return [box] { return box->isChecked(); };
}

// Any text at all counts as filled, including spaces only.
std::function<bool()> Filled(const QLineEdit* box)
{
    return [box] { return !box->text().isEmpty(); };
}

std::function<bool()> Both(std::function<bool()> a, std::function<bool()> b)
{
    // Short-circuits: b is not called when a returns false.
    return [a = std::move(a), b = std::move(b)] { return a() && b(); };
}

} // namespace

// mLinkage holds seven pairs per copy kind, in the field order of LinkSet; for example kind 2, box
// 3 (the "backup" trigger) is entry 17. mLinkage must already hold at least (kind + 1) * 7 pairs.
TpropatyForm::LinkSet TpropatyForm::linkSet(int kind, bool summary) const
{
    QList<QCheckBox*> boxes;
    for (int k = 0; k < 7; ++k) {
        const LinkagePair& p = mLinkage.at(kind * 7 + k);
        boxes << (summary ? p.summary : p.main);
    }
    return {boxes[0], boxes[1], boxes[2], boxes[3], boxes[4], boxes[5], boxes[6]};
}

TpropatyForm::SyncControls TpropatyForm::syncControls(int n) const
{
    const auto& u = *ui;
    // Any n other than 1 gives the second sync page's controls.
    if (n == 1)
        return {u.CopySubFolderChk1,
                u.pathBox1_1,
                u.PathBox1_2,
                u.BackUpExtBox1,
                u.rejFolderBox1,
                u.allrejfolderBox1,
                {u.rejFolderLabel1, u.rejFolderBox1, u.rejfolderB1, u.rejfolderB1_1,
                 u.allrejFolderLabel1, u.allrejfolderBox1, u.allrejfolderB1, u.allrejfolderB1_1},
                u.taisyoChk1_1,
                u.jyogaiChk1_1,
                u.taisyoChk1_2,
                u.jyogaiChk1_2};
    return {u.CopySubFolderChk2,
            u.PathBox2_1,
            u.PathBox2_2,
            u.BackUpExtBox2,
            u.rejFolderBox2,
            u.allrejfolderBox2,
            {u.rejFolderLabel2, u.rejFolderBox2, u.rejfolderB2, u.rejfolderB2_2,
             u.allrejFolderLabel2, u.allrejfolderBox2, u.allrejfolderB2, u.allrejfolderB2_2},
            u.taisyoChk2_1,
            u.jyogaiChk2_1,
            u.taisyoChk2_2,
            u.jyogaiChk2_2};
}

// Rows are appended to mRules and applyRules walks them in order. A second call would add every
// row again.
void TpropatyForm::buildRules()
{
    auto& u = *ui;
    // These values are the kind indexes passed to linkSet, so their order must match the order of
    // the groups in mLinkage.
    enum { Revision, Mirror, Sync1, Sync2 };
    // Gives a predicate that holds only while both folder boxes of sync page n have text.
    const auto syncFolders = [this](int n) {
        const SyncControls c = syncControls(n);
        return Both(Filled(c.folder1), Filled(c.folder2));
    };
    // Unticking first: a sync copy needs both folders, and only one copy kind may update
    // the file list.
    for (bool summary : {false, true}) {
        // When revision copying both runs and updates the file list, the mirror's "ﾘｽﾄを更新する" is
        // unticked, so the revision copy keeps the update.
        const LinkSet rev = linkSet(Revision, summary);
        mRules << ControlRule{Effect::Untick,
                              {linkSet(Mirror, summary).update},
                              Both(Ticked(rev.exec), Ticked(rev.update))};
        for (int n : {1, 2}) {
            const auto folders = syncFolders(n);
            // For example, with pathBox1_1 filled but PathBox1_2 empty, folders() is false and the
            // first sync copy's "実行する" is unticked.
            mRules << ControlRule{Effect::Untick,
                                  {linkSet(n == 1 ? Sync1 : Sync2, summary).exec},
                                  [folders] { return !folders(); }};
        }
    }

    const auto subFolders = Ticked(u.CopySubFolderChk);
    // Navigation example: with three backups and mIndex 2, 2 + 1 < 3 fails and ">>次" is disabled;
    // with mIndex 0, "<<前" is disabled.
    mRules << ControlRule{Effect::Enable,
                          {u.rejFolderLabel, u.rejFolderBox, u.GetFolderB, u.allrejFolderLabel,
                           u.allrejFolderBox, u.allGetFolderB},
                          subFolders}
           << ControlRule{Effect::Enable, {u.taisyoChk_r, u.jyogaichk_r}, Filled(u.BackUpExtBox_r)}
           << ControlRule{Effect::Enable,
                          {u.taisyoChk2, u.jyogaichk2},
                          Both(subFolders, Filled(u.rejFolderBox))}
           << ControlRule{Effect::Enable, {u.BackB}, [this] { return mIndex > 0; }}
           << ControlRule{
                  Effect::Enable, {u.NextB}, [this] { return mIndex + 1 < DataRecList.count(); }};

    const auto revision = Ticked(u.RevCopyChk);
    // The day count and the thinning boxes exclude each other: with AutodelChk ticked, the day
    // boxes are enabled only while ThinChk is unticked, and the thinning boxes only while it is
    // ticked.
    mRules << ControlRule{Effect::Enable, {u.OtherCopychk, u.AutodelChk}, revision}
           << ControlRule{Effect::Enable, {u.ThinChk}, Both(revision, Ticked(u.AutodelChk))}
           << ControlRule{Effect::Enable,
                          {u.DateLabel, u.DateBox, u.DateUnitLabel},
                          Both(Both(revision, Ticked(u.AutodelChk)),
                               [thin = u.ThinChk] { return !thin->isChecked(); })}
           << ControlRule{Effect::Enable,
                          {u.ThinKeepAllBox, u.ThinDaysBox, u.ThinWeeksBox, u.ThinMonthsBox,
                           u.ThinYearsBox, u.ThinDeletedBox, u.FloorPercentBox, u.FloorMiBBox,
                           u.ThinKeepAllBoxLabel, u.ThinDaysBoxLabel, u.ThinWeeksBoxLabel,
                           u.ThinMonthsBoxLabel, u.ThinYearsBoxLabel, u.ThinDeletedBoxLabel,
                           u.FloorLabel},
                          Both(Both(revision, Ticked(u.AutodelChk)), Ticked(u.ThinChk))}
           << ControlRule{Effect::Enable,
                          {u.RevisionPathLabel, u.RevisionPathBox, u.RevisionB},
                          Both(revision, Ticked(u.OtherCopychk))};

    const auto mirror = Ticked(u.MirrorCopyChk);
    // MirrorArratLabel is hidden, not just disabled, unless mirroring is on and the second mirror
    // choice is selected.
    mRules << ControlRule{Effect::Enable,
                          {u.MirrorPathLabel, u.MirrorPathBox, u.FolderB2, u.mirrorCopyGrp},
                          mirror}
           << ControlRule{
                  Effect::Show, {u.MirrorArratLabel}, Both(mirror, Ticked(u.mirrorCopyGrpItem1))};

    for (int n : {1, 2}) {
        const SyncControls c = syncControls(n);
        const auto sub = Ticked(c.subFolders);
        // The same three rows as the target page's exclusion rows, once for each sync page.
        mRules << ControlRule{Effect::Enable, c.rejControls, sub}
               << ControlRule{Effect::Enable, {c.extYes, c.extNo}, Filled(c.ext)}
               << ControlRule{Effect::Enable, {c.folderYes, c.folderNo}, Both(sub, Filled(c.rej))};
    }

    const auto always = [] { return true; };
    for (bool summary : {false, true}) {
        const LinkSet rev = linkSet(Revision, summary);
        addLinkageRules(rev, always, always);
        // The mirror's update box is disabled under the same condition that unticks it above, so
        // the user cannot tick it again.
        addLinkageRules(linkSet(Mirror, summary), always,
                        [rev] { return !(rev.exec->isChecked() && rev.update->isChecked()); });
        // A sync copy's whole linkage set stays disabled until both of its folders are filled.
        addLinkageRules(linkSet(Sync1, summary), syncFolders(1), always);
        addLinkageRules(linkSet(Sync2, summary), syncFolders(2), always);
    }
}

// `gate`: the copy kind can run at all; `updateGate`: it may update the file list.
void TpropatyForm::addLinkageRules(const LinkSet& s, std::function<bool()> gate,
                                   std::function<bool()> updateGate)
{
    // The two program-wide auto-exec settings are copied here, when the rules are built, so
    // changes to mSettings made after buildRules are not seen by these rows.
    const auto on = Both(Ticked(s.exec), gate);
    const bool openAuto = mSettings.AppOpenAutoExecF;
    const bool closeAuto = mSettings.AppCloseAutoExecF;
    // The open and close triggers are enabled only when the program-wide setting is on as well as
    // the copy kind.
    mRules << ControlRule{Effect::Enable, {s.exec}, gate}
           << ControlRule{Effect::Enable, {s.all, s.backup, s.task}, on}
           << ControlRule{Effect::Enable, {s.update}, Both(on, std::move(updateGate))}
           << ControlRule{Effect::Enable, {s.open}, [on, openAuto] { return openAuto && on(); }}
           << ControlRule{Effect::Enable, {s.close}, [on, closeAuto] { return closeAuto && on(); }};
}

void TpropatyForm::applyRules()
{
    // Untick rows only ever clear a box when their predicate holds; they never tick one. Controls
    // in Untick rows must be buttons because of the cast below.
    for (const ControlRule& rule : std::as_const(mRules)) {
        const bool value = rule.when();
        for (QWidget* control : rule.controls) {
            switch (rule.effect) {
            case Effect::Untick:
                if (value) static_cast<QAbstractButton*>(control)->setChecked(false);
                break;
            case Effect::Enable:
                control->setEnabled(value);
                break;
            case Effect::Show:
                control->setVisible(value);
                break;
            }
        }
    }
}

void TpropatyForm::ruleInputChanged()
{
    // While paraminitF is set, changes made in bulk do not re-apply the rules one by one; whoever
    // set the flag applies them afterwards.
    if (!paraminitF) applyRules();
}

// Every box and button the rules read re-applies them when the user changes it.
void TpropatyForm::connectRules()
{
    // Every check box of the dialog is included, the linkage boxes as well. clicked comes only
    // from the user, not from setChecked, so setting boxes in code does not re-apply the rules.
    for (QCheckBox* box : findChildren<QCheckBox*>())
        connect(box, &QCheckBox::clicked, this, &TpropatyForm::ruleInputChanged);
    for (QRadioButton* radio : {ui->mirrorCopyGrpItem0, ui->mirrorCopyGrpItem1})
        connect(radio, &QRadioButton::clicked, this, &TpropatyForm::ruleInputChanged);
    // textChanged also fires on setText, so text filled in by code re-applies the rules unless
    // paraminitF is set.
    QList<QLineEdit*> texts = {ui->BackUpExtBox_r, ui->rejFolderBox};
    for (int n : {1, 2}) {
        const SyncControls c = syncControls(n);
        texts << c.folder1 << c.folder2 << c.ext << c.rej;
    }
    for (QLineEdit* box : texts)
        connect(box, &QLineEdit::textChanged, this, &TpropatyForm::ruleInputChanged);
    connect(ui->TagetDirBox, &QLineEdit::textChanged, this, &TpropatyForm::targetChanged);
    connect(ui->OtherCopychk, &QCheckBox::clicked, this, &TpropatyForm::otherCopyClicked);
    // toggled, unlike clicked, also fires on setChecked, so the day box follows the tick even when
    // the box is set in code.
    connect(ui->OverdueChk, &QCheckBox::toggled, ui->OverdueDaysBox, &QWidget::setEnabled);
    // A new revision switch means the revision folder is checked again on commit.
    connect(ui->RevCopyChk, &QCheckBox::clicked, ui->RevisionPathBox,
            [this] { ui->RevisionPathBox->setModified(true); });
}

// The revision folder followed the old target; a page change or the commit puts the new
// target there.
void TpropatyForm::targetChanged()
{
    // Only user edits clear the box. fillFromTarget refills it from the new target when the
    // revision page is shown.
    if (!paraminitF) ui->RevisionPathBox->clear();
}

void TpropatyForm::otherCopyClicked()
{
    // Unticked means the revisions go to the target folder. Ticked restores the remembered
    // sRevisionpath, and keeps the box as it is when nothing is remembered.
    if (!ui->OtherCopychk->isChecked())
        ui->RevisionPathBox->setText(ui->TagetDirBox->text());
    else if (!sRevisionpath.isEmpty())
        ui->RevisionPathBox->setText(sRevisionpath);
    applyRules();
}

void TpropatyForm::applyExtPreset()
{
    // choiceSet says whether the preset also picks between "target" and "exclude"; selectedLength
    // is the number of leading characters selected, so the user can type over them.
    const TExtPresetResult r =
        ApplyExtPreset(ui->DefaultExtListBox->currentIndex(), ui->BackUpExtBox_r->text());
    if (r.choiceSet) (r.taisyo ? ui->taisyoChk_r : ui->jyogaichk_r)->setChecked(true);
    ui->BackUpExtBox_r->setText(r.text);
    ui->BackUpExtBox_r->setFocus();
    ui->BackUpExtBox_r->setSelection(0, r.selectedLength);
}

// While the preset list has the focus, Enter applies the chosen list instead of closing.
bool TpropatyForm::eventFilter(QObject* watched, QEvent* event)
{
    // Focus entering the preset list makes the preset button the default. Focus leaving hands the
    // default back to OK, except on the colour page.
    if (watched == ui->DefaultExtListBox &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool inList = event->type() == QEvent::FocusIn;
        ui->ExtSetButtom_r->setDefault(inList);
        ui->OKB->setDefault(!inList && ui->pagecontrol1->currentIndex() != ColourPage);
    }
    // The event is always passed on, so the filter never consumes it.
    return QDialog::eventFilter(watched, event);
}

// "複写": the target page's rules handed to a sync copy.
void TpropatyForm::connectCopyButtons()
{
    struct Copy
    {
        QPushButton* button;
        QLineEdit* from;
        QRadioButton* fromYes; // the choice on the target page
        int sync;
        bool extensions; // else a folder list, which brings the sub-folder switch along
    };
    const auto& u = *ui;
    // Extension copies take their choice from taisyoChk_r. Both folder-list copies read
    // taisyoChk2, the single choice the target page has for its exclusion lists.
    const QList<Copy> copies = {
        {u.copyextB1_1, u.BackUpExtBox_r, u.taisyoChk_r, 1, true},
        {u.copyRejPathB1, u.rejFolderBox, u.taisyoChk2, 1, false},
        {u.copyallRejPathB1, u.allrejFolderBox, u.taisyoChk2, 1, false},
        {u.copyextB2_1, u.BackUpExtBox_r, u.taisyoChk_r, 2, true},
        {u.copyRejPathB2, u.rejFolderBox, u.taisyoChk2, 2, false},
        {u.copyallRejPathB2, u.allrejFolderBox, u.taisyoChk2, 2, false},
    };
    for (const Copy& c : copies)
        connect(c.button, &QPushButton::clicked, this, [this, c] {
            const SyncControls to = syncControls(c.sync);
            const bool yes = c.fromYes->isChecked();
            if (c.extensions) {
                to.ext->setText(c.from->text());
                (yes ? to.extYes : to.extNo)->setChecked(true);
            } else {
                (c.from == ui->rejFolderBox ? to.rej : to.allRej)->setText(c.from->text());
                (yes ? to.folderYes : to.folderNo)->setChecked(true);
                // Only folder lists bring the target page's sub-folder switch along; extension
                // copies leave it alone.
                to.subFolders->setChecked(ui->CopySubFolderChk->isChecked());
            }
            // setChecked does not emit clicked, so the rules are re-applied here for the radios
            // and the sub-folder box.
            applyRules();
        });
}

void TpropatyForm::connectExplorerButtons()
{
    // OpenExplorerB1 and OpenExplorerB4 both open the target folder.
    const QList<std::pair<QToolButton*, QLineEdit*>> buttons = {
        {ui->OpenExplorerB1, ui->TagetDirBox},   {ui->OpenExplorerB2, ui->pathBox1_1},
        {ui->OpenExplorerB3, ui->PathBox2_1},    {ui->OpenExplorerB4, ui->TagetDirBox},
        {ui->OpenExplorerB5, ui->MirrorPathBox},
    };
    for (const auto& [button, box] : buttons)
        connect(button, &QToolButton::clicked, this, [this, box] { openExplorer(box); });
}

// The folder part of the box: a path typed without its last "/" names a file or a folder
// the user has not finished typing, so its parent is what can be shown.
void TpropatyForm::openExplorer(const QLineEdit* box)
{
    const QString text = box->text();
    // For example, "C:/data/file.txt" gives "C:/data/" and "C:/data" gives "C:/". Text without any
    // "/" gives an empty string, since lastIndexOf returns -1, and the home folder is opened
    // instead.
    const QString folder = text.left(text.lastIndexOf(u'/') + 1);
    // If the folder cannot be shown, a message naming it is displayed.
    if (ShowFolder(folder.isEmpty() ? QDir::homePath() : folder)) return;
    InfoBox(folder + u"\r" + u"は関連づけされていないか、" + u"\r" +
            u"指定したｱﾌﾟﾘｹｰｼｮﾝで開けませんでした。");
}

// ---- linkage page and folder buttons --------------------------------------------------

void TpropatyForm::copyLinkageToSummary()
{
    // The flag stops each setChecked from re-applying the rules. Its previous value is restored
    // rather than cleared, so a caller that had already set it keeps it set.
    const bool wasLoading = std::exchange(paraminitF, true);
    for (const LinkagePair& p : std::as_const(mLinkage))
        p.summary->setChecked(p.main->isChecked());
    paraminitF = wasLoading;
}

void TpropatyForm::copyLinkageFromSummary()
{
    const bool wasLoading = std::exchange(paraminitF, true);
    for (const LinkagePair& p : std::as_const(mLinkage))
        p.main->setChecked(p.summary->isChecked());
    paraminitF = wasLoading;
}

void TpropatyForm::pageChanged(int index)
{
    // Leaving "連動" writes the summary boxes back before entering it copies the main boxes out. So
    // when both the old and the new page are "連動", the two copies cancel out.
    if (mLastPage == AutosetPage) copyLinkageFromSummary();
    if (index == AutosetPage) copyLinkageToSummary();
    mLastPage = index;
    fillFromTarget(index);
    // Enter must not close the dialog while colour categories are typed.
    ui->OKB->setDefault(index != ColourPage);
    // The linkage copies ran with paraminitF set, so the rules are applied once here.
    applyRules();
}

// Boxes still empty when the user moves on take the target folder, which is where most
// backups keep their revisions and start their sync copies.
void TpropatyForm::fillFromTarget(int page)
{
    const QString target = ui->TagetDirBox->text();
    // With an empty target, the sync start folders are left as they are.
    if (!target.isEmpty()) {
        for (QLineEdit* box : {ui->pathBox1_1, ui->PathBox2_1})
            if (box->text().isEmpty()) box->setText(target);
    }
    if (page != RevisionPage) return;
    // On the revision page an empty revision folder takes the target, even an empty one. The tick
    // is then set to match the result.
    if (ui->RevisionPathBox->text().isEmpty()) ui->RevisionPathBox->setText(target);
    syncOtherCopy();
}

// "保存する場所を指定する" is ticked exactly while the revisions go somewhere other than
// the target folder.
void TpropatyForm::syncOtherCopy()
{
    const QString revisions = ui->RevisionPathBox->text();
    // The comparison ignores case: "C:/Data" against "c:/data" counts as the same folder and
    // leaves the box unticked, and so do two empty boxes.
    ui->OtherCopychk->setChecked(revisions.compare(ui->TagetDirBox->text(), Qt::CaseInsensitive) !=
                                 0);
}

// "参照" takes one folder from the folder chooser; "選択" edits a folder list in the
// sub-folder chooser, whose two bases are the folders the list applies to. A chooser that
// fails names its button's code and leaves the box as it was.
void TpropatyForm::connectChooserButtons()
{
    const auto& u = *ui;
    // Each row is a button, the box it fills and the code shown if the chooser fails.
    const QList<std::tuple<QPushButton*, QLineEdit*, const char16_t*>> folders = {
        {u.FolderB, u.TagetDirBox, u"Error:PO001"},
        {u.RevisionB, u.RevisionPathBox, u"Error:PO011"},
        {u.FolderB2, u.MirrorPathBox, u"Error:PO003"},
        {u.SFolderB1_1, u.pathBox1_1, u"Error:PO005"},
        {u.SFolderB2_1, u.PathBox2_1, u"Error:PO006"},
        {u.SFolderB1_2, u.PathBox1_2, u"Error:PO007"},
        {u.SFolderB2_2, u.PathBox2_2, u"Error:PO008"},
    };
    for (const auto& [button, box, error] : folders)
        connect(button, &QPushButton::clicked, this,
                [this, box, error] { runChooser(error, [this, box] { chooseFolder(box); }); });

    struct ListButton
    {
        QPushButton* button;
        QLineEdit* list;
        QLineEdit* base1;
        QLineEdit* base2;
        bool freeSelect; // deeper-level exclusions may name any folder below
        const char16_t* error;
    };
    // Each sync list has two buttons that pass the same two folders in swapped order. The target
    // page's lists use the target folder for both bases.
    const QList<ListButton> lists = {
        {u.GetFolderB, u.rejFolderBox, u.TagetDirBox, u.TagetDirBox, false, u"Error:PO004"},
        {u.allGetFolderB, u.allrejFolderBox, u.TagetDirBox, u.TagetDirBox, false, u"Error:PO004"},
        {u.rejfolderB1, u.rejFolderBox1, u.pathBox1_1, u.PathBox1_2, false, u"Error:PO009"},
        {u.rejfolderB1_1, u.rejFolderBox1, u.PathBox1_2, u.pathBox1_1, false, u"Error:PO009"},
        {u.allrejfolderB1, u.allrejfolderBox1, u.pathBox1_1, u.PathBox1_2, true, u"Error:PO009"},
        {u.allrejfolderB1_1, u.allrejfolderBox1, u.PathBox1_2, u.pathBox1_1, true, u"Error:PO009"},
        {u.rejfolderB2, u.rejFolderBox2, u.PathBox2_1, u.PathBox2_2, false, u"Error:PO010"},
        {u.rejfolderB2_2, u.rejFolderBox2, u.PathBox2_2, u.PathBox2_1, false, u"Error:PO010"},
        {u.allrejfolderB2, u.allrejfolderBox2, u.PathBox2_1, u.PathBox2_2, true, u"Error:PO009"},
        {u.allrejfolderB2_2, u.allrejfolderBox2, u.PathBox2_2, u.PathBox2_1, true, u"Error:PO009"},
    };
    for (const ListButton& b : lists)
        connect(b.button, &QPushButton::clicked, this, [this, b] {
            runChooser(b.error, [this, b] {
                // The chooser edits a copy of the list, and the box changes only when Choose
                // returns true.
                QString list = b.list->text();
                if (TFolderSelectForm::Choose(this, list, b.base1->text(), b.base2->text(),
                                              b.freeSelect, mIndex))
                    b.list->setText(list);
            });
        });
}

void TpropatyForm::runChooser(const char16_t* error, const std::function<void()>& choose)
{
    // Any exception thrown by the chooser is caught here and reported only by its code.
    try {
        choose();
    } catch (...) {
        InfoBox(QString::fromUtf16(error));
    }
}

void TpropatyForm::chooseFolder(QLineEdit* box)
{
    QString folder = box->text();
    // A cancelled or failed choice leaves the box untouched.
    if (!TDirSelectForm::Choose(this, folder, mIndex)) return;
    box->setText(folder);
    // setText clears QLineEdit's modified flag, so the flag is set again afterwards to mark the
    // box as edited, as typing would.
    box->setModified(true);
}

} // namespace velv
