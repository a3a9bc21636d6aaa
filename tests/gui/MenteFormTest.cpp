// The maintenance dialog on its own: the period and folder checks of "削除開始", the
// question that names what will go, the settings it keeps, and what it hands out.

#include "mainwindow/MenteForm.h"

#include "common/GuiSupport.h"
#include "common/TestSupport.h"
#include "engine/TreeTools.h"
#include "platform/IniFile.h"
#include "platform/StandardFolders.h"
#include "settings/StartUp.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

class MenteFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ResolveFolders());
        QDir().mkpath(SettingsDir);
        DataRecList.clear();
        NewDataRec(0, u"図面"_s);
        // MakeTempDir's result has folder and file names appended directly, so the tests rely on
        // revs ending in a separator; it is also the folder the dialog proposes.
        revs = MakeTempDir(u"revs"_s);
        DataRecList.update(0, [&](TDataRec& r) { r.RevisionPath = revs; });
        // The January folder holds "old" and "older", 3 + 5 = 8 bytes, which is the size every
        // question and preview below expects; the March folder holds only the newest copy.
        WriteFile(revs + u"BackUp 2024_03_30/a.dwg", "new");
        WriteFile(revs + u"BackUp 2024_01_01/a.dwg", "old");
        WriteFile(revs + u"BackUp 2024_01_01/b.dwg", "older");
        SetMtime(revs + u"BackUp 2024_01_01", 90 * 86400); // older than the newest by 90 days
    }
    // Clearing the list keeps the single record made in SetUp from reaching the next test.
    void TearDown() override { DataRecList.clear(); }

    // all opens the dialog in the all-backups mode, which ticks AllDelchk; showing it makes the
    // isVisible checks below mean something.
    std::unique_ptr<TMenteForm> Open(bool all = false)
    {
        auto form = std::make_unique<TMenteForm>(0, all);
        form->show();
        return form;
    }
    static QLineEdit* Box(TMenteForm& f, const char* name) { return Child<QLineEdit>(&f, name); }
    static void Click(TMenteForm& f, const char* name)
    {
        Child<QAbstractButton>(&f, name)->click();
    }
    // "-" is returned only when FDELDay was never written, so a test can tell a refused start from
    // one that stored a period.
    static QString StoredDays()
    {
        IniFile ini(SettingsIniPath);
        ini.load();
        return ini.readString(u"Mentenance"_s, u"FDELDay"_s, u"-"_s);
    }

    QString revs;
};

// The period is written to the ini file before the dialog opens, so the 30 in DateBox must come
// from the stored setting rather than a default.
TEST_F(MenteFormTest, ProposesTheRevisionFolderAndTheStoredPeriod)
{
    IniFile ini(SettingsIniPath);
    ini.writeString(u"Mentenance"_s, u"FDELDay"_s, u"30"_s);
    ASSERT_TRUE(ini.save());
    auto form = Open();
    EXPECT_EQ(form->windowTitle(), u"メンテナンス"_s);
    EXPECT_EQ(Box(*form, "DateBox")->text(), u"30"_s);
    EXPECT_EQ(Box(*form, "TagetDirBox")->text(), revs);
    EXPECT_FALSE(Child<QCheckBox>(form.get(), "AutodelActivechk")->isVisible());
    EXPECT_TRUE(Box(*form, "TagetDirBox")->isEnabled());
    EXPECT_EQ(form->MenteType, TMenteType::None);
}

TEST_F(MenteFormTest, RefusesAPeriodThatIsNoWholeNumberOfDays)
{
    // A word and a negative number both get the same message, and the dialog stays open with no
    // request.
    for (const QString& days : {u"x"_s, u"-3"_s}) {
        auto form = Open();
        Box(*form, "DateBox")->setText(days);
        ScopedResponder responder;
        Click(*form, "GodeleteB");
        EXPECT_EQ(responder.texts(), QStringList{u"日付の指定が不正です。"_s});
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->MenteType, TMenteType::None);
    }
    // After both refusals the key is still unwritten.
    EXPECT_EQ(StoredDays(), u"-"_s);
}

