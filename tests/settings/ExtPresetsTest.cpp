// The preset extension lists: the ten old ones keep their places, and each list added for a
// CAD office is a list the property dialog accepts and the walks read as meant.

#include "settings/ExtPresets.h"

#include "engine/SelectionRules.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace velv;
using namespace Qt::StringLiterals;

namespace {

constexpr int kFirst = 1; // the CAD drawings in one list come first
constexpr int kOldPresets = 10;

TEST(ExtPresets, AddedListsAreValidRulesThatTakeTheirFiles)
{
    struct Case
    {
        QString item;
        QString sample; // a file the list must take, in the case users write it
    };
    const QList<Case> cases = {
        {u"CAD図面 (すべて)"_s, u"C保育園増築.jww"_s},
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
        const int index = k < kFirst ? k : kOldPresets + k;
        const TExtPreset& p = presets[size_t(index)];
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

        const TExtPresetResult applied = ApplyExtPreset(index, u".zip"_s);
        EXPECT_EQ(applied.text, p.extensions + u".zip");
        EXPECT_EQ(applied.selectedLength, p.extensions.size());
    }
    // The old lists keep their order: the last of them is still the one of exclusions.
    EXPECT_EQ(presets[kFirst].item, u"Word・Excel");
    EXPECT_EQ(presets[kFirst + kOldPresets - 1].item, u"ﾃﾞﾌｫﾙﾄの除外");
    EXPECT_FALSE(presets[kFirst + kOldPresets - 1].taisyo);
    // The list of all drawings holds every drawing format of the single lists.
    for (const char16_t* single : {u"DWG・DXF", u"Jw_cad", u"電子納品(SFC・P21)", u"PDF"}) {
        for (const TExtPreset& p : presets) {
            if (p.item != QStringView(single)) continue;
            for (const QString& e : p.extensions.mid(1).split(u'.')) {
                EXPECT_TRUE(presets[0].extensions.split(u'.').contains(e)) << e.toStdString();
            }
        }
    }
}

// "適用" puts in what the box lacks: a list applied twice, or two lists sharing a format,
// leave each extension once.
TEST(ExtPresets, ApplyingMergesWithoutDuplicates)
{
    const auto presets = ExtPresets();
    const auto indexOf = [&](QStringView item) {
        for (size_t k = 0; k < presets.size(); ++k)
            if (presets[k].item == item) return int(k);
        return -1;
    };
    struct Case
    {
        const char16_t* item;
        QString before, after;
        int selected;
    };
    const Case cases[] = {
        {u"DWG・DXF", u".dwg.dxf.dwt"_s, u".dwg.dxf.dwt"_s, 0},
        {u"DWG・DXF", u".DWG.pdf"_s, u".dxf.dwt.DWG.pdf"_s, 8},
        {u"CAD図面 (すべて)", u".dwg.dxf.dwt.pdf"_s, u".jww.jwc.sfc.sfz.p21.p2z.dwg.dxf.dwt.pdf"_s,
         24},
        {u"ﾃﾞﾌｫﾙﾄの除外", u"..bak"_s, u".wbk.xlk.tmp.sys.com.bat.exe.bin.---.1st.prv..bak"_s, 44},
    };
    for (const Case& c : cases) {
        const TExtPresetResult r = ApplyExtPreset(indexOf(c.item), c.before);
        EXPECT_EQ(r.text, c.after) << QString::fromUtf16(c.item).toStdString();
        EXPECT_EQ(r.selectedLength, c.selected) << QString::fromUtf16(c.item).toStdString();
    }
}

} // namespace
