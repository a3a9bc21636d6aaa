/*
 * Tests the per-backup property dialog TpropatyForm through its widgets, found by object name. The
 * fixture clears the global DataRecList before and after each test and adds backups with an
 * existing temporary target folder. It opens the dialog with show(), so the call returns and the
 * test can type, click and press OK. Type replaces a box's text with key events, so the box counts
 * as edited by the user. The tests follow the path from load, through the user's edits, to the
 * commit into DataRecList. A refused commit is checked by the message ScopedResponder captures,
 * the page the dialog turns to and the box that gets the focus. Some tests change globals
 * (SettingsDir, the current directory, GlobalFilters, the folder shower) and set them back at the
 * end.
 */
#include "common/GuiSupport.h"
#include "common/TestSupport.h"
#include "dialogs/FolderSelectForm.h"
#include "dialogs/PropatyForm.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/Shell.h"
#include "platform/StandardFolders.h"
#include "settings/BackUpOutcome.h"
#include "settings/FolderPlaces.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <stdexcept>

using namespace velv;
using velv::test::Child;
using velv::test::MakeTempDir;
using velv::test::ScopedResponder;

namespace {

// The refusal text for a number box; NumberBoxes, the navigation test and the Cancel test all
// compare against it whole.
const QString kInvalid = QStringLiteral("不正な値です。");
// The two sentences are joined with a bare \r, and the tests compare the whole text, so its line
// break must stay exactly as written.
const QString kMirrorRefused =
    QStringLiteral("ﾄﾞﾗｲﾌﾞが存在しないか、指定が間違っています。\r"
                   "ﾐﾗｰﾘﾝｸﾞのﾊﾟｽには制約があります。詳細はﾍﾙﾌﾟをご覧ください。");
// Expected whole in MirroringIntoADriveRootWarnsAndGoesOn; any change to the wording breaks that
// comparison.
const QString kRootWarning = QStringLiteral(
    "ﾙｰﾄﾊﾟｽが同期されています。このドライブに存在する関連のないﾌｧｲﾙはすべて削除されます。");

// The values are the tab indices of pagecontrol1 in order; BoxesAcceptNoMoreThanTheirMaximum
// checks the page object names in this order, and HelpTopicFollowsThePage walks indices 0 to 6.
enum Page { TopPage, RevisionPage, MirrorPage, SubCopy1Page, SubCopy2Page, ColourPage, LinkPage };

// Replaces the box's text the way a user does, which flags the box as modified.
void Type(QLineEdit* box, const QString& text)
{
    // Selecting first makes the typed text replace the whole box. For an empty text a Backspace
    // deletes the selection, because keyClicks with an empty string would send no key and leave
    // the old text.
    box->selectAll();
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Backspace);
    else
        QTest::keyClicks(box, text);
}

// The fixture's helpers look up controls by object name, so each test reads as the user sees the
// dialog.
class PropertyDialogTest : public ::testing::Test
{
protected:
    // DataRecList is global, so clearing it on both sides keeps other tests' records out and makes
    // the indices addBackUp returns start at 0.
    void SetUp() override { DataRecList.clear(); }
    void TearDown() override { DataRecList.clear(); }

    // A backup with an existing target folder below the test's temporary folder, and
    // automatic deletion on so that its keeping period can be typed.
    int addBackUp(const QString& name, const QString& target = {})
    {
        // The new record goes at the end, so its index is the count before the append.
        const int index = DataRecList.count();
        NewDataRec(index, name);
        DataRecList.update(index, [&](TDataRec& r) {
            // Without a target a fresh temporary folder named after the backup is made.
            // RevisionPath equal to the target means revisions kept in the target itself, which
            // CopyInsideTheTargetIsAskedFor shows passes without a question.
            r.TagetDir = target.isEmpty() ? MakeTempDir(name) : target;
            r.RevisionPath = r.TagetDir;
            // AutodelF on is what enables DateBox, which several tests type into.
            r.AutodelF = true;
        });
        return index;
    }

    std::unique_ptr<TpropatyForm> open(int index, TpropatySettings settings = {})
    {
        // The unique_ptr owns the dialog, so it is destroyed when the test's variable goes out of
        // scope or is reassigned.
        auto dialog = std::make_unique<TpropatyForm>(index, settings);
        dialog->show();
        return dialog;
    }

    QLineEdit* box(TpropatyForm& d, const char* name) { return Child<QLineEdit>(&d, name); }
    void click(TpropatyForm& d, const char* name) { Child<QAbstractButton>(&d, name)->click(); }
    // The current tab index, compared against the Page values to see where a refused commit sent
    // the user.
    int page(TpropatyForm& d) { return Child<QTabWidget>(&d, "pagecontrol1")->currentIndex(); }
};

// ---- load and store ------------------------------------------------------------------

TEST_F(PropertyDialogTest, LoadShowsTheRecordWithItsDisplayRules)
{
    const int i = addBackUp(QStringLiteral("Drawings"));
    TDataRec rec = DataRecList.at(i);
    // A keeping period of 0 loads as 1 in DateBox, while NumberBoxes shows an emptied box
    // committed as 0.
    rec.AutodelDay = 0;
    rec.AddcopyUpdateF = true; // hidden while the revision copy updates the list
    rec.MirrorDelF = true;
    // An uncommon value, so a box filled from a default could not pass by accident.
    rec.maxlistc = 321;

    DataRecList.replace(i, rec);
    auto d = open(i);
    EXPECT_EQ(d->windowTitle(), u"Drawings のプロパティ");
    EXPECT_EQ(box(*d, "BackUpNameBox")->text(), u"Drawings");
    EXPECT_EQ(box(*d, "DateBox")->text(), u"1");
    EXPECT_FALSE(Child<QCheckBox>(d.get(), "AddcopyUpdateChk")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(d.get(), "mirrorCopyGrpItem1")->isChecked());
    EXPECT_EQ(box(*d, "MaxPrintItemBox")->text(), u"321");
    // The first folder of each sync copy starts from the target folder.
    EXPECT_EQ(box(*d, "pathBox1_1")->text(), rec.TagetDir);
    EXPECT_EQ(box(*d, "PathBox2_1")->text(), rec.TagetDir);
    EXPECT_EQ(page(*d), TopPage);

    // The title follows the name as it is typed, before any commit.
    Type(box(*d, "BackUpNameBox"), QStringLiteral("Parts"));
    EXPECT_EQ(d->windowTitle(), u"Parts のプロパティ");
}

// Each flag is shown by the control of its name, and what the user sets there is stored;
// random combinations make a control bound to the wrong field show up.
TEST_F(PropertyDialogTest, EveryFlagHasItsControl)
{
    // One control per flag; for a radio pair the second button is the one meaning false, since a
    // radio cannot be unticked on its own.
    struct Binding
    {
        const char* control; // a check box, or the radio button that means true
        const char* other;   // the radio button that means false
        // A pointer to the bool member, so one loop can read and write every flag of the record.
        bool TDataRec::*field;
    };
    // Each entry ties a control's object name to the record field it must show and store.
    const QList<Binding> bindings = {
        {"taisyoChk_r", "jyogaichk_r", &TDataRec::ExttaisyoF},
        {"taisyoChk2", "jyogaichk2", &TDataRec::FoldertaisyoF},
        {"mirrorCopyGrpItem1", "mirrorCopyGrpItem0", &TDataRec::MirrorDelF},
        {"taisyoChk1_1", "jyogaiChk1_1", &TDataRec::subcopy1ExttaisyoF},
        {"taisyoChk1_2", "jyogaiChk1_2", &TDataRec::subcopy1FoldertaisyoF},
        {"taisyoChk2_1", "jyogaiChk2_1", &TDataRec::subcopy2ExttaisyoF},
        {"taisyoChk2_2", "jyogaiChk2_2", &TDataRec::subcopy2FoldertaisyoF},
        {"CopySubFolderChk", nullptr, &TDataRec::SubFoldercopyF},
        {"RevCopyChk", nullptr, &TDataRec::RevisionCopyF},
        {"UpdateListChk", nullptr, &TDataRec::UpdateListF},
        {"AutodelChk", nullptr, &TDataRec::AutodelF},
        {"AddcopyUpdateChk", nullptr, &TDataRec::AddcopyUpdateF},
        {"AllSycChk_r", nullptr, &TDataRec::AllSycF_r},
        {"BackUpSycChk_r", nullptr, &TDataRec::BackUpSycF_r},
        {"OpenSycChk_r", nullptr, &TDataRec::OpenSycF_r},
        {"CloseSycChk_r", nullptr, &TDataRec::CloseSycF_r},
        {"TaskSycChk_r", nullptr, &TDataRec::TaskSycF_r},
        {"MirrorCopyChk", nullptr, &TDataRec::MirroringF},
        {"AllSycchk_m", nullptr, &TDataRec::AllSycF_m},
        {"BackUpSycchk_m", nullptr, &TDataRec::BackUpSycF_m},
        {"OpenSycchk_m", nullptr, &TDataRec::OpenSycF_m},
        {"CloseSycchk_m", nullptr, &TDataRec::CloseSycF_m},
        {"TaskSycchk_m", nullptr, &TDataRec::TaskSycF_m},
        {"SubCopyChk1", nullptr, &TDataRec::subcopy1F},
        {"SubCopy1UpdateListChk", nullptr, &TDataRec::Subcopy1UpdateListF},
        {"CopySubFolderChk1", nullptr, &TDataRec::SubFoldercopyop1},
        {"AllSycChk_C1", nullptr, &TDataRec::AllSycF_C1},
        {"BackUpSycChk_C1", nullptr, &TDataRec::BackUpSycF_C1},
        {"OpenSycChk_C1", nullptr, &TDataRec::OpenSycF_C1},
        {"CloseSycChk_C1", nullptr, &TDataRec::CloseSycF_C1},
        {"TaskSycChk_C1", nullptr, &TDataRec::TaskSycF_C1},
        {"SubCopyChk2", nullptr, &TDataRec::subcopy2F},
        {"SubCopy2UpdateListChk", nullptr, &TDataRec::Subcopy2UpdateListF},
        {"CopySubFolderChk2", nullptr, &TDataRec::SubFoldercopyop2},
        {"AllSycChk_C2", nullptr, &TDataRec::AllSycF_C2},
        {"BackUpSycChk_C2", nullptr, &TDataRec::BackUpSycF_C2},
        {"OpenSycChk_C2", nullptr, &TDataRec::OpenSycF_C2},
        {"CloseSycChk_C2", nullptr, &TDataRec::CloseSycF_C2},
        {"TaskSycChk_C2", nullptr, &TDataRec::TaskSycF_C2},
    };
    // A fixed seed gives the same four rounds of random flags on every run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 4; ++round) {
        DataRecList.clear();
        const int i = addBackUp(QStringLiteral("Flags"));
        TDataRec rec = DataRecList.at(i);
        rec.MirrorPath = MakeTempDir(QStringLiteral("mirror"));
        for (const Binding& b : bindings)
            rec.*b.field = random() % 2;
        // Loading with both flags on unticks the add-copy list update, as
        // LoadShowsTheRecordWithItsDisplayRules shows, so the loaded state would not equal the
        // record and the first expectation would fail.
        if (rec.RevisionCopyF && rec.UpdateListF) rec.AddcopyUpdateF = false;
        // A sync copy without both folders is switched off as it is loaded.
        rec.SubcopyPath1_2 = rec.SubcopyPath2_2 = MakeTempDir(QStringLiteral("sync"));
        // Both are set to true and checked after OK: fields without a control must survive the
        // commit unchanged.
        rec.DontNewWriteF_C1 = rec.DontNewWriteF_C2 = true;
        DataRecList.replace(i, rec);
        // A copy of the record as loaded; the dialog's state and the stored result are both
        // compared to it.
        const TDataRec before = rec;

        auto d = open(i);
        for (const Binding& b : bindings) {
            auto* control = Child<QAbstractButton>(d.get(), b.control);
            EXPECT_EQ(control->isChecked(), before.*b.field) << b.control << " round " << round;
            // For a pair, the button that is not ticked is ticked, which flips the value; for
            // example, a true field with its button ticked gets the false button ticked. A check
            // box is toggled. Either way every field is inverted before OK.
            if (b.other)
                (control->isChecked() ? Child<QAbstractButton>(d.get(), b.other) : control)
                    ->setChecked(true);
            else
                control->toggle();
        }
        // Any refusal message is captured here and printed if the commit fails, naming the check
        // that stopped it.
        ScopedResponder responder;
        click(*d, "OKB");
        ASSERT_EQ(d->result(), QDialog::Accepted) << responder.texts().join(u'|').toStdString();
        // After OK each field must hold the inverse of its loaded value; a control wired to the
        // wrong field would leave one of the two fields unflipped.
        for (const Binding& b : bindings)
            EXPECT_EQ(DataRecList.at(i).*b.field, !(before.*b.field))
                << b.control << " round " << round;
        // Kept in the record only; the dialog has no control for them.
        EXPECT_TRUE(DataRecList.at(i).DontNewWriteF_C1 && DataRecList.at(i).DontNewWriteF_C2);
    }
}

