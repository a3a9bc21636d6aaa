// The preset extension lists: the ten old ones keep their places, and each list added for a
// CAD office is a list the property dialog accepts and the walks read as meant.

#include "settings/ExtPresets.h"

#include "engine/SelectionRules.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace velv;
using namespace Qt::StringLiterals;

namespace {

constexpr int kOldPresets = 10;

TEST(ExtPresets, AddedListsAreValidRulesThatTakeTheirFiles)
{
    struct Case
    {
        QString item;
        QString sample; // a file the list must take, in the case users write it
    };
    const QList<Case> cases = {
        {u"DWG・DXF"_s, u"1F平面図.DWG"_s},
        {u"Jw_cad"_s, u"配置図.jww"_s},
        {u"電子納品(SFC・P21)"_s, u"D0PL001Z.P21"_s},
        {u"STEP・IGES"_s, u"bracket.step"_s},
        {u"STL"_s, u"試作.stl"_s},
        {u"3D CAD(部品・ｱｾﾝﾌﾞﾘ)"_s, u"shaft.x_t"_s},
        {u"PDF"_s, u"見積書.pdf"_s},
        {u"ｵﾌｨｽ文書"_s, u"工程表.xlsx"_s},
    };
    const auto presets = ExtPresets();
    ASSERT_EQ(presets.size(), size_t(kOldPresets + cases.size()));
    for (int k = 0; k < cases.size(); ++k) {
        const TExtPreset& p = presets[size_t(kOldPresets + k)];
        const std::string item = p.item.toStdString();
        EXPECT_EQ(p.item, cases[k].item);
        EXPECT_TRUE(p.taisyo) << item;
        // As the dialog stores it: "." before each extension, lower case, nothing the
        // dialog refuses, no empty extension that would take files without one.
        EXPECT_TRUE(p.extensions.startsWith(u'.')) << item;
        EXPECT_EQ(p.extensions, p.extensions.toLower()) << item;
        EXPECT_FALSE(p.extensions.contains(u'/') || p.extensions.contains(u'|')) << item;
        const QStringList extensions = p.extensions.mid(1).split(u'.');
        EXPECT_FALSE(extensions.contains(QString())) << item;

        EXPECT_TRUE(MatchesFileFilter(cases[k].sample, p.extensions, true)) << item;
        for (const QString& e : extensions)
            EXPECT_TRUE(MatchesFileFilter(u"部品."_s + e, p.extensions, true))
                << item << ' ' << e.toStdString();
        // A longer or shorter extension is another format, and a backup file is no drawing.
        for (const QString& other : {u"note.md"_s, u"a.pdfx"_s, u"a.st"_s, u"a.dwg.bak"_s})
            EXPECT_FALSE(MatchesFileFilter(other, p.extensions, true))
                << item << ' ' << other.toStdString();

        const TExtPresetResult applied = ApplyExtPreset(kOldPresets + k, u".txt"_s);
        EXPECT_EQ(applied.text, p.extensions + u".txt");
        EXPECT_EQ(applied.selectedLength, p.extensions.size());
    }
    // The old lists keep their places: the last of them is still the one of exclusions.
    EXPECT_EQ(presets[0].item, u"Word・Excel");
    EXPECT_EQ(presets[kOldPresets - 1].item, u"ﾃﾞﾌｫﾙﾄの除外");
    EXPECT_FALSE(presets[kOldPresets - 1].taisyo);
}

} // namespace
