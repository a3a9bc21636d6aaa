/*
 * Unit tests for the folder-picking helpers: toggling sub-folders in a bar-separated list, tidying
 * that list, choosing start folders for the chooser and the browser, and accepting a typed folder.
 * Messages and yes/no answers go through ScopedResponder, which records what was shown and replays
 * the answers it was given.
 */
#include "engine/FolderChoice.h"

#include "common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace velv {
namespace {

using test::MakeTempDir;
using test::ScopedResponder;

// The first text is expected after every refused click. The second follows each failed
// AcceptChosenFolder.
const QString kRefused = QStringLiteral("対象の直下以外は選択できません。");
const QString kChooseFailed =
    QStringLiteral("ﾌｧｲﾙかﾌｫﾙﾀﾞが存在しないか、名前の指定が間違っています。");

// ToggleSubFolder edits the list in place. A direct child of either base toggles its name: it is
// added at the front when absent and removed when present, matching whole names without regard to
// case. Deeper folders and the base itself are refused with a message unless free selection is on,
// and then their last component is toggled. The first base has no trailing slash and still
// matches.
TEST(ToggleSubFolder, ClicksAddRemoveOrRefuse)
{
    const struct
    {
        const char16_t* listIn;
        const char16_t* clicked;
        bool freeSelect;
        SubFolderClick result;
        const char16_t* listOut;
    } cases[] = {
        {u"", u"/w/a/", false, SubFolderClick::Toggled, u"a"},
        {u"b", u"/w/a", false, SubFolderClick::Toggled, u"a|b"}, // newest first
        {u"a", u"/w/a/", false, SubFolderClick::Toggled, u""},   // a second click
        {u"b|a", u"/W/A/", false, SubFolderClick::Toggled, u"b"},
        {u"a|b|c", u"/w/a/", false, SubFolderClick::Toggled, u"b|c"},
        {u"|a||b|", u"/w/b/", false, SubFolderClick::Toggled, u"a"},
        {u"ab|b", u"/w/b/", false, SubFolderClick::Toggled, u"ab"}, // whole names only
        {u"x", u"/w/a/b/", false, SubFolderClick::Refused, u"x"},
        {u"x", u"/w/", false, SubFolderClick::Refused, u"x"},
        {u"x", u"/other/a/", false, SubFolderClick::Refused, u"x"},
        {u"x", u"/w2/a/", false, SubFolderClick::Toggled, u"a|x"}, // the second base
        {u"x", u"/w/a/b/", true, SubFolderClick::Toggled, u"b|x"},
        {u"x", u"/w/", true, SubFolderClick::Toggled, u"w|x"},
        {u"x", u"/w/BackUp 2024_05_01/", false, SubFolderClick::Ignored, u"x"},
        {u"x", u"/", true, SubFolderClick::Ignored, u"x"},
    };
    for (const auto& c : cases) {
        ScopedResponder responder;
        QString list = QString::fromUtf16(c.listIn);
        const QString clicked = QString::fromUtf16(c.clicked);
        EXPECT_EQ(ToggleSubFolder(list, clicked, u"/w"_qs, u"/w2/"_qs, c.freeSelect), c.result)
            << clicked.toStdString();
        EXPECT_EQ(list, QString::fromUtf16(c.listOut)) << clicked.toStdString();
        // Only a refused click may add a message. Toggled and ignored clicks stay silent.
        const QStringList expected =
            c.result == SubFolderClick::Refused ? QStringList{kRefused} : QStringList{};
        EXPECT_EQ(responder.texts(), expected) << clicked.toStdString();
    }
}

TEST(CleanFolderList, DoubledAndOuterBarsGo)
{
    // Runs of bars collapse to one, and bars at either end go, so a list of only bars becomes
    // empty.
    EXPECT_EQ(CleanFolderList(u"|||a||||b|"_qs), u"a|b");
    EXPECT_EQ(CleanFolderList(u"||"_qs), u"");
    EXPECT_EQ(CleanFolderList(u"a"_qs), u"a");
}

TEST(ChooserStartFolder, MissingFolderFallsBackToRootAfterMessage)
{
    const QString dir = MakeTempDir(u"start"_qs);
    ScopedResponder responder;
    // An existing folder comes back with its trailing slash added. An empty argument gives "/"
    // silently.
    EXPECT_EQ(ChooserStartFolder(dir.chopped(1)), dir);
    EXPECT_EQ(ChooserStartFolder({}), u"/");
    EXPECT_TRUE(responder.texts().isEmpty());
    // A missing folder also gives "/", but only after the message.
    EXPECT_EQ(ChooserStartFolder(dir + u"gone"), u"/");
    EXPECT_EQ(responder.texts(),
              QStringList{u"対象ﾌｫﾙﾀﾞが見つからないか、指定が間違っています。"_qs});
}

TEST(BrowserStartFolder, TheEntrysFolderWhileItExistsElseTheTarget)
{
    const QString dir = MakeTempDir(u"browser"_qs);
    QDir().mkpath(dir + u"t/sub");
    QDir().mkpath(dir + u"elsewhere");
    TDataRec rec;
    rec.TagetDir = dir + u"t/";
    // A relative entry is resolved against the target folder. An absolute one is used as is, and
    // if the entry's folder does not exist the target is used.
    EXPECT_EQ(BrowserStartFolder(rec, u"sub/a.dwg"_qs), rec.TagetDir + u"sub/");
    EXPECT_EQ(BrowserStartFolder(rec, u"a.dwg"_qs), rec.TagetDir);
    EXPECT_EQ(BrowserStartFolder(rec, dir + u"elsewhere/b.dwg"), dir + u"elsewhere/");
    EXPECT_EQ(BrowserStartFolder(rec, u"gone/a.dwg"_qs), rec.TagetDir);
    EXPECT_EQ(BrowserStartFolder(rec, {}), rec.TagetDir);
}

TEST(AcceptChosenFolder, EmptyMissingCreatedAndReadOnly)
{
    const QString dir = MakeTempDir(u"accept"_qs);
    {
        ScopedResponder responder;
        QString text;
        // An empty entry fails at once with a request to type a name.
        EXPECT_FALSE(AcceptChosenFolder(text));
        EXPECT_EQ(responder.texts(), QStringList{u"ﾌｫﾙﾀﾞ名を入力してください。"_qs});
    }
    {
        ScopedResponder responder({Answer::No});
        QString text = dir + u"new/deep";
        EXPECT_FALSE(AcceptChosenFolder(text));
        // The trailing slash is added even when the user declines to create the folder.
        EXPECT_EQ(text, dir + u"new/deep/");
        EXPECT_FALSE(QFileInfo::exists(dir + u"new"));
        EXPECT_EQ(responder.texts(),
                  (QStringList{dir + u"new/deep/\rﾌｫﾙﾀﾞは存在しません。新しく作成しますか？",
                               kChooseFailed}));
    }
    {
        ScopedResponder responder({Answer::Yes});
        QString text = dir + u"new/deep";
        // Answering yes creates every missing level, and the write test removes its probe file.
        EXPECT_TRUE(AcceptChosenFolder(text));
        EXPECT_EQ(text, dir + u"new/deep/");
        EXPECT_TRUE(QFileInfo(text).isDir());
        EXPECT_FALSE(QFileInfo::exists(text + u"~TmpFile.$$$")); // the write test cleans up
    }
    // A read-only file system refuses the write test even to root.
    const QString locked = dir + u"locked/";
    test::ScopedTmpfs readOnly(locked, "size=64k", true);
    if (!readOnly.mounted()) GTEST_SKIP() << readOnly.error();
    ScopedResponder responder;
    QString text = locked;
    // The write test fails on the read-only mount, so the refusal message is followed by the
    // general failure message.
    EXPECT_FALSE(AcceptChosenFolder(text));
    EXPECT_EQ(responder.texts(),
              (QStringList{locked + u"\rは設定できないか、書き込み禁止です。", kChooseFailed}));
}

} // namespace
} // namespace velv