TEST_F(PropertyDialogTest, TextsAreStoredCleaned)
{
    const int i = addBackUp(QStringLiteral("Texts"));
    const QString target = DataRecList.at(i).TagetDir;
    // The folder lists are open for typing only while sub-folders are copied.
    DataRecList.update(
        i, [](TDataRec& r) { r.SubFoldercopyF = r.SubFoldercopyop1 = r.SubFoldercopyop2 = true; });
    // The dialog is opened once, and every case below is typed before a single OK, so one commit
    // covers every cleaning rule.
    auto d = open(i);
    struct Case
    {
        const char* box;
        QString typed;
        // A pointer to the QString member, so one loop can compare each box with its field.
        QString TDataRec::*field;
        QString stored;
    };
    // This folder exists, but sync + "a" and sync + "d" are never created; the last check of the
    // test relies on that.
    const QString sync = MakeTempDir(QStringLiteral("sync"));
    // Examples of the cleaning: ".TXT.Doc" is stored ".txt.doc", "||a|||b|" becomes "a|b", a
    // folder typed without a trailing slash gets one, and an empty revision path is stored as the
    // target.
    const QList<Case> cases = {
        {"BackUpExtBox_r", QStringLiteral(".TXT.Doc"), &TDataRec::CopyExt,
         QStringLiteral(".txt.doc")},
        {"rejFolderBox", QStringLiteral("||a|||b|"), &TDataRec::RejectPath, QStringLiteral("a|b")},
        {"allrejFolderBox", QStringLiteral("|old|"), &TDataRec::AllRejectPath,
         QStringLiteral("old")},
        {"SycCopy1NameBox", QStringLiteral("USB"), &TDataRec::SycCopy1Name, QStringLiteral("USB")},
        {"pathBox1_1", sync + u"a", &TDataRec::SubcopyPath1_1, sync + u"a/"},
        {"PathBox1_2", sync + u"b/", &TDataRec::SubcopyPath1_2, sync + u"b/"},
        {"BackUpExtBox1", QStringLiteral(".SLDPRT"), &TDataRec::SubCopyExt1,
         QStringLiteral(".sldprt")},
        {"rejFolderBox1", QStringLiteral("x||y"), &TDataRec::SubcopyRejPath1,
         QStringLiteral("x|y")},
        {"allrejfolderBox1", QStringLiteral("z|"), &TDataRec::allSubcopyRejPath1,
         QStringLiteral("z")},
        {"SycCopy2NameBox", QStringLiteral("NAS"), &TDataRec::SycCopy2Name, QStringLiteral("NAS")},
        {"PathBox2_1", QString(), &TDataRec::SubcopyPath2_1, QString()},
        {"PathBox2_2", sync + u"d", &TDataRec::SubcopyPath2_2, sync + u"d/"},
        {"BackUpExtBox2", QStringLiteral(".XLS"), &TDataRec::SubCopyExt2, QStringLiteral(".xls")},
        {"rejFolderBox2", QStringLiteral("|p"), &TDataRec::SubcopyRejPath2, QStringLiteral("p")},
        {"allrejfolderBox2", QStringLiteral("q|||"), &TDataRec::allSubcopyRejPath2,
         QStringLiteral("q")},
        {"TagetDirBox", target.chopped(1), &TDataRec::TagetDir, target},
        {"RevisionPathBox", QString(), &TDataRec::RevisionPath, target},
    };
    // Every case is typed before the one OK below.
    for (const Case& c : cases)
        Type(box(*d, c.box), c.typed);

    ScopedResponder responder;
    click(*d, "OKB");
    // If OK is refused, the captured messages are printed so the failing case can be seen.
    ASSERT_EQ(d->result(), QDialog::Accepted) << responder.texts().join(u'|').toStdString();
    for (const Case& c : cases)
        EXPECT_EQ(DataRecList.at(i).*c.field, c.stored) << c.box;
    // The folders sync copies use are never created by the dialog.
    EXPECT_FALSE(QFileInfo::exists(sync + u"a"));
}

// ---- the commit's checks --------------------------------------------------------------

// A folder found on another drive than at its last good run, or that is no longer the folder
// it was there (a link now, where there was none), is asked about once (default No): Yes
// takes the folder as it is now. A folder typed anew loses whatever was remembered for it,
// so its next good run remembers it.
TEST_F(PropertyDialogTest, FolderOnAnotherDriveIsConfirmedAndATypedOneStartsAfresh)
{
    // Remembers the folder, then rewrites the Source entry of the matching FolderN section of the
    // places file, so the remembered place no longer matches where the folder is now.
    const auto rememberElsewhere = [](const QString& folder) {
        ASSERT_TRUE(RememberFolderPlaces({folder}));
        IniFile ini(FolderPlacesPath());
        ASSERT_TRUE(ini.load());
        // FolderN sections are numbered from 1 with no gap; the scan stops at the first N that has
        // no Path key.
        for (int n = 1; ini.hasKey(u"Folder" + QString::number(n), QStringLiteral("Path")); ++n)
            if (ini.readString(u"Folder" + QString::number(n), QStringLiteral("Path"), {}) ==
                folder)
                ini.writeString(u"Folder" + QString::number(n), QStringLiteral("Source"),
                                QStringLiteral("nas:/cad"));
        ASSERT_TRUE(ini.save());
    };
    // The user moved the folder on the same drive and left a link where it was.
    const auto replaceByLink = [](const QString& folder) {
        ASSERT_TRUE(RememberFolderPlaces({folder}));
        const QString path = WithoutTrailingSlash(folder);
        ASSERT_TRUE(QDir().rename(path, path + u".moved"));
        ASSERT_TRUE(QFile::link(path + u".moved", path));
    };
    // The places file lives under the global SettingsDir, so it points at a temporary folder for
    // this test and is set back at the end.
    const QString savedSettingsDir = SettingsDir;
    SettingsDir = MakeTempDir(QStringLiteral("settings"));
    int round = 0;
    // Four rounds: the folder changed by drive or by link, each answered No and then Yes.
    for (const bool byLink : {false, true}) {
        for (const Answer answer : {Answer::No, Answer::Yes}) {
            // Removing the places file gives each round a clean start.
            QFile::remove(FolderPlacesPath());
            // A folder of each round's own: a link left by a round is not made a target again.
            const QString target = MakeTempDir(u"moved" + QString::number(++round));
            const int index = addBackUp(QStringLiteral("A"), target);
            const QString revisions = MakeTempDir(QStringLiteral("r"));
            if (byLink)
                replaceByLink(target);
            else
                rememberElsewhere(target);
            // The revisions folder is remembered elsewhere as well, but it is typed anew below, so
            // it must not be asked about and must lose its memory.
            rememberElsewhere(revisions);
            auto d = open(index);
            // Ticking this enables RevisionPathBox so the revisions folder can be typed.
            click(*d, "OtherCopychk");
            Type(box(*d, "RevisionPathBox"), revisions);
            // The responder gives this answer to the one question the commit asks.
            ScopedResponder responder({answer});
            click(*d, "OKB");

            // Exactly one question, about the target only: the newly typed revisions folder is not
            // asked about.
            ASSERT_EQ(responder.requests().size(), 1) << byLink;
            EXPECT_TRUE(responder.requests().first().defaultNo);
            // The question starts with the target's path followed by a \r.
            EXPECT_TRUE(responder.requests().first().text.startsWith(target + u'\r'));
            // After Yes the remembered place matches again; after No it still reads as moved.
            EXPECT_EQ(CheckFolderPlace(target),
                      answer == Answer::Yes ? PlaceCheck::Same : PlaceCheck::Moved);
            // The typed folder's remembered place is erased, so its next good run remembers it
            // afresh.
            EXPECT_TRUE(RememberedPlace(revisions).isEmpty());
            DataRecList.clear();
        }
    }
    SettingsDir = savedSettingsDir;
}

