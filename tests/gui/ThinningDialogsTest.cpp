// The thinning as the dialogs show it: the rule on the property dialog's revision page with
// its preview, and the keep mark of a version in the versions view.

#include "common/GuiSupport.h"
#include "common/TestSupport.h"
#include "dialogs/FileVersionsForm.h"
#include "dialogs/PropatyForm.h"
#include "engine/Thinning.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velv::test {
namespace {

class ThinningDialogs : public ::testing::Test
{
protected:
    // DataRecList is shared, so it is emptied before and after each test; records made by
    // NewDataRec in one test cannot reach the next.
    void SetUp() override { DataRecList.clear(); }
    void TearDown() override { DataRecList.clear(); }
};

TEST_F(ThinningDialogs, ThePropertyDialogEditsTheRuleAndPreviewsIt)
{
    const QString target = MakeTempDir(u"target"_s);
    // Twenty revision folders, "BackUp 2026_03_01" to "BackUp 2026_03_20", each holding a one-byte
    // a.dwg; rightJustified turns day 5 into "05" so the names sort by date.
    for (int day = 1; day <= 20; ++day)
        WriteFile(target + u"BackUp 2026_03_" + QString::number(day).rightJustified(2, u'0') +
                      u"/a.dwg",
                  "x");
    NewDataRec(0, u"図面"_s);
    // Target and revision path are the same folder, so the revision folders sit directly under the
    // target the preview reports.
    DataRecList.update(0, [&](TDataRec& r) {
        r.TagetDir = r.RevisionPath = target;
        r.AutodelF = true;
    });
    auto d = std::make_unique<TpropatyForm>(0, TpropatySettings{});
    d->show();
    auto* thin = Child<QCheckBox>(d.get(), "ThinChk");
    // Thinning starts off: the plain date box is live and the thinning boxes are not.
    EXPECT_FALSE(thin->isChecked());
    EXPECT_TRUE(Child<QLineEdit>(d.get(), "DateBox")->isEnabled());
    EXPECT_FALSE(Child<QSpinBox>(d.get(), "ThinWeeksBox")->isEnabled());
    EXPECT_EQ(Child<QSpinBox>(d.get(), "ThinYearsBox")->text(), u"無期限");

    // Ticking thinning swaps which controls are live, disabling DateBox and enabling the thinning
    // boxes.
    thin->click();
    EXPECT_FALSE(Child<QLineEdit>(d.get(), "DateBox")->isEnabled());
    ASSERT_TRUE(Child<QSpinBox>(d.get(), "ThinWeeksBox")->isEnabled());
    // Only three daily revisions are kept and nothing else, so of 20 folders 17 go (17 bytes, one
    // per a.dwg) and days 18, 19 and 20 stay.
    Child<QSpinBox>(d.get(), "ThinKeepAllBox")->setValue(0);
    Child<QSpinBox>(d.get(), "ThinDaysBox")->setValue(3);
    Child<QSpinBox>(d.get(), "ThinWeeksBox")->setValue(0);
    Child<QSpinBox>(d.get(), "ThinMonthsBox")->setValue(0);
    Child<QSpinBox>(d.get(), "ThinYearsBox")->setValue(0);

    {
        // The responder collects the preview's message so its text and details can be read instead
        // of shown.
        ScopedResponder responder;
        Child<QPushButton>(d.get(), "ThinPreviewB")->click();
        ASSERT_EQ(responder.requests().size(), 1);
        EXPECT_EQ(responder.texts().first(),
                  target + u" から 17個のﾘﾋﾞｼﾞｮﾝﾌｫﾙﾀﾞ (17 ﾊﾞｲﾄ) が間引かれ、3個が残ります。");
        EXPECT_TRUE(responder.requests().first().details.contains(u"日: 2026-03-18"))
            << responder.requests().first().details.toStdString();
    }
    // The preview only reports: all 20 folders are still on disk.
    EXPECT_EQ(QDir(target).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 20);

    // Kept alive across OK so any refusal message is collected and printed if the dialog is not
    // accepted.
    ScopedResponder responder;
    Child<QPushButton>(d.get(), "OKB")->click();
    ASSERT_EQ(d->result(), QDialog::Accepted) << responder.texts().join(u'|').toStdString();
    // Accepting writes the edited rule back into record 0.
    const TThinRule rule = DataRecList.at(0).Thinning;
    EXPECT_TRUE(rule.Enabled);
    EXPECT_EQ(rule.Days, 3);
    EXPECT_EQ(rule.KeepAllDays, 0);
    EXPECT_EQ(rule.Years, 0);
    // The test never touches DeletedDays; 90 comes with the record or the dialog as loaded.
    EXPECT_EQ(rule.DeletedDays, 90);
}

TEST_F(ThinningDialogs, TheVersionsViewMarksARevisionKept)
{
    const QString dir = MakeTempDir(u"versions"_s);
    TDataRec rec;
    rec.TagetDir = dir + u"t/";
    rec.RevisionPath = dir + u"r/";
    // Three revisions of f.dwg, the last with a text after its date, plus the current file in the
    // target.
    WriteFile(dir + u"r/BackUp 2024_05_01/f.dwg", "first");
    WriteFile(dir + u"r/BackUp 2024_05_02/f.dwg", "second");
    WriteFile(dir + u"r/BackUp 2024_05_03 提出版/f.dwg", "handed in");
    WriteFile(rec.TagetDir + u"f.dwg", "now");
    // The keep mark is a file named kKeepMarker inside the revision folder it protects.
    const QString marker = dir + u"r/BackUp 2024_05_01/" + QString::fromUtf16(kKeepMarker);
    {
        TFileVersionsForm form(rec, rec.TagetDir + u"f.dwg");
        auto* list = Child<QTreeWidget>(&form, "VersionList");
        auto* keep = Child<QPushButton>(&form, "KeepB");
        // Newest first: item 0 is 05_03, item 2 is 05_01.
        ASSERT_EQ(list->topLevelItemCount(), 3);
        // The renamed one is kept by its name: shown so, and no mark takes that back.
        EXPECT_EQ(list->topLevelItem(0)->text(0), u"2024/05/03 (提出版) [保護]");
        list->setCurrentItem(list->topLevelItem(0));
        EXPECT_FALSE(keep->isEnabled());
        EXPECT_TRUE(keep->isChecked());

        list->setCurrentItem(list->topLevelItem(2));
        ASSERT_TRUE(keep->isEnabled());
        EXPECT_FALSE(keep->isChecked());
        // Clicking writes the marker file and relabels the item at once.
        keep->click();
        EXPECT_TRUE(QFileInfo::exists(marker));
        EXPECT_EQ(list->topLevelItem(2)->text(0), u"2024/05/01 [保護]");
    }
    // A new view reads the mark from the folder; taken back, it goes.
    TFileVersionsForm form(rec, rec.TagetDir + u"f.dwg");
    auto* list = Child<QTreeWidget>(&form, "VersionList");
    EXPECT_EQ(list->topLevelItem(2)->text(0), u"2024/05/01 [保護]");
    list->setCurrentItem(list->topLevelItem(2));
    // A second click removes the marker file and the label loses its mark.
    Child<QPushButton>(&form, "KeepB")->click();
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(list->topLevelItem(2)->text(0), u"2024/05/01");
}

} // namespace
} // namespace velv::test