TEST_F(MenteFormTest, RefusesAFolderThatIsNotThere)
{
    // A missing subfolder, a relative path and an empty box are all treated as a folder that is
    // not there.
    for (const QString& folder : QStringList{revs + u"gone/", u"relative/"_s, QString()}) {
        auto form = Open();
        Box(*form, "TagetDirBox")->setText(folder);
        ScopedResponder responder;
        Click(*form, "GodeleteB");
        EXPECT_EQ(responder.texts(), QStringList{u"ﾌｫﾙﾀﾞが存在しないか、指定が間違っています。"_s})
            << folder.toStdString();
        EXPECT_TRUE(form->isVisible());
    }
}

TEST_F(MenteFormTest, DeleteStartAsksWhatGoesAndHandsOutTheRequest)
{
    auto form = Open();
    Box(*form, "DateBox")->setText(u"14"_s);
    {
        // Answering No leaves the dialog open with no request; only January's folder is counted,
        // at 8 bytes, because with a 14-day period the March folder is the newest and stays.
        ScopedResponder responder({Answer::No});
        Click(*form, "GodeleteB");
        ASSERT_EQ(responder.texts().size(), 1);
        EXPECT_TRUE(responder.texts().first().startsWith(u"1個のﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞ (8 ﾊﾞｲﾄ)"_s));
        // Each folder that goes is listed with its date (a later write time counts only up
        // to the end of the day its name gives) and size, then the total.
        EXPECT_EQ(responder.requests().first().details.split(u'\n'),
                  QStringList({u"2024/01/01            8 ﾊﾞｲﾄ  "_s + revs + u"BackUp 2024_01_01/",
                               u"合計: 1個のﾌｫﾙﾀﾞ  8 ﾊﾞｲﾄ"_s}));
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->MenteType, TMenteType::None);
    }
    // Answering Yes closes the dialog as accepted, and the handed-out parameters carry the folder,
    // the 14-day period and the rename flag.
    ScopedResponder responder({Answer::Yes});
    Click(*form, "GodeleteB");
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(form->MenteType, TMenteType::OldFolderDel);
    const TDeleteFolderParam p = form->DeleteFolderParam();
    EXPECT_EQ(p.dTagetDir, revs);
    EXPECT_EQ(p.dCurrentpath, revs);
    EXPECT_EQ(p.dDelTime, 14);
    EXPECT_TRUE(p.dRenamerejF);
    EXPECT_FALSE(p.dAlldelF);
    // The accepted start also writes the period to the settings.
    EXPECT_EQ(StoredDays(), u"14"_s);
}

// An empty period is 0, which still keeps the newest revision folder.
TEST_F(MenteFormTest, EmptyPeriodIsZero)
{
    auto form = Open();
    Box(*form, "DateBox")->clear();
    ScopedResponder responder({Answer::Yes});
    Click(*form, "GodeleteB");
    // The empty box is rewritten as "0" before the question is asked, and BackUpDelTime follows
    // it.
    EXPECT_EQ(Box(*form, "DateBox")->text(), u"0"_s);
    EXPECT_EQ(form->BackUpDelTime, 0);
    EXPECT_EQ(form->MenteType, TMenteType::OldFolderDel);
    ASSERT_EQ(responder.texts().size(), 1);
    EXPECT_TRUE(responder.texts().first().startsWith(u"1個の"_s));
}

TEST_F(MenteFormTest, AFolderOfNoBackUpIsNamedInTheQuestion)
{
    // This temporary folder is no record's revision folder, so the question opens with its path
    // and a \r before the warning; No still hands out nothing.
    const QString other = MakeTempDir(u"other"_s);
    auto form = Open();
    Box(*form, "TagetDirBox")->setText(other);
    ScopedResponder responder({Answer::No});
    Click(*form, "GodeleteB");
    ASSERT_EQ(responder.texts().size(), 1);
    EXPECT_TRUE(responder.texts().first().startsWith(
        other + u"\rはどのﾊﾞｯｸｱｯﾌﾟのﾘﾋﾞｼﾞｮﾝﾌｫﾙﾀﾞでもありません。"));
    EXPECT_EQ(form->MenteType, TMenteType::None);
}