// The name comparison ignores case: WORK is refused because Work exists.
TEST_F(PropertyDialogTest, NameTakenByAnotherBackUpInAnyCaseIsRefused)
{
    addBackUp(QStringLiteral("Work"));
    const int i = addBackUp(QStringLiteral("Home"));
    auto d = open(i);
    d->activateWindow();
    // The focus checks at the end need the window to be active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    // The commit starts from another page, so the test can see the refusal turn to TopPage.
    Child<QTabWidget>(d.get(), "pagecontrol1")->setCurrentIndex(ColourPage);
    Type(box(*d, "BackUpNameBox"), QStringLiteral("WORK"));
    // A valid keeping period typed before the refusal; it must reach neither the record nor be
    // lost from the box.
    Type(box(*d, "DateBox"), QStringLiteral("30"));

    ScopedResponder responder;
    click(*d, "OKB");
    EXPECT_EQ(responder.texts(), QStringList{QStringLiteral("WORK は既に使われています。")});
    EXPECT_EQ(d->result(), 0);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(page(*d), TopPage);
    EXPECT_EQ(d->focusWidget(), box(*d, "BackUpNameBox"));
    // Nothing of the refused commit reached the record; what was typed is still there.
    EXPECT_EQ(DataRecList.at(i).BackUpName, u"Home");
    // Still the value the record had before the dialog, because the refused commit wrote nothing.
    EXPECT_EQ(DataRecList.at(i).AutodelDay, 14);
    EXPECT_EQ(box(*d, "DateBox")->text(), u"30");
}

// A name already held by another backup passes when it is loaded unchanged; only a typed name is
// compared.
TEST_F(PropertyDialogTest, LoadedNameIsKeptEvenWhenAnotherBackUpHasIt)
{
    addBackUp(QStringLiteral("Same"));
    const int i = addBackUp(QStringLiteral("Other"));
    DataRecList.update(i, [&](TDataRec& r) { r.BackUpName = QStringLiteral("SAME"); });
    QStringList committed;
    auto d = open(i);
    // The signal carries the index and the name; they are joined so one list records both.
    QObject::connect(
        d.get(), &TpropatyForm::backUpNameCommitted, d.get(),
        [&](int index, const QString& name) { committed << QString::number(index) + name; });
    ScopedResponder responder;
    click(*d, "OKB");
    EXPECT_TRUE(responder.texts().isEmpty());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // Index 1 joined with the stored name; the name keeps the case it was loaded with.
    EXPECT_EQ(committed, QStringList{QStringLiteral("1SAME")});
}

TEST_F(PropertyDialogTest, NewBackUpGetsItsTargetFolderCreated)
{
    // A new record with no target folder; index 0 because DataRecList was cleared in SetUp.
    NewDataRec(0, QStringLiteral("BackUpList"));
    // Three levels that do not exist yet: the commit must create all of them.
    const QString target = test::TestRoot() + u"/new/deep/work";
    auto d = open(0);
    Type(box(*d, "TagetDirBox"), target);

    ScopedResponder responder;
    click(*d, "OKB");
    EXPECT_TRUE(responder.texts().isEmpty()) << responder.texts().join(u'|').toStdString();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_TRUE(QFileInfo(target).isDir());
    const TDataRec rec = DataRecList.at(0);
    EXPECT_EQ(rec.TagetDir, target + u"/");
    // A new backup's revision path and its remembered current folder both take the target, and
    // LastBackUp is set to "clear".
    EXPECT_EQ(rec.RevisionPath, target + u"/"); // an empty revision path is the target
    EXPECT_EQ(rec.LastBackUp, u"clear");
    EXPECT_EQ(rec.OldCurDir, target + u"/");
}

TEST_F(PropertyDialogTest, NewBackUpWithoutTargetFolderIsRefused)
{
    NewDataRec(0, QStringLiteral("BackUpList"));
    auto d = open(0);
    // OK is pressed from another page, to show that the refusal turns back to TopPage.
    Child<QTabWidget>(d.get(), "pagecontrol1")->setCurrentIndex(MirrorPage);

    ScopedResponder responder;
    click(*d, "OKB");
    EXPECT_EQ(responder.texts(), QStringList{QStringLiteral("対象ﾌｫﾙﾀﾞを入力してください。")});
    EXPECT_EQ(page(*d), TopPage);
    EXPECT_EQ(d->focusWidget(), box(*d, "TagetDirBox"));
    EXPECT_EQ(d->result(), 0);
}

// A target folder that was loaded and left as it is passes even when the folder is gone, and its
// LastBackUp is kept.
TEST_F(PropertyDialogTest, UnchangedTargetIsNeitherTestedNorCleared)
{
    const int i = addBackUp(QStringLiteral("Gone"));
    const QString target = DataRecList.at(i).TagetDir;
    // The folder is removed before the dialog opens; the commit must not recreate it.
    QDir(target).removeRecursively();
    DataRecList.update(i,
                       [&](TDataRec& r) { r.LastBackUp = QStringLiteral("2024年03月05日 10:00"); });
    auto d = open(i);
    ScopedResponder responder;
    click(*d, "OKB");
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_FALSE(QFileInfo::exists(target)); // the engine reports a missing target at run time
    EXPECT_EQ(DataRecList.at(i).LastBackUp, u"2024年03月05日 10:00");
}

TEST_F(PropertyDialogTest, RevisionPathMustBeUsable)
{
    const int i = addBackUp(QStringLiteral("Rev"));
    auto d = open(i);
    // The revision folder box is enabled only after this tick.
    click(*d, "OtherCopychk");
    // An absolute path with an empty part between two slashes; the commit refuses it and turns to
    // RevisionPage.
    Type(box(*d, "RevisionPathBox"), QStringLiteral("/data//revisions"));
    ScopedResponder responder;
    click(*d, "OKB");
    EXPECT_EQ(responder.texts(), QStringList{QStringLiteral("ﾌｫﾙﾀﾞの指定が間違っています。")});
    EXPECT_EQ(page(*d), RevisionPage);
    EXPECT_EQ(d->focusWidget(), box(*d, "RevisionPathBox"));
}

// A folder typed without its full path would depend on where the program runs; an
// extension or folder list the selection rules could never match is refused as well.
TEST_F(PropertyDialogTest, FoldersWithoutTheirFullPathAndBrokenListsAreRefused)
{
    const QString extensions =
        QStringLiteral("拡張子に「/」や「|」は使えません。\r"
                       "先頭に半角のピリオド'.'をつけて列挙します ( 例 .txt.doc.xls )");
    const QString names = QStringLiteral("ｻﾌﾞﾌｫﾙﾀﾞにはﾌｫﾙﾀﾞの名前を「|」で区切って指定します。\r"
                                         "「/」を含むﾊﾟｽは指定できません。");
    const QString folder = QStringLiteral("ﾌｫﾙﾀﾞの指定が間違っています。");
    struct Case
    {
        const char* box;
        const char* typed;
        int page;
        QString message;
    };
    const QList<Case> cases = {
        {"TagetDirBox", "work", TopPage,
         QStringLiteral("対象ﾌｫﾙﾀﾞが見つからないか、指定が間違っています。")},
        {"TagetDirBox", "~/work", TopPage,
         QStringLiteral("対象ﾌｫﾙﾀﾞが見つからないか、指定が間違っています。")},
        {"RevisionPathBox", "revisions", RevisionPage,
         QStringLiteral("ﾌｫﾙﾀﾞの指定が間違っています。")},
        {"MirrorPathBox", "~/mirror", MirrorPage, kMirrorRefused},
        {"PathBox1_2", "usb/backup", SubCopy1Page, folder},
        {"PathBox2_1", "./work", SubCopy2Page, folder},
        {"BackUpExtBox_r", ".txt/.doc", TopPage, extensions},
        {"BackUpExtBox2", ".txt|.doc", SubCopy2Page, extensions},
        {"rejFolderBox", "cad|old/2023", TopPage, names},
        {"allrejfolderBox1", "tmp|/work/tmp", SubCopy1Page, names},
    };
    // The test runs in an empty temporary folder. A relative path the dialog resolved and created
    // would appear there, and the check after the loop expects none.
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(MakeTempDir(QStringLiteral("cwd")));
    for (const Case& c : cases) {
        DataRecList.clear();
        const int i = addBackUp(QStringLiteral("Relative"));
        // The sub-folder lists of the target and the first sync copy are enabled only while their
        // sub-folders are copied.
        DataRecList.update(i, [](TDataRec& r) { r.SubFoldercopyF = r.SubFoldercopyop1 = true; });
        auto d = open(i);
        // Both ticks are needed, so the mirror and revision boxes are enabled and their checks
        // run; both are off as addBackUp leaves them.
        click(*d, "MirrorCopyChk");
        click(*d, "OtherCopychk");
        // "~/work" is refused like "work": a tilde is not taken as a home folder.
        Type(box(*d, c.box), QString::fromUtf8(c.typed));
        ScopedResponder responder;
        click(*d, "OKB");
        // One case per round: each refusal gives exactly its message, turns to its page and
        // focuses its box.
        EXPECT_EQ(responder.texts(), QStringList{c.message}) << c.typed;
        EXPECT_EQ(page(*d), c.page) << c.typed;
        EXPECT_EQ(d->result(), 0) << c.typed;
        EXPECT_EQ(d->focusWidget(), box(*d, c.box)) << c.typed;
    }
    // Nothing was created relative to the current folder by any case.
    EXPECT_TRUE(QDir::current().isEmpty());
    QDir::setCurrent(cwd);
}

TEST_F(PropertyDialogTest, NumberBoxes)
{
    struct Case
    {
        const char* box;
        QString typed;
        // -1 marks a refused value; every other number is what must be stored.
        int stored; // -1: refused
        int page;
        QString shownAfter;
    };
    // An emptied DateBox commits 0 and shows "0". An emptied MaxPrintItemBox keeps the loaded 333
    // and shows it again. A typed 10 is stored as 50 while the box keeps showing 10.
    const QList<Case> cases = {
        {"DateBox", QString(), 0, RevisionPage, QStringLiteral("0")},
        {"DateBox", QStringLiteral("abc"), -1, RevisionPage, QStringLiteral("abc")},
        {"DateBox", QStringLiteral("-5"), -1, RevisionPage, QStringLiteral("-5")},
        {"DateBox", QStringLiteral("365"), 365, RevisionPage, QStringLiteral("365")},
        {"MaxPrintItemBox", QStringLiteral("10"), 50, ColourPage, QStringLiteral("10")},
        {"MaxPrintItemBox", QStringLiteral("9999"), 9999, ColourPage, QStringLiteral("9999")},
        {"MaxPrintItemBox", QString(), 333, ColourPage, QStringLiteral("333")},
        {"MaxPrintItemBox", QStringLiteral("x1"), -1, ColourPage, QStringLiteral("x1")},
    };
    for (const Case& c : cases) {
        DataRecList.clear();
        const int i = addBackUp(QStringLiteral("Numbers"));
        // 333 is set first, so an emptied box can be told apart from a default being written in.
        DataRecList.update(i, [&](TDataRec& r) { r.maxlistc = 333; });
        auto d = open(i);
        Type(box(*d, c.box), c.typed);
        ScopedResponder responder;
        click(*d, "OKB");
        const std::string what = std::string(c.box) + " '" + c.typed.toStdString() + "'";
        EXPECT_EQ(box(*d, c.box)->text(), c.shownAfter) << what;
        // A refused value keeps the dialog open with the text as typed, on the box's page and with
        // the focus in it.
        if (c.stored < 0) {
            EXPECT_EQ(responder.texts(), QStringList{kInvalid}) << what;
            EXPECT_EQ(page(*d), c.page) << what;
            EXPECT_EQ(d->focusWidget(), box(*d, c.box)) << what;
            continue;
        }
        EXPECT_EQ(d->result(), QDialog::Accepted) << what;
        const TDataRec rec = DataRecList.at(i);
        // The case's page tells which field its box feeds: DateBox the keeping period,
        // MaxPrintItemBox the list size.
        EXPECT_EQ(c.page == RevisionPage ? rec.AutodelDay : rec.maxlistc, c.stored) << what;
    }
}

