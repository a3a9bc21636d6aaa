// The sync copy dialog on its own: what it loads, the baton question, the enabling rule,
// the checks of its copy buttons, and what OK, Cancel and Esc leave behind.

#include "dialogs/SubCopyForm.h"

#include "common/GuiSupport.h"
#include "common/TestSupport.h"
#include "engine/SelectionRules.h"
#include "gui/ImageList.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

const QString kWrongFolder = u"ﾌｫﾙﾀﾞが存在しないか、指定が間違っています。"_s;

class SubCopyFormTest : public ::testing::Test
{
protected:
    // Each test starts from a single record, 図面, whose sync copy 1 uses two fresh folders p1 and
    // p2 and the name USB; its target folder is fresh too.
    void SetUp() override
    {
        DataRecList.clear();
        NewDataRec(0, u"図面"_s);
        TDataRec r = DataRecList.at(0);
        r.TagetDir = MakeTempDir(u"target"_s);
        p1 = MakeTempDir(u"one"_s);
        p2 = MakeTempDir(u"two"_s);
        r.SubcopyPath1_1 = p1;
        r.SubcopyPath1_2 = p2;
        r.SycCopy1Name = u"USB"_s;
        DataRecList.replace(0, r);
    }
    void TearDown() override { DataRecList.clear(); }

    std::unique_ptr<TSubCopyForm> Open(int n = 1)
    {
        auto form = std::make_unique<TSubCopyForm>();
        form->recindex = 0;
        form->OpcopyNo = n;
        form->dataload();
        form->show();
        QApplication::setActiveWindow(form.get());
        return form;
    }
    static QAbstractButton* Button(TSubCopyForm& f, const char* name)
    {
        return Child<QAbstractButton>(&f, name);
    }
    static QLineEdit* Box(TSubCopyForm& f, const char* name) { return Child<QLineEdit>(&f, name); }
    // A folder holds a baton when the kSynchroDataName file exists in it; its content is not read
    // here.
    static bool Marker(const QString& folder)
    {
        return QFileInfo::exists(folder + kSynchroDataName);
    }

    QString p1, p2;
};

TEST_F(SubCopyFormTest, LoadsTheSyncCopyOfTheRecord)
{
    TDataRec r = DataRecList.at(0);
    r.SubcopyPath2_1.clear();
    r.SubcopyPath2_2 = p2;
    r.SubCopyExt2 = u".dwg"_s;
    r.SubFoldercopyop2 = true;
    r.SubcopyRejPath2 = u"old"_s;
    r.subcopy2FoldertaisyoF = true;
    r.SycCopy2Name = u"NAS"_s;
    DataRecList.replace(0, r);
    // Opened as copy 2, so the title carries SycCopy2Name and the group title names copy 2.
    auto form = Open(2);
    EXPECT_EQ(form->windowTitle(), u"同期コピー:[ NAS ]"_s);
    EXPECT_EQ(Box(*form, "pathBox1")->text(), r.TagetDir); // empty: the target folder
    EXPECT_EQ(Box(*form, "PathBox2")->text(), p2);
    EXPECT_EQ(Box(*form, "BackUpExtBox")->text(), u".dwg"_s);
    EXPECT_TRUE(Child<QRadioButton>(form.get(), "taisyoChk2")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(form.get(), "CopySubFolderChk")->isChecked());
    EXPECT_EQ(Child<QWidget>(form.get(), "FolderGroup")->property("title").toString(),
              u"同期ｺﾋﾟｰ2の対象ﾌｫﾙﾀﾞ"_s);
    // Icons come from a separate loadIcon call made after opening, and each of the four buttons
    // must then have one.
    form->loadIcon(VelvIcon);
    for (const char* name : {"OpenExplorerB", "DownCopyB", "UpCopyB", "SycCopyB"})
        EXPECT_FALSE(Button(*form, name)->icon().isNull()) << name;
}

