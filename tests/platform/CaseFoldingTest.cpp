// The case-folding probe on a folder that keeps case apart and on a real FAT drive.

#include "platform/CaseFolding.h"

#include "common/TestSupport.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velv {
namespace {

QStringList AllNames(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Asked of an empty folder (a file is made there and goes again) and of one holding a name
// (nothing is written); either way the folder is left as it was.
void ExpectProbe(const QString& folder, bool folds)
{
    for (const bool empty : {true, false}) {
        if (!empty) test::WriteFile(folder + u"Plan.dwg", "x");
        const QStringList before = AllNames(folder);
        DestFolder d;
        ASSERT_EQ(OpenFolderBelow(folder, {}, d, false), 0);
        EXPECT_EQ(FoldsCase(d), folds)
            << folder.toStdString() << (empty ? " empty" : " with a file");
        EXPECT_EQ(AllNames(folder), before);
    }
}

TEST(CaseFolding, ProbeTellsAFatDriveFromAFolderThatKeepsCaseApart)
{
    ExpectProbe(test::MakeTempDir(u"local"_s), false);
    const QString fat = test::MakeTempDir(u"fat"_s);
    const test::ScopedFatImage image(fat);
    if (!image.mounted()) GTEST_SKIP() << image.error();
    ExpectProbe(fat, true);
}

} // namespace
} // namespace velv