// The mirror destination may be neither a target folder nor one of its ancestors, and two
// mirrors may not lie inside each other; a mirror inside its own target is allowed.
TEST_F(PropertyDialogTest, MirrorConstraint)
{
    // Every path below lies under this folder; only some of them exist.
    const QString root = MakeTempDir(QStringLiteral("mirror"));
    struct Case
    {
        const char* what;
        QString target;      // typed into the edited backup
        QString mirror;      // typed into the edited backup
        QString otherMirror; // the other backup's mirror path
        bool otherMirroring;
        bool refused;
    };
    const QString work = root + u"work/";
    // Each case is committed on its own: for example, root + "WORK" is refused as the edited
    // backup's own target root + "work/", with the case ignored.
    const QList<Case> cases = {
        {"ancestor of own target", work, root, {}, false, true},
        {"own target itself, other case", work, root + u"WORK", {}, false, true},
        {"ancestor of the other target", work, root + u"other", {}, false, true},
        {"contains the other mirror", work, root + u"m/", root + u"m/sub/", true, true},
        {"inside the other mirror", work, root + u"m/sub/", root + u"m/", true, true},
        {"other mirror switched off", work, root + u"m/sub/", root + u"m/", false, false},
        {"beside the other mirror", work, root + u"m2/", root + u"m/", true, false},
    };
    for (const Case& c : cases) {
        DataRecList.clear();
        // The other backup's target is below root + "other", so a mirror at root + "other" is one
        // of its ancestors.
        const int other = addBackUp(QStringLiteral("Other"), root + u"other/target/");
        DataRecList.update(other, [&](TDataRec& r) {
            // A mirror that is switched off is not compared, which the case "other mirror switched
            // off" relies on.
            r.MirroringF = c.otherMirroring;
            r.MirrorPath = c.otherMirror;
        });
        const int i = addBackUp(QStringLiteral("Edited"));
        auto d = open(i);
        // Mirroring is off as the record is loaded; this tick enables MirrorPathBox and its
        // checks.
        click(*d, "MirrorCopyChk");
        Type(box(*d, "TagetDirBox"), c.target);
        Type(box(*d, "MirrorPathBox"), c.mirror);
        ScopedResponder responder;
        click(*d, "OKB");
        if (c.refused) {
            EXPECT_EQ(responder.texts(), QStringList{kMirrorRefused}) << c.what;
            EXPECT_EQ(page(*d), MirrorPage) << c.what;
            EXPECT_EQ(d->focusWidget(), box(*d, "MirrorPathBox")) << c.what;
        } else {
            EXPECT_TRUE(responder.texts().isEmpty()) << c.what;
            EXPECT_EQ(d->result(), QDialog::Accepted) << c.what;
            // An accepted mirror is stored with a trailing slash added.
            EXPECT_EQ(DataRecList.at(i).MirrorPath, WithSlash(c.mirror)) << c.what;
        }
    }
}

// A copy inside the target shares the target's disk: it is kept only when the user says so.
// Revisions kept in the target itself are the usual set-up and pass unasked.
TEST_F(PropertyDialogTest, CopyInsideTheTargetIsAskedFor)
{
    struct Case
    {
        const char* what;
        const char* checkBox; // switches the copy kind on
        const char* folderBox;
        // Appended to the target; an empty folder makes the copy's path the target itself.
        QString folder; // relative to the target; empty: the target itself
        Answer answer;
        bool asked;
        bool accepted;
        Page page;
    };
    const QList<Case> cases = {
        {"mirror inside, No", "MirrorCopyChk", "MirrorPathBox", QStringLiteral("mirror/"),
         Answer::No, true, false, MirrorPage},
        {"mirror inside, Yes", "MirrorCopyChk", "MirrorPathBox", QStringLiteral("mirror/"),
         Answer::Yes, true, true, MirrorPage},
        {"revisions inside, No", "OtherCopychk", "RevisionPathBox", QStringLiteral("rev/"),
         Answer::No, true, false, RevisionPage},
        {"revisions inside, Yes", "OtherCopychk", "RevisionPathBox", QStringLiteral("rev/"),
         Answer::Yes, true, true, RevisionPage},
        {"revisions in the target itself",
         "OtherCopychk",
         "RevisionPathBox",
         {},
         Answer::No,
         false,
         true,
         RevisionPage},
    };
    for (const Case& c : cases) {
        DataRecList.clear();
        const int i = addBackUp(QStringLiteral("Inside"));
        const QString target = DataRecList.at(i).TagetDir;
        // With the revision copy on, the revision box and its checks take part.
        DataRecList.update(i, [&](TDataRec& r) { r.RevisionCopyF = true; });
        auto d = open(i);
        click(*d, c.checkBox);
        // Typed as the target plus the case's folder; for example, target + "mirror/" lies inside
        // the target.
        Type(box(*d, c.folderBox), target + c.folder);
        // The one answer given to the question, if one is asked.
        ScopedResponder responder({c.answer});
        click(*d, "OKB");
        if (c.asked) {
            ASSERT_EQ(responder.requests().size(), 1) << c.what;
            const MessageRequest& question = responder.requests().first();
            // The question defaults to No, so pressing Enter does not keep a copy on the target's
            // disk.
            EXPECT_TRUE(question.defaultNo) << c.what;
            // The question names the copy's folder after a \r that follows its opening phrase.
            EXPECT_TRUE(
                question.text.contains(u"が対象ﾌｫﾙﾀﾞの中にあります。\r" + target + c.folder))
                << question.text.toStdString();
            EXPECT_TRUE(question.text.contains(u"同じﾃﾞｨｽｸ")) << c.what;
        } else {
            EXPECT_TRUE(responder.texts().isEmpty()) << c.what;
        }
        EXPECT_EQ(d->result() == QDialog::Accepted, c.accepted) << c.what;
        // A refused copy turns to the page of its box and puts the focus there.
        if (!c.accepted) {
            EXPECT_EQ(page(*d), c.page) << c.what;
            EXPECT_EQ(d->focusWidget(), box(*d, c.folderBox)) << c.what;
        }
    }
}

TEST_F(PropertyDialogTest, MirrorPathIsNotCheckedWhileMirroringIsOff)
{
    const int i = addBackUp(QStringLiteral("Off"));
    auto d = open(i);
    // The target itself as mirror would be refused if checked; with mirroring off the commit
    // passes without a message.
    Type(box(*d, "MirrorPathBox"), DataRecList.at(i).TagetDir);
    ScopedResponder responder;
    click(*d, "OKB");
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_TRUE(responder.texts().isEmpty());
}

TEST_F(PropertyDialogTest, MirroringIntoADriveRootWarnsAndGoesOn)
{
    struct Case
    {
        const char* what;
        // A null QString here means the box is not typed into at all.
        QString mirror; // null: leave the loaded (empty) box as it is
        bool mirroring;
        bool typed;
        bool warned;
    };
    // Only mirroring into the mount folder warns, including an empty box for a new mirror; an
    // incremental copy or a folder below the mount does not.
    const QList<Case> cases = {
        {"medium's mount folder", QStringLiteral("/mnt/backupdisk/"), true, true, true},
        {"empty box of a new mirror", QString(), true, false, true},
        {"incremental copy", QStringLiteral("/mnt/backupdisk/"), false, true, false},
        {"folder on the medium", QStringLiteral("/mnt/backupdisk/cad/"), true, true, false},
    };
    for (const Case& c : cases) {
        DataRecList.clear();
        const int i = addBackUp(QStringLiteral("Root"));
        auto d = open(i);
        click(*d, "MirrorCopyChk");
        // mirrorCopyGrpItem1 chooses mirroring, mirrorCopyGrpItem0 the incremental copy;
        // MirrorDelF follows the choice.
        click(*d, c.mirroring ? "mirrorCopyGrpItem1" : "mirrorCopyGrpItem0");
        if (c.typed) Type(box(*d, "MirrorPathBox"), c.mirror);
        ScopedResponder responder;
        click(*d, "OKB");
        EXPECT_EQ(responder.texts(), c.warned ? QStringList{kRootWarning} : QStringList{})
            << c.what;
        // The warning does not stop the commit: every case is accepted.
        EXPECT_EQ(d->result(), QDialog::Accepted) << c.what;
        EXPECT_EQ(DataRecList.at(i).MirrorDelF, c.mirroring) << c.what;
    }

    // A root path loaded unchanged is not warned about again.
    DataRecList.update(0, [&](TDataRec& r) { r.MirrorPath = QStringLiteral("/mnt/backupdisk/"); });
    auto d = open(0);
    ScopedResponder responder;
    click(*d, "OKB");
    EXPECT_TRUE(responder.texts().isEmpty());
}

// ---- navigation and closing -----------------------------------------------------------

TEST_F(PropertyDialogTest, NavigationCommitsAndStopsOnAFailingCommit)
{
    for (const char* name : {"First", "Second", "Third"})
        addBackUp(QString::fromLatin1(name));
    // The middle of three backups, so both directions can move.
    auto d = open(1);
    auto* back = Child<QPushButton>(d.get(), "BackB");
    auto* next = Child<QPushButton>(d.get(), "NextB");

    // A keeping period that cannot be read makes every commit fail.
    Type(box(*d, "DateBox"), QStringLiteral("abc"));
    ScopedResponder responder;
    // Next and Back each try to commit first; both are refused with the same message and the
    // dialog stays on index 1.
    next->click();
    back->click();
    EXPECT_EQ(responder.texts(), (QStringList{kInvalid, kInvalid}));
    EXPECT_EQ(d->propertyActiveindex(), 1);
    EXPECT_EQ(box(*d, "BackUpNameBox")->text(), u"Second");

    // With a valid value Next commits backup 1 and loads backup 2.
    Type(box(*d, "DateBox"), QStringLiteral("7"));
    next->click();
    EXPECT_EQ(d->propertyActiveindex(), 2);
    EXPECT_EQ(DataRecList.at(1).AutodelDay, 7);
    EXPECT_EQ(box(*d, "BackUpNameBox")->text(), u"Third");
    EXPECT_EQ(d->windowTitle(), u"Third のプロパティ");

    // Next and Back do nothing past either end, and show no message there.
    next->click(); // already on the last backup
    EXPECT_EQ(d->propertyActiveindex(), 2);
    back->click();
    back->click();
    EXPECT_EQ(d->propertyActiveindex(), 0);
    back->click();
    EXPECT_EQ(d->propertyActiveindex(), 0);
    // Still only the two refusals from the start.
    EXPECT_EQ(responder.texts().size(), 2);
    EXPECT_TRUE(d->isVisible());
}