TEST_F(SubCopyFormTest, EnablingFollowsSubFoldersAndTheBoxes)
{
    auto form = Open();
    auto enabled = [&](const char* name) { return Child<QWidget>(form.get(), name)->isEnabled(); };
    EXPECT_FALSE(enabled("rejFolderBox"));
    EXPECT_FALSE(enabled("allrejfolderB2"));
    EXPECT_FALSE(enabled("taisyoChk1")); // no extensions
    EXPECT_TRUE(enabled("SubCopyUpdateListChk"));

    // Ticking sub-folders enables both exclusion boxes, and typing an extension enables the first
    // target choice; taisyoChk2 stays off until rejFolderBox names a folder.
    Button(*form, "CopySubFolderChk")->click();
    Box(*form, "BackUpExtBox")->setText(u".dwg"_s);
    EXPECT_TRUE(enabled("rejFolderBox"));
    EXPECT_TRUE(enabled("allrejfolderB2"));
    EXPECT_TRUE(enabled("taisyoChk1"));
    EXPECT_FALSE(enabled("taisyoChk2")); // no sub-folders listed
    Box(*form, "rejFolderBox")->setText(u"a"_s);
    EXPECT_TRUE(enabled("taisyoChk2"));
    // With folder 2 empty, the update-list option is switched off.
    Box(*form, "PathBox2")->clear();
    EXPECT_FALSE(enabled("SubCopyUpdateListChk"));
}

TEST_F(SubCopyFormTest, BatonInFolderTwoLeavesOnlyTheCopyBackToFolderOne)
{
    // Only p2 holds a baton, so the question offers p2 → p1; Ok leaves UpCopyB as the one enabled
    // copy button, with deletion ticked and DontNewWrite cleared.
    WriteFile(p2 + kSynchroDataName, "1");
    ScopedResponder responder({Answer::Ok});
    auto form = Open();
    // The question names the direction the copy will go: from the folder holding the baton.
    ASSERT_EQ(responder.texts(), QStringList{p2 + u" に引継ぎ情報があります。\r" + p2 + u" → " +
                                             p1 + u" に上書きｺﾋﾟｰします。\r[ｷｬﾝｾﾙ]で無視します。"});
    EXPECT_EQ(responder.requests().first().buttons, Buttons::OkCancel);
    EXPECT_TRUE(Button(*form, "UpCopyB")->isEnabled());
    EXPECT_FALSE(Button(*form, "DownCopyB")->isEnabled());
    EXPECT_FALSE(Button(*form, "SycCopyB")->isEnabled());
    EXPECT_FALSE(Button(*form, "battonCopyChk")->isEnabled());
    EXPECT_TRUE(Button(*form, "FileDelChk")->isChecked());
    EXPECT_FALSE(Button(*form, "DontNewWritechk")->isChecked());
    EXPECT_TRUE(Marker(p2)); // read, not consumed
}

TEST_F(SubCopyFormTest, BatonInFolderOneComesFirstAndCancelIgnoresIt)
{
    // Both folders hold a baton, yet a single question is asked and it names p1 as the source, so
    // folder 1 is checked first; Cancel leaves all four controls enabled and both files on disk.
    WriteFile(p1 + kSynchroDataName, "2");
    WriteFile(p2 + kSynchroDataName, "1");
    ScopedResponder responder({Answer::Cancel});
    auto form = Open();
    ASSERT_EQ(responder.texts().size(), 1);
    EXPECT_TRUE(responder.texts().first().startsWith(p1 + u" に引継ぎ情報があります。\r" + p1 +
                                                     u" → " + p2));
    for (const char* name : {"UpCopyB", "DownCopyB", "SycCopyB", "battonCopyChk"})
        EXPECT_TRUE(Button(*form, name)->isEnabled()) << name;
    EXPECT_TRUE(Marker(p1) && Marker(p2));
}

// Nothing in a damaged marker says what to delete: the safe defaults stay.
TEST_F(SubCopyFormTest, DamagedBatonIsReportedAndOffersNoDeletion)
{
    // An empty marker gives two messages, the first "Error:SubCopy2"; UpCopyB stays disabled,
    // deletion stays off and DontNewWrite stays on.
    WriteFile(p1 + kSynchroDataName, "");
    ScopedResponder responder({Answer::Ok});
    auto form = Open();
    ASSERT_EQ(responder.texts().size(), 2);
    EXPECT_EQ(responder.texts().first(), u"Error:SubCopy2"_s);
    EXPECT_FALSE(Button(*form, "UpCopyB")->isEnabled());
    EXPECT_FALSE(Button(*form, "FileDelChk")->isChecked());
    EXPECT_TRUE(Button(*form, "DontNewWritechk")->isChecked());
}

TEST_F(SubCopyFormTest, TwoWayRunIsHandedOutAndSaved)
{
    auto form = Open();
    // ".DWG" is expected as ".dwg" both in Run and in the record's SubCopyExt1.
    Box(*form, "BackUpExtBox")->setText(u".DWG"_s);
    Button(*form, "battonCopyChk")->click();
    ScopedResponder responder;
    Button(*form, "SycCopyB")->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_TRUE(responder.texts().isEmpty()); // two-way asks nothing
    const TSubCopyRun& run = form->Run;
    EXPECT_EQ(run.path1, p1);
    EXPECT_EQ(run.path2, p2);
    EXPECT_EQ(run.BackUpext, u".dwg"_s);
    EXPECT_FALSE(run.OnewayCopyF || run.BattoncopyF || run.DelFileF || run.DontNewWriteF);
    EXPECT_EQ(DataRecList.at(0).SubCopyExt1, u".dwg"_s);
}