TEST_F(MenteFormTest, AllBackUpsDisablesTheFolderButStillChecksIt)
{
    // With all backups chosen, the folder box and its browse button are disabled, yet a bad path
    // typed into the box is still refused.
    auto form = Open(true);
    EXPECT_TRUE(Child<QCheckBox>(form.get(), "AllDelchk")->isChecked());
    EXPECT_FALSE(Box(*form, "TagetDirBox")->isEnabled());
    EXPECT_FALSE(Child<QWidget>(form.get(), "FolderB")->isEnabled());
    Box(*form, "TagetDirBox")->setText(revs + u"gone/");
    {
        ScopedResponder responder;
        Click(*form, "GodeleteB");
        EXPECT_EQ(responder.texts(), QStringList{u"ﾌｫﾙﾀﾞが存在しないか、指定が間違っています。"_s});
    }
    Box(*form, "TagetDirBox")->setText(revs);
    ScopedResponder responder({Answer::Yes});
    Click(*form, "GodeleteB");
    EXPECT_EQ(form->MenteType, TMenteType::OldFolderDel);
    // Once the folder is valid again, Yes hands out a request with dAlldelF set.
    EXPECT_TRUE(form->DeleteFolderParam().dAlldelF);
}

// OK stores 7 and hands out no request; the second dialog shows that 7, and Cancel drops the 99.
TEST_F(MenteFormTest, OkStoresThePeriodWithoutDeletingAndCancelStoresNothing)
{
    {
        auto form = Open();
        Box(*form, "DateBox")->setText(u"7"_s);
        Click(*form, "OKB");
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_EQ(form->MenteType, TMenteType::None);
    }
    {
        auto form = Open();
        EXPECT_EQ(Box(*form, "DateBox")->text(), u"7"_s);
        Box(*form, "DateBox")->setText(u"99"_s);
        Click(*form, "CancelB");
        EXPECT_EQ(form->result(), QDialog::Rejected);
    }
    EXPECT_EQ(StoredDays(), u"7"_s);
    // Neither button deletes anything, so January's folder is still on disk.
    EXPECT_TRUE(QFileInfo::exists(revs + u"BackUp 2024_01_01"));
}

} // namespace

namespace {

// The thinning's preview: only backups that thin, each by its own rule, nothing deleted.
TEST_F(MenteFormTest, ThinPreviewShowsWhatEachThinningBackUpWouldLose)
{
    {
        // With no record set to thin, the preview only reports that there is nothing to show.
        ScopedResponder responder;
        Click(*Open(), "ThinPreviewB");
        EXPECT_EQ(responder.texts(), QStringList{u"間引きを設定したﾊﾞｯｸｱｯﾌﾟがありません。"_s});
    }
    // With thinning on and every limit at 0, January's folder (8 bytes) is the one that would go
    // and March's is the one that stays.
    DataRecList.update(0, [](TDataRec& r) {
        r.Thinning.Enabled = true;
        r.Thinning.Months = 0; // January's only folder goes, March's is the newest
        r.Thinning.Years = 0;
        r.Thinning.DeletedDays = 0; // b.dwg is in January's folder only
    });
    ScopedResponder responder;
    Click(*Open(), "ThinPreviewB");
    ASSERT_EQ(responder.requests().size(), 1);
    EXPECT_EQ(responder.texts().first(),
              revs + u" から 1個のﾘﾋﾞｼﾞｮﾝﾌｫﾙﾀﾞ (8 ﾊﾞｲﾄ) が間引かれ、1個が残ります。");
    const QString details = responder.requests().first().details;
    // The details start with the record's name in brackets, followed by a line for each folder
    // that would be deleted, with its date.
    EXPECT_TRUE(details.startsWith(u"[図面]\n削除  2024/01/01")) << details.toStdString();
    // The preview deletes nothing.
    EXPECT_TRUE(QFileInfo::exists(revs + u"BackUp 2024_01_01/a.dwg"));
}

} // namespace