TEST_F(PropertyDialogTest, CancelKeepsCommittedNeighboursAndRestoresTheBackUpOnShow)
{
    addBackUp(QStringLiteral("Kept"));
    const int i = addBackUp(QStringLiteral("Edited"));
    const TDataRec before = DataRecList.at(i);
    auto d = open(0);
    // This edit is committed by NextB below, and Cancel must not undo it.
    Type(box(*d, "BackUpNameBox"), QStringLiteral("Kept2"));
    click(*d, "NextB");
    ASSERT_EQ(d->propertyActiveindex(), i);

    Type(box(*d, "BackUpNameBox"), QStringLiteral("Renamed"));
    // Every kind of field of the second backup is changed, so a partial write by the refused
    // commit would show in one of them.
    Type(box(*d, "TagetDirBox"), MakeTempDir(QStringLiteral("elsewhere")));
    click(*d, "OtherCopychk");
    click(*d, "MirrorCopyChk");
    Type(box(*d, "RevisionPathBox"), MakeTempDir(QStringLiteral("revisions")));
    Type(box(*d, "MirrorPathBox"), MakeTempDir(QStringLiteral("mirror")));
    Type(box(*d, "DateBox"), QStringLiteral("99"));
    Child<QCheckBox>(d.get(), "RevCopyChk")->setChecked(false);
    // The last box checked refuses this, so every earlier check has passed before the commit is
    // stopped.
    Type(box(*d, "MaxPrintItemBox"), QStringLiteral("many"));
    ScopedResponder responder;
    click(*d, "OKB"); // refused at the last step
    EXPECT_EQ(responder.texts(), QStringList{kInvalid});
    // Cancel after a refused OK must leave the record as it was when loaded.
    click(*d, "CancelB");

    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_EQ(DataRecList.at(0).BackUpName, u"Kept2");
    const TDataRec rec = DataRecList.at(i);
    EXPECT_EQ(rec.BackUpName, before.BackUpName);
    EXPECT_EQ(rec.TagetDir, before.TagetDir);
    EXPECT_EQ(rec.RevisionPath, before.RevisionPath);
    EXPECT_EQ(rec.MirrorPath, before.MirrorPath);
    EXPECT_EQ(rec.AutodelDay, before.AutodelDay);
    // Cancel means no change: the refused commit wrote nothing else either.
    EXPECT_TRUE(rec.RevisionCopyF);
    EXPECT_EQ(rec.LastBackUp, before.LastBackUp);
}

TEST_F(PropertyDialogTest, LinkagePageEditsTheSameFlags)
{
    const int i = addBackUp(QStringLiteral("Links"));
    // CloseSycF_C2 is set false so its linkage-page box is seen unticked at load.
    DataRecList.update(i, [&](TDataRec& r) { r.CloseSycF_C2 = false; });
    auto d = open(i);
    auto* tabs = Child<QTabWidget>(d.get(), "pagecontrol1");
    EXPECT_FALSE(Child<QCheckBox>(d.get(), "CloseSycChk_c22")->isChecked());

    // Leaving the page hands the ticks back...
    tabs->setCurrentIndex(LinkPage);
    // Boxes whose names end in 2 are the linkage page's copies of flags that other pages also
    // show.
    Child<QCheckBox>(d.get(), "TaskSycChk_r2")->setChecked(false);
    tabs->setCurrentIndex(RevisionPage);
    // Leaving the linkage page copied the untick back to the revision page's box.
    EXPECT_FALSE(Child<QCheckBox>(d.get(), "TaskSycChk_r")->isChecked());
    // ...and so does OK pressed on it.
    tabs->setCurrentIndex(LinkPage);
    Child<QCheckBox>(d.get(), "CloseSycChk_c22")->setChecked(true);
    Child<QCheckBox>(d.get(), "AllSycChk_m2")->setChecked(false);
    // OK pressed on the linkage page stores its boxes without leaving the page first.
    click(*d, "OKB");
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_TRUE(DataRecList.at(i).CloseSycF_C2);
    EXPECT_FALSE(DataRecList.at(i).AllSycF_m);
    EXPECT_FALSE(DataRecList.at(i).TaskSycF_r);
}

// ---- help and first showing -----------------------------------------------------------

TEST_F(PropertyDialogTest, ColourBoxesCommitAsTheyAreLeftAndOkKeepsThem)
{
    const int i = addBackUp(QStringLiteral("Work"));
    DataRecList.update(i, [&](TDataRec& r) {
        r.filttext = {};
        // Only row 0 has an entry: ".dwg" in its first column.
        r.filttext[0] = {QStringLiteral(".dwg"), QString(), QString()};
    });
    auto d = open(i);
    // Focus changes, which commit a colour box, take effect only in an active window.
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    Child<QTabWidget>(d.get(), "pagecontrol1")->setCurrentIndex(ColourPage);
    struct Case
    {
        const char* box;
        const char16_t* typed;
        const char16_t* refusal; // nullptr: accepted
        const char16_t* shown;
    };
    // Box names are filtbox plus row and column counted from 1, so filtbox21 is sfilttext[1][0].
    // "dwg" in row 1 is refused while ".dwg" is in row 0, and ".dw" in row 0 passes.
    const Case cases[] = {
        {"filtbox21", u".XLS", nullptr, u".xls"},
        {"filtbox22", u"a/b", u"ﾌｧｲﾙ名として設定不能な文を含んでいます。\r", u"a/b"},
        {"filtbox23", u"dwg", u"設定が重複しています。", u"dwg"},
        {"filtbox12", u".dw", nullptr, u".dw"}, // the same row is not compared
    };
    for (const Case& c : cases) {
        ScopedResponder responder;
        QLineEdit* edit = box(*d, c.box);
        edit->setFocus();
        Type(edit, QString::fromUtf16(c.typed));
        // Moving the focus away is what commits the box and runs its check.
        box(*d, "filtbox73")->setFocus();
        QStringList expected;
        if (c.refusal) expected << QString::fromUtf16(c.refusal);
        EXPECT_EQ(responder.texts(), expected) << c.box;
        EXPECT_EQ(edit->text(), QString::fromUtf16(c.shown)) << c.box;
        // The refused text is emptied and committed, so the next case starts from an accepted
        // state.
        if (c.refusal) Type(edit, QString()); // empty text is always accepted
        box(*d, "filtbox73")->setFocus();
    }
    // sfilttext is the dialog's working copy, updated as each box is left; OK writes it into the
    // record.
    EXPECT_EQ(d->sfilttext[1][0], u".xls");
    EXPECT_TRUE(d->sfilttext[1][1].isEmpty());
    click(*d, "OKB");
    EXPECT_EQ(DataRecList.at(i).filttext[1][0], u".xls");
    EXPECT_EQ(DataRecList.at(i).filttext[0][1], u".dw");
}

TEST_F(PropertyDialogTest, ColourDefaultsAreTakenAndSaved)
{
    // GlobalFilters is global; it is saved here and set back at the end of the test.
    const Tfilttext saved = GlobalFilters;
    GlobalFilters = {};
    // Row 6, column 2, which filtbox73 shows.
    GlobalFilters[6][2] = QStringLiteral(".pdf");
    const int i = addBackUp(QStringLiteral("Work"));
    auto d = open(i);
    box(*d, "filtbox11")->setText(QStringLiteral("typed"));
    // Taking the defaults replaces every box, including text the user typed.
    click(*d, "SetDefaultCollorB");
    EXPECT_EQ(box(*d, "filtbox73")->text(), u".pdf");
    EXPECT_TRUE(box(*d, "filtbox11")->text().isEmpty());
    // Set straight into the working copy, to see what Save writes to the defaults.
    d->sfilttext[0][0] = QStringLiteral(".step");
    {
        // A No answer must leave the defaults untouched.
        ScopedResponder responder({Answer::No});
        click(*d, "SaveDefaultB");
        EXPECT_EQ(responder.texts(),
                  QStringList{QStringLiteral("現在の設定をデフォルトに保存しますか?")});
        EXPECT_TRUE(GlobalFilters[0][0].isEmpty());
    }
    ScopedResponder responder({Answer::Yes});
    click(*d, "SaveDefaultB");
    EXPECT_EQ(GlobalFilters[0][0], u".step");
    GlobalFilters = saved;
}

TEST_F(PropertyDialogTest, HelpTopicFollowsThePage)
{
    const int i = addBackUp(QStringLiteral("Help"));
    // The help topic sent for each page, in page order; the test compares them as given.
    const QList<int> expected = {13, 15, 61, 14, 14, 12, 65};
    auto d = open(i);
    QSignalSpy spy(d.get(), &TpropatyForm::helpRequested);
    auto* tabs = Child<QTabWidget>(d.get(), "pagecontrol1");
    for (int p = 0; p < expected.size(); ++p) {
        tabs->setCurrentIndex(p);
        click(*d, "HelpB");
        EXPECT_EQ(spy.takeFirst().at(0).toInt(), expected[p]) << "page " << p;
    }
    // F1 is pressed while the last page is still current, so it gives that page's topic.
    QTest::keyClick(d.get(), Qt::Key_F1);
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), 65);

    ScopedResponder responder;
    // A first set-up opens with a different help context, one opening message, and the focus in
    // the name box.
    auto first = open(i, {.SetupDoneF = false});
    EXPECT_EQ(first->property("helpContext").toInt(), 21);
    ASSERT_EQ(responder.texts().size(), 1);
    EXPECT_TRUE(responder.texts()[0].startsWith(u"最初に「ﾊﾞｯｸｱｯﾌﾟの名前」と、「対象ﾌｫﾙﾀﾞ」"));
    EXPECT_EQ(first->focusWidget(), box(*first, "BackUpNameBox"));
}

// ---- the form -------------------------------------------------------------------------