TEST_F(SubCopyFormTest, OneWayAsksWithTheDeletionWarningAndNoKeepsItOpen)
{
    auto form = Open();
    Button(*form, "FileDelChk")->click();
    Child<QCheckBox>(form.get(), "NextSavechk")->setChecked(false);
    Box(*form, "BackUpExtBox")->setText(u".txt"_s);
    {
        // No to the warning leaves the dialog open; the later Yes accepts it.
        ScopedResponder responder({Answer::No});
        Button(*form, "UpCopyB")->click();
        EXPECT_EQ(responder.texts(),
                  QStringList{u"次の上書きｺﾋﾟｰを実行しますか？\r"_s + p2 + u" -> " + p1 +
                              u"\r\r注意! ｺﾋﾟｰ先にある関連のないﾌｧｲﾙはすべて削除されます。"});
        EXPECT_TRUE(form->isVisible());
    }
    ScopedResponder responder({Answer::Yes});
    Button(*form, "UpCopyB")->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // UpCopyB copies folder 2 into folder 1, so Run.path1 holds the source p2.
    EXPECT_EQ(form->Run.path1, p2);
    EXPECT_TRUE(form->Run.OnewayCopyF && form->Run.DelFileF && form->Run.DontNewWriteF);
    EXPECT_TRUE(DataRecList.at(0).SubCopyExt1.isEmpty()); // not saved
}

TEST_F(SubCopyFormTest, CopyButtonsRefuseBadFolders)
{
    struct Case
    {
        const char* what;
        QString folder1, folder2;
        QList<Answer> answers;
        QString firstMessage;
        const char* focus;
    } cases[] = {
        {"same folder in other letters", p1, p1.toUpper(), {}, kWrongFolder, "PathBox2"},
        {"folder 2 inside folder 1",
         p1,
         p1 + u"in/",
         {},
         u"一方のﾌｫﾙﾀﾞがもう一方のﾌｫﾙﾀﾞの中にあります。\r"_s + p1 + u"\r" + p1 + u"in/",
         "PathBox2"},
        {"missing folder 1, not created",
         p1 + u"new",
         p2,
         {Answer::No},
         p1 + u"new/\rﾌｫﾙﾀﾞは存在しません。新しく作成しますか？",
         "pathBox1"},
        {"relative folder 1", u"one"_s, p2, {}, kWrongFolder, "pathBox1"},
    };
    // Each case fills both boxes and presses DownCopyB; the dialog must stay open, show the
    // expected first message and put focus on the box at fault, e.g. p1 against p1.toUpper()
    // counts as the same folder and yields kWrongFolder on PathBox2.
    for (const Case& c : cases) {
        auto form = Open();
        Box(*form, "pathBox1")->setText(c.folder1);
        Box(*form, "PathBox2")->setText(c.folder2);
        ScopedResponder responder(c.answers);
        Button(*form, "DownCopyB")->click();
        EXPECT_TRUE(form->isVisible()) << c.what;
        ASSERT_FALSE(responder.texts().isEmpty()) << c.what;
        EXPECT_EQ(responder.texts().first(), c.firstMessage) << c.what;
        EXPECT_TRUE(Box(*form, c.focus)->hasFocus()) << c.what;
    }
    // The missing folder answered with No is not created.
    EXPECT_FALSE(QFileInfo::exists(p1 + u"new"));
}

TEST_F(SubCopyFormTest, OkSavesWithoutRunningAndKeepsTheMarkers)
{
    // The marker in p2 draws the baton question on opening, and Cancel ignores it; OK then closes
    // as Rejected with an empty Run, and the marker stays.
    WriteFile(p2 + kSynchroDataName, "0");
    ScopedResponder responder({Answer::Cancel});
    for (const bool save : {false, true}) {
        auto form = Open();
        Child<QCheckBox>(form.get(), "NextSavechk")->setChecked(save);
        Box(*form, "BackUpExtBox")->setText(u".dwg"_s);
        Button(*form, "OKB")->click();
        EXPECT_EQ(form->result(), QDialog::Rejected);
        EXPECT_TRUE(form->Run.path1.isEmpty());
        // The extension reaches the record only when NextSavechk is ticked.
        EXPECT_EQ(DataRecList.at(0).SubCopyExt1, save ? u".dwg"_s : QString());
        EXPECT_TRUE(Marker(p2));
    }
}

