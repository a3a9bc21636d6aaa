// The metadata read-ahead only warms caches: listings made under it are the listings made
// without it, whatever happens to the hints (dropped, still queued at the end, their
// folders gone or replaced by links).

#include "platform/ReadAhead.h"

#include "common/TestSupport.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace velv;
using namespace velv::test;

namespace {

// Every folder's listing, depth first in listing order, as the engine's walks go.
QStringList Walk(const QString& folder)
{
    QList<FolderEntry> entries;
    const ListStatus status = ListFolder(folder, entries);
    QStringList lines{folder + u' ' + QString::number(int(status))};
    for (const FolderEntry& e : entries) {
        lines.append(e.name + u' ' + QString::number(e.size) + u' ' + QString::number(e.mtimeNs) +
                     u' ' + QString::number(e.isDir) + QString::number(e.isLink));
        if (e.isDir && !e.isLink) lines += Walk(folder + e.name + u'/');
    }
    return lines;
}

TEST(ReadAhead, ListingsAreTheSameWithAndWithoutIt)
{
    const QString root = MakeTempDir(QStringLiteral("readahead"));
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 5; ++b)
            WriteFile(root + QStringLiteral("d%1/e%2/f.dwg").arg(a).arg(b), QByteArray(a + b, 'x'));
    ASSERT_TRUE(QFile::link(root + u"d0", root + u"d9"));
    const QStringList plain = Walk(root);

    // Two waiting places for thirty folders: most hints are dropped on the way.
    for (const size_t queued : {size_t(2), size_t(256)}) {
        ReadAhead readAhead(2, queued, true);
        const ReadAhead::Scope scope(readAhead);
        EXPECT_EQ(Walk(root), plain) << queued;
    }
}

TEST(ReadAhead, EndsWithHintsWaitingAndTheirFoldersGone)
{
    const QString root = MakeTempDir(QStringLiteral("readahead-gone"));
    for (int a = 0; a < 40; ++a)
        WriteFile(root + QStringLiteral("d%1/f.dwg").arg(a), "x");
    {
        ReadAhead readAhead(1, 64, true);
        const ReadAhead::Scope scope(readAhead);
        QList<FolderEntry> entries;
        ASSERT_EQ(ListFolder(root, entries), ListStatus::Ok);
        ASSERT_TRUE(QDir(root).removeRecursively());
    }
    // The scope is gone with its read-ahead: nothing is hinted any more.
    EXPECT_EQ(ReadAhead::Current(), nullptr);
}

} // namespace