TEST_F(PropertyDialogTest, BoxesAcceptNoMoreThanTheirMaximum)
{
    const int i = addBackUp(QStringLiteral("Form"));
    auto d = open(i);
    // The path boxes take what the system takes (PathBoxTest).
    const QList<std::pair<const char*, int>> limits = {
        {"BackUpNameBox", 40},      {"BackUpExtBox_r", 1000}, {"rejFolderBox", 1000},
        {"allrejFolderBox", 1000},  {"DateBox", 3},           {"SycCopy1NameBox", 40},
        {"BackUpExtBox1", 1000},    {"rejFolderBox1", 1000},  {"allrejfolderBox1", 1000},
        {"SycCopy2NameBox", 40},    {"BackUpExtBox2", 1000},  {"rejFolderBox2", 1000},
        {"allrejfolderBox2", 1000}, {"filtbox11", 100},       {"filtbox73", 100},
        {"MaxPrintItemBox", 4},
    };
    for (const auto& [name, limit] : limits)
        EXPECT_EQ(box(*d, name)->maxLength(), limit) << name;

    const auto tabs = Child<QTabWidget>(d.get(), "pagecontrol1");
    const QStringList pages = {QStringLiteral("TopSheet"),       QStringLiteral("RivisionSheet"),
                               QStringLiteral("MirrorTabSheet"), QStringLiteral("SubCopy1Seet"),
                               QStringLiteral("SubCopy2Seet"),   QStringLiteral("colorSetSeet"),
                               QStringLiteral("AutosetSeet")};
    for (int p = 0; p < pages.size(); ++p)
        EXPECT_EQ(tabs->widget(p)->objectName(), pages[p]);
    // OK is the default button when the dialog opens on TopPage.
    EXPECT_TRUE(Child<QPushButton>(d.get(), "OKB")->isDefault());
    EXPECT_EQ(Child<QPushButton>(d.get(), "BackB")->text(), u"<<前(&B)");
    EXPECT_EQ(Child<QPushButton>(d.get(), "NextB")->text(), u">>次(&F)");
}

// ---- behaviour between load and commit -----------------------------------------------

// Every rule that enables, unticks or shows a control, as the user meets it: a backup
// loaded with some settings, perhaps a few clicks, and the controls' states after them.
TEST_F(PropertyDialogTest, ControlsFollowTheirRules)
{
    struct Case
    {
        const char* what;
        // Defaults leave the record, the settings, the clicks and the expectations empty, so each
        // case names only what it checks.
        std::function<void(TDataRec&)> record = [](TDataRec&) {};
        TpropatySettings settings = {};
        // A step "page:N" selects page N, "clear:Box" empties the box Box, and any other text is
        // clicked as a button name.
        QList<const char*> clicks = {}; // "page:N" selects page N
        QStringList on = {};            // enabled
        QStringList off = {};           // disabled
        QStringList unticked = {};
        // Left empty, the mirror warning is not checked; true or false says whether it must be
        // shown.
        std::optional<bool> warning = {};
        // How many backups exist and which one is opened; navigation cases need three.
        int backUps = 1;
        int index = 0;
    };
    // Turns a list of names into a QStringList for the expectation fields.
    const auto L = [](std::initializer_list<const char*> names) {
        QStringList list;
        for (const char* n : names)
            list << QString::fromLatin1(n);
        return list;
    };
    // An existing folder used as the second sync folder and as a revision path kept elsewhere.
    const QString sync = MakeTempDir(QStringLiteral("sync"));
    const QList<Case> cases = {
        {.what = "sub-folders not copied, no extensions",
         .record = [](TDataRec& r) { r.SubFoldercopyF = false; },
         .off = L({"rejFolderLabel", "rejFolderBox", "GetFolderB", "allrejFolderBox",
                   "allGetFolderB", "taisyoChk_r", "jyogaichk_r", "taisyoChk2"})},
        {.what = "sub-folders copied, lists filled",
         .record =
             [](TDataRec& r) {
                 r.SubFoldercopyF = true;
                 // Filled lists enable the selection radios that an empty list leaves disabled, as
                 // the next case shows.
                 r.CopyExt = QStringLiteral(".txt");
                 r.RejectPath = QStringLiteral("a");
             },
         .on = L({"rejFolderBox", "GetFolderB", "allrejFolderBox", "allGetFolderB", "taisyoChk_r",
                  "jyogaichk_r", "taisyoChk2", "jyogaichk2"})},
        {.what = "sub-folder list empty",
         .record = [](TDataRec& r) { r.SubFoldercopyF = true; },
         .on = L({"rejFolderBox"}),
         .off = L({"taisyoChk2", "jyogaichk2"})},
        {.what = "sub-folders switched on by the user",
         .clicks = {"CopySubFolderChk"},
         .on = L({"rejFolderBox", "allGetFolderB"})},
        {.what = "first of three", .on = L({"NextB"}), .off = L({"BackB"}), .backUps = 3},
        {.what = "last of three",
         .on = L({"BackB"}),
         .off = L({"NextB"}),
         .backUps = 3,
         .index = 2},
        {.what = "revision copy off",
         .record = [](TDataRec& r) { r.RevisionCopyF = false; },
         .settings = {.AppOpenAutoExecF = true, .AppCloseAutoExecF = true},
         .on = L({"RevCopyChk"}),
         .off = L({"OtherCopychk", "AutodelChk", "DateBox", "DateLabel", "RevisionPathBox",
                   "RevisionB", "UpdateListChk", "AllSycChk_r", "BackUpSycChk_r", "OpenSycChk_r",
                   "CloseSycChk_r", "TaskSycChk_r"})},
        {.what = "revision copy into the target, no deletion",
         .record = [](TDataRec& r) { r.AutodelF = false; },
         .on = L({"OtherCopychk", "AutodelChk", "UpdateListChk", "AllSycChk_r", "TaskSycChk_r"}),
         .off = L({"DateBox", "RevisionPathLabel", "RevisionPathBox", "RevisionB"})},
        {.what = "revisions kept elsewhere and deleted",
         .record = [sync](TDataRec& r) { r.RevisionPath = sync; },
         .on = L({"DateBox", "DateLabel", "RevisionPathBox", "RevisionB"})},
        {.what = "deletion ticked while the BackUP trigger is off",
         .record =
             [](TDataRec& r) {
                 // With deletion off and the BackUP trigger off, ticking the deletion box must
                 // still enable the keeping period.
                 r.AutodelF = false;
                 r.BackUpSycF_r = false;
             },
         .clicks = {"AutodelChk"},
         .on = L({"DateBox", "DateLabel"})},
        {.what = "start and close triggers follow the program's settings",
         .settings = {.AppOpenAutoExecF = true, .AppCloseAutoExecF = false},
         .on = L({"OpenSycChk_r", "OpenSycChk_r2"}),
         .off = L({"CloseSycChk_r", "CloseSycChk_r2", "OpenSycchk_m"})},
        {.what = "mirror off",
         .off = L({"MirrorPathBox", "FolderB2", "mirrorCopyGrp", "AllSycchk_m", "BackUpSycchk_m",
                   "TaskSycchk_m", "AddcopyUpdateChk", "AllSycChk_m2"}),
         .warning = false},
        {.what = "incremental copy",
         .record = [](TDataRec& r) { r.MirroringF = true; },
         .on = L({"MirrorPathBox", "FolderB2", "mirrorCopyGrp", "AllSycchk_m", "TaskSycchk_m"}),
         .warning = false},
        {.what = "mirroring chosen",
         .record = [](TDataRec& r) { r.MirroringF = true; },
         .clicks = {"mirrorCopyGrpItem1"},
         .warning = true},
        {.what = "mirroring switched off again",
         .record =
             [](TDataRec& r) {
                 // Mirroring with deletion on; switching mirroring off disables the mirror box and
                 // hides the warning.
                 r.MirroringF = true;
                 r.MirrorDelF = true;
             },
         .clicks = {"MirrorCopyChk"},
         .off = L({"MirrorPathBox"}),
         .warning = false},
        {.what = "both copy kinds would update the list",
         .record =
             [](TDataRec& r) {
                 // With the mirror on and the revision copy also updating the list, the add-copy
                 // list update is unticked and disabled on both pages.
                 r.MirroringF = true;
                 r.AddcopyUpdateF = true;
             },
         .off = L({"AddcopyUpdateChk", "AddcopyUpdateChk2"}),
         .unticked = L({"AddcopyUpdateChk", "AddcopyUpdateChk2"})},
        {.what = "revision list update switched off by the user",
         .record = [](TDataRec& r) { r.MirroringF = true; },
         .clicks = {"UpdateListChk"},
         .on = L({"AddcopyUpdateChk"})},
        {.what = "sync copy with one folder missing",
         .record = [](TDataRec& r) { r.subcopy1F = true; },
         .off = L({"SubCopyChk1", "SubCopyChk12", "SubCopy1UpdateListChk", "AllSycChk_C1",
                   "TaskSycChk_c12"}),
         .unticked = L({"SubCopyChk1", "SubCopyChk12"})},
        {.what = "sync copy with both folders",
         .record =
             [sync](TDataRec& r) {
                 // Both folders of the second sync copy are set, so its switch and its triggers
                 // stay enabled.
                 r.subcopy2F = true;
                 r.SubcopyPath2_2 = sync;
             },
         .settings = {.AppOpenAutoExecF = false, .AppCloseAutoExecF = true},
         .on = L({"SubCopyChk2", "SubCopy2UpdateListChk", "AllSycChk_C2", "CloseSycChk_C2",
                  "CloseSycChk_c22"}),
         .off = L({"OpenSycChk_C2", "OpenSycChk_c22"})},
        {.what = "sync folder emptied by the user",
         .record =
             [sync](TDataRec& r) {
                 // Emptying the second folder of a working sync copy unticks and disables its
                 // switch.
                 r.subcopy1F = true;
                 r.SubcopyPath1_2 = sync;
             },
         .clicks = {"clear:PathBox1_2"},
         .off = L({"SubCopyChk1"}),
         .unticked = L({"SubCopyChk1"})},
        {.what = "sync selection rules",
         .record =
             [](TDataRec& r) {
                 // Each sync copy's list boxes follow its own sub-folder switch, and a selection
                 // radio is enabled only while its list has text.
                 r.SubFoldercopyop1 = false;
                 r.SubFoldercopyop2 = true;
                 r.SubCopyExt2 = QStringLiteral(".dwg");
             },
         .on = L(
             {"rejFolderBox2", "rejfolderB2", "rejfolderB2_2", "allrejfolderB2_2", "taisyoChk2_1"}),
         .off = L({"rejFolderLabel1", "rejFolderBox1", "rejfolderB1", "rejfolderB1_1",
                   "allrejfolderBox1", "allrejfolderB1", "allrejfolderB1_1", "taisyoChk1_1",
                   "taisyoChk2_2"})},
        {.what = "revision switched off on the linkage page",
         .clicks = {"page:6", "RevCopyChk2"},
         .on = L({"RevCopyChk2"}),
         .off = L({"UpdateListChk2", "AllSycChk_r2", "TaskSycChk_r2"})},
        {.what = "linkage page handed back to the revision page",
         .clicks = {"page:6", "RevCopyChk2", "page:1"},
         .off = L({"UpdateListChk", "AutodelChk"})},
    };
    for (const Case& c : cases) {
        DataRecList.clear();
        for (int k = 0; k < c.backUps; ++k)
            addBackUp(u"Rules" + QString::number(k));
        // The case's changes go to the record at the index that will be opened.
        DataRecList.update(c.index, c.record);
        auto d = open(c.index, c.settings);
        for (const char* click : c.clicks) {
            const QString step = QString::fromLatin1(click);
            // "page:" and "clear:" are 5 and 6 characters, so mid(5) is the page number and mid(6)
            // the box name.
            if (step.startsWith(u"page:"))
                Child<QTabWidget>(d.get(), "pagecontrol1")->setCurrentIndex(step.mid(5).toInt());
            else if (step.startsWith(u"clear:"))
                Type(box(*d, qPrintable(step.mid(6))), QString());
            else
                this->click(*d, click);
        }
        // Any widget by name; on, off and warning need only QWidget.
        const auto control = [&](const QString& name) {
            return Child<QWidget>(d.get(), qPrintable(name));
        };
        for (const QString& name : c.on)
            EXPECT_TRUE(control(name)->isEnabled()) << c.what << ": " << name.toStdString();
        for (const QString& name : c.off)
            EXPECT_FALSE(control(name)->isEnabled()) << c.what << ": " << name.toStdString();
        for (const QString& name : c.unticked)
            EXPECT_FALSE(Child<QCheckBox>(d.get(), qPrintable(name))->isChecked())
                << c.what << ": " << name.toStdString();
        // isHidden reads the label's own hidden flag, not whether its page is the one on screen.
        if (c.warning) {
            EXPECT_EQ(!control(QStringLiteral("MirrorArratLabel"))->isHidden(), *c.warning)
                << c.what;
        }
    }
}