// A baton is what the other computer handed over: closing the dialog throws it away only
// when the user says so, and No (the default) keeps both markers.
TEST_F(SubCopyFormTest, CancelAndEscDiscardTheMarkersOnlyOnYes)
{
    struct Case
    {
        bool esc;
        Answer discard;
    } cases[] = {
        {false, Answer::No}, {true, Answer::No}, {false, Answer::Yes}, {true, Answer::Yes}};
    for (const Case& c : cases) {
        WriteFile(p1 + kSynchroDataName, "0");
        WriteFile(p2 + kSynchroDataName, "3");
        // Cancel answers the baton question asked on opening, and c.discard answers the discard
        // question asked on closing, which is why two requests are expected.
        ScopedResponder responder({Answer::Cancel, c.discard});
        auto form = Open();
        Box(*form, "BackUpExtBox")->setText(u".dwg"_s);
        if (c.esc)
            QTest::keyClick(form.get(), Qt::Key_Escape);
        else
            Button(*form, "CancelB")->click();
        const QString what =
            (c.esc ? u"Esc, "_s : u"Cancel, "_s) + (c.discard == Answer::Yes ? u"Yes"_s : u"No"_s);
        EXPECT_EQ(form->result(), QDialog::Rejected) << what.toStdString();
        ASSERT_EQ(responder.requests().size(), 2) << what.toStdString();
        const MessageRequest& question = responder.requests().last();
        EXPECT_EQ(question.text, u"引継ぎ情報を破棄しますか？\r"_s + p1 + u"\r" + p2 +
                                     u"\r\r[いいえ]で引継ぎ情報を残したまま閉じます。");
        // The discard question has No as its default.
        EXPECT_TRUE(question.defaultNo);
        const bool kept = c.discard != Answer::Yes;
        EXPECT_EQ(Marker(p1), kept) << what.toStdString();
        EXPECT_EQ(Marker(p2), kept) << what.toStdString();
        EXPECT_TRUE(DataRecList.at(0).SubCopyExt1.isEmpty());
    }
}

TEST_F(SubCopyFormTest, CancelWithoutMarkersAsksNothing)
{
    // With no marker in either folder, Cancel closes without a question.
    ScopedResponder responder;
    auto form = Open();
    Button(*form, "CancelB")->click();
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_TRUE(responder.texts().isEmpty());
}

TEST_F(SubCopyFormTest, ArrowButtonsSayWhichWayTheyCopy)
{
    auto form = Open();
    EXPECT_EQ(Button(*form, "DownCopyB")->toolTip(), u"ﾌｫﾙﾀﾞ1 → ﾌｫﾙﾀﾞ2 に上書きｺﾋﾟｰします"_s);
    EXPECT_EQ(Button(*form, "UpCopyB")->toolTip(), u"ﾌｫﾙﾀﾞ2 → ﾌｫﾙﾀﾞ1 に上書きｺﾋﾟｰします"_s);
}

TEST_F(SubCopyFormTest, CopyTakesTheBackUpsOwnRules)
{
    TDataRec r = DataRecList.at(0);
    r.CopyExt = u".dwg.dxf"_s;
    // ExttaisyoF false is expected to select jyogaichk1, and FoldertaisyoF true to select
    // taisyoChk2, once the three copy buttons have been pressed.
    r.ExttaisyoF = false;
    r.RejectPath = u"old|tmp"_s;
    r.AllRejectPath = u"cache"_s;
    r.FoldertaisyoF = true;
    r.SubFoldercopyF = true;
    DataRecList.replace(0, r);
    auto form = Open();
    Button(*form, "copyextB")->click();
    Button(*form, "copyRejPathB")->click();
    Button(*form, "copyallRejPathB")->click();
    EXPECT_EQ(Box(*form, "BackUpExtBox")->text(), u".dwg.dxf"_s);
    EXPECT_TRUE(Child<QRadioButton>(form.get(), "jyogaichk1")->isChecked());
    EXPECT_EQ(Box(*form, "rejFolderBox")->text(), u"old|tmp"_s);
    EXPECT_EQ(Box(*form, "allrejfolderBox")->text(), u"cache"_s);
    EXPECT_TRUE(Child<QRadioButton>(form.get(), "taisyoChk2")->isChecked());
    // After the copy, the exclusion box is enabled along with the copied values.
    EXPECT_TRUE(Box(*form, "rejFolderBox")->isEnabled());
}

} // namespace
