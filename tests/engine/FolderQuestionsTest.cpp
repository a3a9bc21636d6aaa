/*
 * Unit tests for the interactive folder creation: EnsureFolderInteractive asks before creating and
 * reports the result in out, and CreateFolderChecked creates a folder or explains the refusal.
 */
#include "engine/FolderQuestions.h"

#include "common/TestSupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace velv {
namespace {

using test::MakeTempDir;
using test::ScopedResponder;
using test::WriteFile;
using namespace Qt::StringLiterals;

TEST(EnsureFolderInteractive, AsksCreatesAndChecks)
{
    const QString dir = MakeTempDir(u"ensure"_qs);
    QString out;
    {
        ScopedResponder responder({Answer::No});
        // On "No", out keeps the path exactly as given, without a slash, and the question sounds
        // the question beep.
        EXPECT_FALSE(EnsureFolderInteractive(dir + u"new", out));
        EXPECT_EQ(out, dir + u"new");
        EXPECT_EQ(responder.texts(),
                  QStringList{dir + u"new/\rﾌｫﾙﾀﾞは存在しません。新しく作成しますか？"});
        EXPECT_EQ(responder.beeps(), QList<BeepKind>{BeepKind::Question});
        EXPECT_FALSE(QFileInfo::exists(dir + u"new"));
    }
    ScopedResponder responder({Answer::Yes});
    EXPECT_TRUE(EnsureFolderInteractive(dir + u"new/sub", out));
    EXPECT_EQ(out, dir + u"new/sub/");
    EXPECT_TRUE(QFileInfo(out).isDir());

    WriteFile(dir + u"file", "x");
    ScopedResponder again({Answer::Yes});
    // Creating under a plain file fails after the yes answer, so a second message follows the
    // question and names the path with the slash added.
    EXPECT_FALSE(EnsureFolderInteractive(dir + u"file/sub", out));
    ASSERT_EQ(again.texts().size(), 2);
    EXPECT_TRUE(again.texts().at(1).startsWith(dir + u"file/sub/\rは作成できません。\r"));
}

// The refusal names only what this system refuses in a name: the characters other systems
// forbid make a folder here like any other.
TEST(CreateFolderChecked, NamesOnlyWhatTheSystemRefuses)
{
    const QString dir = MakeTempDir(u"create"_qs);
    ScopedResponder responder;
    EXPECT_TRUE(CreateFolderChecked(dir + u"a;b*c?\"d<e>f|g\th/"));
    EXPECT_TRUE(responder.texts().isEmpty());

    WriteFile(dir + u"file", "x");
    // The refusal here ends with the list of characters the system rejects.
    EXPECT_FALSE(CreateFolderChecked(dir + u"file/sub/"));
    ASSERT_EQ(responder.texts().size(), 1);
    EXPECT_TRUE(
        responder.texts().first().endsWith(u"ﾌｫﾙﾀﾞ名に次の文字は使えません。\r( / およびNUL文字 )"))
        << responder.texts().first().toStdString();
}

} // namespace
} // namespace velv