TEST_F(PropertyDialogTest, BoxesFillThemselvesFromTheTargetFolder)
{
    const int i = addBackUp(QStringLiteral("Fill"));
    TDataRec rec = DataRecList.at(i);
    // A backup without a target folder, and revisions kept in another folder, so OtherCopychk
    // loads ticked.
    rec.TagetDir.clear();
    rec.RevisionPath = MakeTempDir(QStringLiteral("revisions"));
    DataRecList.replace(i, rec);
    const QString revisions = rec.RevisionPath;
    auto d = open(i);
    auto* tabs = Child<QTabWidget>(d.get(), "pagecontrol1");
    auto* other = Child<QCheckBox>(d.get(), "OtherCopychk");
    EXPECT_TRUE(other->isChecked());

    // Without a target folder the sync folders stay as they were.
    tabs->setCurrentIndex(SubCopy1Page);
    // With no target the sync folder box keeps its empty text.
    EXPECT_TRUE(box(*d, "pathBox1_1")->text().isEmpty());

    const QString target = MakeTempDir(QStringLiteral("target"));
    tabs->setCurrentIndex(TopPage);
    Type(box(*d, "TagetDirBox"), target);
    // Typing the target does not yet change the revision box; the filling happens when the page
    // changes.
    EXPECT_TRUE(box(*d, "RevisionPathBox")->text().isEmpty());
    // A sync folder set by the user is not overwritten by the filling.
    Type(box(*d, "PathBox2_1"), QStringLiteral("/srv/kept/"));
    // Changing the page fills the empty sync folder and the revision box from the target, and
    // unticks OtherCopychk.
    tabs->setCurrentIndex(RevisionPage);
    EXPECT_EQ(box(*d, "pathBox1_1")->text(), target);
    EXPECT_EQ(box(*d, "PathBox2_1")->text(), u"/srv/kept/");
    EXPECT_EQ(box(*d, "RevisionPathBox")->text(), target);
    EXPECT_FALSE(other->isChecked());
    EXPECT_FALSE(box(*d, "RevisionPathBox")->isEnabled());

    // Asking for a place of their own brings back the loaded one, and leaving it again
    // puts the revisions into the target.
    click(*d, "OtherCopychk");
    // Ticking it again brings back the revision folder the backup was loaded with.
    EXPECT_EQ(box(*d, "RevisionPathBox")->text(), revisions);
    EXPECT_TRUE(box(*d, "RevisionPathBox")->isEnabled());
    click(*d, "OtherCopychk");
    EXPECT_EQ(box(*d, "RevisionPathBox")->text(), target);

    // Enter closes the dialog from every page but the colour categories.
    auto* ok = Child<QPushButton>(d.get(), "OKB");
    tabs->setCurrentIndex(ColourPage);
    // On the colour page OK is not the default, so Enter does not close the dialog there.
    EXPECT_FALSE(ok->isDefault());
    tabs->setCurrentIndex(LinkPage);
    EXPECT_TRUE(ok->isDefault());
}

TEST_F(PropertyDialogTest, PresetExtensionListsGoInFrontOfTheBox)
{
    struct Case
    {
        QString item; // empty: nothing chosen
        QString before;
        const char* radioBefore;
        QString after;
        const char* radioAfter;
    };
    // The default exclusion list as the preset puts it in; the cases compare against it whole.
    const QString exclusions = QStringLiteral("..bak.wbk.xlk.tmp.sys.com.bat.exe.bin.---.1st.prv");
    // The preset's extensions go in front of the box's text, and only new ones are added. For
    // example, ".dwg.pdf" with the CAD preset becomes ".dxf.dwt.jww.jwc.sfc.sfz.p21.p2z.dwg.pdf".
    // The exclusion preset on an empty box chooses the exclude radio; the other cases in this list
    // end with the include radio.
    const QList<Case> cases = {
        {QStringLiteral("ﾃﾞﾌｫﾙﾄの除外"), {}, "taisyoChk_r", exclusions, "jyogaichk_r"},
        {QStringLiteral("ﾃﾞﾌｫﾙﾄの除外"), QStringLiteral(".txt"), "taisyoChk_r",
         exclusions + u".txt", "taisyoChk_r"},
        {QStringLiteral("Word・Excel"),
         {},
         "jyogaichk_r",
         QStringLiteral(".doc.xls.txt"),
         "taisyoChk_r"},
        {QStringLiteral("一太郎・花子"), QStringLiteral(".pdf"), "jyogaichk_r",
         QStringLiteral(".jaw.jbw.jfw.jsw.jtd.jxw.atr.ctl.jah.jsh.jbh.pdf"), "jyogaichk_r"},
        {QStringLiteral("DWG・DXF"),
         {},
         "jyogaichk_r",
         QStringLiteral(".dwg.dxf.dwt"),
         "taisyoChk_r"},
        {{}, {}, "jyogaichk_r", {}, "taisyoChk_r"},
        // Applied again, or over a list sharing formats: each extension once.
        {QStringLiteral("DWG・DXF"), QStringLiteral(".dwg.dxf.dwt"), "taisyoChk_r",
         QStringLiteral(".dwg.dxf.dwt"), "taisyoChk_r"},
        {QStringLiteral("CAD図面 (すべて)"), QStringLiteral(".dwg.pdf"), "taisyoChk_r",
         QStringLiteral(".dxf.dwt.jww.jwc.sfc.sfz.p21.p2z.dwg.pdf"), "taisyoChk_r"},
    };
    for (const Case& c : cases) {
        DataRecList.clear();
        const int i = addBackUp(QStringLiteral("Presets"));
        DataRecList.update(i, [&](TDataRec& r) {
            r.CopyExt = c.before;
            // The radio named taisyoChk_r stands for ExttaisyoF true, so the loaded record ticks
            // the radio the case names.
            r.ExttaisyoF = QByteArray(c.radioBefore) == "taisyoChk_r";
        });
        auto d = open(i);
        d->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
        auto* list = Child<QComboBox>(d.get(), "DefaultExtListBox");
        // findText of an empty item gives -1, and index -1 leaves no item chosen with empty text.
        list->setCurrentIndex(list->findText(c.item));
        ASSERT_EQ(list->currentText(), c.item);
        click(*d, "ExtSetButtom_r");
        QLineEdit* ext = box(*d, "BackUpExtBox_r");
        EXPECT_EQ(ext->text(), c.after) << c.item.toStdString();
        // The selected text is exactly the part put in front: the result minus the old text's
        // length from its end.
        EXPECT_EQ(ext->selectedText(), c.after.chopped(c.before.size())) << c.item.toStdString();
        EXPECT_EQ(d->focusWidget(), ext);
        EXPECT_TRUE(Child<QRadioButton>(d.get(), c.radioAfter)->isChecked())
            << c.item.toStdString();
    }

    // While the list has the focus, Enter applies it instead of closing the dialog.
    const int i = addBackUp(QStringLiteral("Enter"));
    auto d = open(i);
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    // While the preset list has the focus its apply button is the default, so Enter applies the
    // list.
    Child<QComboBox>(d.get(), "DefaultExtListBox")->setFocus();
    EXPECT_TRUE(Child<QPushButton>(d.get(), "ExtSetButtom_r")->isDefault());
    EXPECT_FALSE(Child<QPushButton>(d.get(), "OKB")->isDefault());
    box(*d, "BackUpNameBox")->setFocus();
    EXPECT_TRUE(Child<QPushButton>(d.get(), "OKB")->isDefault());
}

