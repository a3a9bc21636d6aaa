// What a text file of ours reads as: UTF-8 whenever it is UTF-8 apart from a damaged mark,
// the legacy code page only when the whole file is that and not UTF-8, and anything else
// damaged — kept aside before a save could replace it, and told.

#include "platform/TextFile.h"

#include "common/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace velv;
using velv::test::MakeTempDir;
using velv::test::ReadFile;
using velv::test::WriteFile;

namespace {

const QByteArray kZumenUtf8 = QStringLiteral("図面").toUtf8(); // E5 9B B3 E9 9D A2
const QByteArray kZumenCp932("\x90\x7D\x96\xCA");

struct DecodeCase
{
    const char* name;
    QByteArray bytes;
    QString text;
    TextDecoding decoding;
};

void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class Decoding : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(Decoding, ReadsAsItsCode)
{
    TextDecoding decoding = TextDecoding::Utf8;
    EXPECT_EQ(DecodeText(GetParam().bytes, &decoding), GetParam().text);
    EXPECT_EQ(decoding, GetParam().decoding);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Decoding,
    ::testing::Values(
        DecodeCase{"utf8", "1.47\r\n" + kZumenUtf8, u"1.47\r\n図面"_qs, TextDecoding::Utf8},
        DecodeCase{"utf8Mark", "\xEF\xBB\xBF" + kZumenUtf8, u"図面"_qs, TextDecoding::Utf8},
        // A mark that lost a byte, had one replaced, or went through a converter: before,
        // each of these read the whole file as CP932 ("蝗ｳ髱｢").
        DecodeCase{"markLostLastByte", "\xEF\xBB" + kZumenUtf8, u"図面"_qs,
                   TextDecoding::Utf8RepairedMark},
        DecodeCase{"markLostLastByteBeforeAscii",
                   "\xEF\xBB"
                   "1.47\r\n" +
                       kZumenUtf8,
                   u"1.47\r\n図面"_qs, TextDecoding::Utf8RepairedMark},
        DecodeCase{"markLostFirstByte", "\xBB\xBF" + kZumenUtf8, u"図面"_qs,
                   TextDecoding::Utf8RepairedMark},
        DecodeCase{"markFirstByteReplaced", "r\xBB\xBF" + kZumenUtf8, u"図面"_qs,
                   TextDecoding::Utf8RepairedMark},
        DecodeCase{"markAsReplacementChar", "\xEF\xBF\xBD" + kZumenUtf8, u"図面"_qs,
                   TextDecoding::Utf8RepairedMark},
        // One stray byte in UTF-8 text is damage to that byte, not a file in another code.
        DecodeCase{"utf8WithStrayByte",
                   kZumenUtf8 +
                       "\xFF"
                       "a/" +
                       kZumenUtf8,
                   u"図面\uFFFDa/図面"_qs, TextDecoding::Damaged},
        DecodeCase{"utf8MarkWithStrayByte", "\xEF\xBB\xBF" + kZumenUtf8 + "\x80", u"図面\uFFFD"_qs,
                   TextDecoding::Utf8BadBytes},
        DecodeCase{"cp932", "1.47\r\n" + kZumenCp932, u"1.47\r\n図面"_qs, TextDecoding::Legacy},
        // Half-width katakana pairs such as "ﾊｰ" (CA B0) happen to be UTF-8 too.
        DecodeCase{"cp932HalfWidth", QByteArray("\xCA\xB0\xC4\xDE"), u"ﾊｰﾄﾞ"_qs,
                   TextDecoding::Legacy},
        DecodeCase{"neither", QByteArray("ab\xFF\xFE\xFDz"), u"ab\uFFFD\uFFFD\uFFFDz"_qs,
                   TextDecoding::Damaged}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// Where the legacy code page ends: its user-defined area is text, a byte it has no
// character for is damage, and a lead byte the end of the file cut off is left out.
INSTANTIATE_TEST_SUITE_P(LegacyEdges, Decoding,
                         ::testing::Values(DecodeCase{"cp932UserDefined", "\xF0\x40" + kZumenCp932,
                                                      u"\uE000図面"_qs, TextDecoding::Legacy},
                                           DecodeCase{"cp932CutAfterLeadByte", kZumenCp932 + "\x90",
                                                      u"図面"_qs, TextDecoding::Legacy},
                                           DecodeCase{"cp932UnassignedByte", QByteArray("a\x80"),
                                                      u"a\uFFFD"_qs, TextDecoding::Damaged}),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) {
                             return info.param.name;
                         });

TEST(ReadSettingsLines, DamagedFileIsKeptAsBrokenAndToldOnce)
{
    const QString folder = MakeTempDir(QStringLiteral("damaged"));
    const QString path = folder + u"Velv_data.ini";
    const QByteArray original = "1.47\r\n1\r\n" + kZumenUtf8 + "\xFF\r\n";
    WriteFile(path, original);
    TakeSettingsNotices();

    QStringList lines;
    ASSERT_EQ(ReadSettingsLines(path, lines), ReadResult::Ok);
    EXPECT_EQ(lines.value(2), u"図面\uFFFD");
    EXPECT_EQ(ReadFile(BrokenCopyPath(path)), original);
    // Read again (as before a save) and re-saved: the kept original is untouched.
    ASSERT_EQ(ReadSettingsLines(path, lines), ReadResult::Ok);
    ASSERT_TRUE(WriteTextLinesUtf8Bom(path, lines));
    EXPECT_EQ(ReadFile(BrokenCopyPath(path)), original);
    const QStringList notices = TakeSettingsNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(BrokenCopyPath(path)));

    // A legacy file is a file of its time, not damage: nothing kept, nothing told.
    const QString legacy = folder + u"FilterList.ini";
    WriteFile(legacy, "*" + kZumenCp932 + "\r\n");
    ASSERT_EQ(ReadSettingsLines(legacy, lines), ReadResult::Ok);
    EXPECT_EQ(lines, QStringList{u"*図面"_qs});
    EXPECT_FALSE(QFile::exists(BrokenCopyPath(legacy)));
    EXPECT_TRUE(TakeSettingsNotices().isEmpty());
}

TEST(ReadSettingsLines, DamagedFileThatCannotBeKeptIsNotRead)
{
    const QString folder = MakeTempDir(QStringLiteral("unkept"));
    const QString path = folder + u"Velv.ini";
    WriteFile(path, "[System]\nHotkeyC=\xFF\xFE\n");
    // A folder in the place of the copy: the original must then stay as it is.
    WriteFile(BrokenCopyPath(path) + u"/x", "");
    QStringList lines;
    EXPECT_EQ(ReadSettingsLines(path, lines), ReadResult::Failed);
    EXPECT_TRUE(lines.isEmpty());
}

} // namespace

// A state file such as "BackUpData.dat" lies in the user's folders, where anybody may have
// put a link at its name: the save replaces the link and leaves what it points at alone.
TEST(WriteTextLines, LinkAtTheNameIsReplacedNotWrittenThrough)
{
    const QString dir = velv::test::MakeTempDir(QStringLiteral("links"));
    velv::test::WriteFile(dir + u"outside.txt", "keep me");
    ASSERT_TRUE(QFile::link(dir + u"outside.txt", dir + u"BackUpData.dat"));
    ASSERT_TRUE(velv::WriteTextLinesUtf8Bom(dir + u"BackUpData.dat", {QStringLiteral("a")}));
    EXPECT_EQ(velv::test::ReadFile(dir + u"outside.txt"), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo(dir + u"BackUpData.dat").isSymLink());
    EXPECT_EQ(velv::test::ReadFile(dir + u"BackUpData.dat"), QByteArray("\xEF\xBB\xBF"
                                                                        "a\r\n"));
}