TEST_F(PropertyDialogTest, CopyButtonsHandTheTargetRulesToASyncCopy)
{
    struct Case
    {
        const char* button;
        const char* to;
        QString copied;
        const char* radio;      // the sync page's radio that must be chosen
        const char* subFolders; // the sync page's switch that follows, if any
    };
    const QList<Case> cases = {
        {"copyextB1_1", "BackUpExtBox1", QStringLiteral(".dwg"), "jyogaiChk1_1", nullptr},
        {"copyRejPathB1", "rejFolderBox1", QStringLiteral("a|b"), "taisyoChk1_2",
         "CopySubFolderChk1"},
        {"copyallRejPathB1", "allrejfolderBox1", QStringLiteral("old"), "taisyoChk1_2",
         "CopySubFolderChk1"},
        {"copyextB2_1", "BackUpExtBox2", QStringLiteral(".dwg"), "jyogaiChk2_1", nullptr},
        {"copyRejPathB2", "rejFolderBox2", QStringLiteral("a|b"), "taisyoChk2_2",
         "CopySubFolderChk2"},
        {"copyallRejPathB2", "allrejfolderBox2", QStringLiteral("old"), "taisyoChk2_2",
         "CopySubFolderChk2"},
    };
    for (const Case& c : cases) {
        DataRecList.clear();
        const int i = addBackUp(QStringLiteral("Copy"));
        TDataRec rec = DataRecList.at(i);
        rec.CopyExt = QStringLiteral(".dwg");
        // The target's rules are an excluded extension list and included sub-folders, so the
        // copied radio choices can be checked.
        rec.ExttaisyoF = false;
        rec.SubFoldercopyF = true;
        rec.RejectPath = QStringLiteral("a|b");
        rec.AllRejectPath = QStringLiteral("old");
        rec.FoldertaisyoF = true;
        // Every sync box starts with "keep", so the box a button fills is the only one that loses
        // it.
        rec.SubCopyExt1 = rec.SubCopyExt2 = QStringLiteral(".keep");
        rec.SubcopyRejPath1 = rec.SubcopyRejPath2 = QStringLiteral("keep");
        rec.allSubcopyRejPath1 = rec.allSubcopyRejPath2 = QStringLiteral("keep");
        DataRecList.replace(i, rec);
        auto d = open(i);
        click(*d, c.button);
        EXPECT_EQ(box(*d, c.to)->text(), c.copied) << c.button;
        // The sync page's radio follows the target's choice: the extension list as exclusion, the
        // folder list as inclusion.
        EXPECT_TRUE(Child<QRadioButton>(d.get(), c.radio)->isChecked()) << c.button;
        if (c.subFolders) {
            EXPECT_TRUE(Child<QCheckBox>(d.get(), c.subFolders)->isChecked()) << c.button;
            // The folder lists are enabled only while sub-folders are copied, so the button ticks
            // that switch as well.
            EXPECT_TRUE(box(*d, c.to)->isEnabled()) << c.button;
        }
        // Only the one box changes.
        int kept = 0;
        for (const char* other : {"BackUpExtBox1", "rejFolderBox1", "allrejfolderBox1",
                                  "BackUpExtBox2", "rejFolderBox2", "allrejfolderBox2"})
            kept += box(*d, other)->text().contains(u"keep");
        // Five of the six sync boxes still hold "keep": only the box the button fills changed.
        EXPECT_EQ(kept, 5) << c.button;
    }
}

TEST_F(PropertyDialogTest, ExplorerButtonsShowTheFolderOfTheirBox)
{
    const int i = addBackUp(QStringLiteral("Explorer"));
    TDataRec rec = DataRecList.at(i);
    rec.TagetDir = QStringLiteral("/work/target/");
    rec.SubcopyPath1_1 = QStringLiteral("/media/usb/one/");
    // A file rather than a folder, so its button must show the file's folder.
    rec.SubcopyPath2_1 = QStringLiteral("/srv/two/file.txt");
    rec.MirrorPath = QStringLiteral("/mnt/mirror/");
    DataRecList.replace(i, rec);
    QStringList shown;
    bool works = true;
    const FolderShower previous = SetFolderShower([&](const QString& folder) {
        shown << folder;
        return works;
    });
    auto d = open(i);
    for (const char* button :
         {"OpenExplorerB1", "OpenExplorerB2", "OpenExplorerB3", "OpenExplorerB4", "OpenExplorerB5"})
        click(*d, button);
    // In button order: the target, the first sync folder, the file's parent folder, the target
    // again, then the mirror.
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("/work/target/"), QStringLiteral("/media/usb/one/"),
                           QStringLiteral("/srv/two/"), QStringLiteral("/work/target/"),
                           QStringLiteral("/mnt/mirror/")}));

    // A failed showing gives one message naming the folder.
    works = false;
    ScopedResponder responder;
    click(*d, "OpenExplorerB1");
    EXPECT_EQ(responder.texts(),
              QStringList{QStringLiteral("/work/target/\rは関連づけされていないか、\r"
                                         "指定したｱﾌﾟﾘｹｰｼｮﾝで開けませんでした。")});
    SetFolderShower(previous);
}

// "選択" hands the list and the folders it applies to to the sub-folder chooser and takes
// back what the user made of the list there; Cancel changes nothing.
TEST_F(PropertyDialogTest, SelectButtonsEditTheirListInTheSubFolderChooser)
{
    struct Case
    {
        const char* button;
        const char* list;
        const char* base1;
        const char* base2;
        // True for the buttons of the lists excluded in all sub-folders; the chooser receives it
        // as freeselectF.
        bool freeSelect;
    };
    const QList<Case> cases = {
        {"GetFolderB", "rejFolderBox", "TagetDirBox", "TagetDirBox", false},
        {"allGetFolderB", "allrejFolderBox", "TagetDirBox", "TagetDirBox", false},
        {"rejfolderB1", "rejFolderBox1", "pathBox1_1", "PathBox1_2", false},
        {"rejfolderB1_1", "rejFolderBox1", "PathBox1_2", "pathBox1_1", false},
        {"allrejfolderB1", "allrejfolderBox1", "pathBox1_1", "PathBox1_2", true},
        {"allrejfolderB1_1", "allrejfolderBox1", "PathBox1_2", "pathBox1_1", true},
        {"rejfolderB2", "rejFolderBox2", "PathBox2_1", "PathBox2_2", false},
        {"rejfolderB2_2", "rejFolderBox2", "PathBox2_2", "PathBox2_1", false},
        {"allrejfolderB2", "allrejfolderBox2", "PathBox2_1", "PathBox2_2", true},
        {"allrejfolderB2_2", "allrejfolderBox2", "PathBox2_2", "PathBox2_1", true},
    };
    const QString root = MakeTempDir(QStringLiteral("choose"));
    for (const char* folder : {"target", "one", "two", "three", "four"})
        QDir(root).mkdir(QString::fromLatin1(folder));
    for (const Case& c : cases) {
        // Each opening of the chooser takes its time: Cancel is tried on the first only.
        const QList<bool> answers =
            &c == &cases.first() ? QList<bool>{false, true} : QList<bool>{true};
        for (bool ok : answers) {
            DataRecList.clear();
            addBackUp(QStringLiteral("Before"));
            // The edited backup is index 1 behind "Before", so a chooser given index 0 could not
            // pass the colour check.
            const int i = addBackUp(QStringLiteral("Choose"), root + u"target/");
            TDataRec rec = DataRecList.at(i);
            rec.SubFoldercopyF = rec.SubFoldercopyop1 = rec.SubFoldercopyop2 = true;
            rec.SubcopyPath1_1 = root + u"one/";
            rec.SubcopyPath1_2 = root + u"two/";
            rec.SubcopyPath2_1 = root + u"three/";
            rec.SubcopyPath2_2 = root + u"four/";
            DataRecList.replace(i, rec);
            auto d = open(i);
            box(*d, c.list)->setText(QStringLiteral("old"));
            struct Seen
            {
                QString base1, base2, list;
                bool freeSelect = false;
                int colours = -1;
            } seen;
            // The zero timer runs while the chooser is open; the checks after the click rely on
            // the click returning only once the chooser is closed.
            QTimer::singleShot(0, d.get(), [&] {
                auto* chooser = qobject_cast<TFolderSelectForm*>(QApplication::activeModalWidget());
                ASSERT_NE(chooser, nullptr) << c.button;
                auto* edit = Child<QPlainTextEdit>(chooser, "Edit1");
                // What the chooser received: both base folders, the list text, the free-select
                // flag and the colour index.
                seen = {chooser->base1(), chooser->base2(), edit->toPlainText(),
                        chooser->freeselectF, chooser->ActiveColorIndex};
                edit->setPlainText(QStringLiteral("old|new"));
                Child<QPushButton>(chooser, ok ? "OKButton" : "CanselButton")->click();
            });
            click(*d, c.button);
            EXPECT_EQ(seen.base1, box(*d, c.base1)->text()) << c.button;
            EXPECT_EQ(seen.base2, box(*d, c.base2)->text()) << c.button;
            EXPECT_EQ(seen.list, u"old") << c.button;
            EXPECT_EQ(seen.freeSelect, c.freeSelect) << c.button;
            // The colour index handed to the chooser is the index of the edited backup.
            EXPECT_EQ(seen.colours, i) << c.button;
            // OK brings back the list as edited in the chooser; Cancel leaves "old".
            EXPECT_EQ(box(*d, c.list)->text(), ok ? u"old|new" : u"old") << c.button;
        }
    }
}

} // namespace

namespace {

// ---- overdue warning -----------------------------------------------------------------

// A backup that a schedule runs warns after 7 days by default, another does not; what the
// user sets is kept with the backup's outcome, also under a new name.
TEST_F(PropertyDialogTest, OverdueDaysFollowTheScheduleUntilTheUserChoosesThem)
{
    const QString savedSettingsDir = SettingsDir;
    // The outcome file lives under the global SettingsDir, so it points at a temporary folder and
    // is set back at the end.
    SettingsDir = MakeTempDir(QStringLiteral("settings"));
    const int manual = addBackUp(QStringLiteral("Manual"));
    const int scheduled = addBackUp(QStringLiteral("Nightly"));
    // The last argument records the run as scheduled, so "Nightly" gets the warning by default and
    // "Manual" does not.
    RecordRunOutcome(QStringLiteral("Nightly"), RunOutcome::Succeeded, 0, {}, true);
    struct Shown
    {
        bool checked, enabled;
        int days;
    };
    const auto shown = [](TpropatyForm& d) {
        return Shown{Child<QCheckBox>(&d, "OverdueChk")->isChecked(),
                     Child<QSpinBox>(&d, "OverdueDaysBox")->isEnabled(),
                     Child<QSpinBox>(&d, "OverdueDaysBox")->value()};
    };

    auto d = open(manual);
    EXPECT_FALSE(shown(*d).checked);
    EXPECT_FALSE(shown(*d).enabled);
    // With no value chosen the box shows 7 days and is disabled until the box above is ticked.
    EXPECT_EQ(shown(*d).days, 7);
    Child<QCheckBox>(d.get(), "OverdueChk")->click();
    EXPECT_TRUE(shown(*d).enabled);
    Child<QSpinBox>(d.get(), "OverdueDaysBox")->setValue(3);
    click(*d, "OKB");
    // A value set by the user is stored with the backup's outcome.
    EXPECT_EQ(ReadBackUpOutcome(QStringLiteral("Manual")).OverdueDays, 3);

    d = open(scheduled);
    EXPECT_TRUE(shown(*d).checked);
    EXPECT_EQ(shown(*d).days, 7);
    // A rename moves what is stored to the new name; the default stays the default, shown as -1,
    // and the old name is left with nothing known.
    Type(box(*d, "BackUpNameBox"), QStringLiteral("Nightly2"));
    click(*d, "OKB");
    const TBackUpOutcome renamed = ReadBackUpOutcome(QStringLiteral("Nightly2"));
    EXPECT_TRUE(renamed.Scheduled) << "what is known follows the new name";
    EXPECT_EQ(renamed.OverdueDays, -1) << "the default stays the default";
    EXPECT_EQ(ReadBackUpOutcome(QStringLiteral("Nightly")).Outcome, RunOutcome::Unknown);
    SettingsDir = savedSettingsDir;
}

} // namespace
