#include "engine/ListingCache.h"

#include <QDateTime>
#include <algorithm>

namespace velv {

ListingCache::Scope::~Scope()
{
    if (--mCache.mScopes > 0) return;
    mCache.mFolders.clear();
    mCache.mBytes = 0;
}

// An estimate of the heap a listing holds: the entries, their names and the hash node.
qint64 ListingCache::SizeOf(const QList<FolderEntry>& entries)
{
    qint64 bytes = 128;
    for (const FolderEntry& e : entries)
        bytes += qint64(sizeof(FolderEntry)) + 32 + e.name.size() * qint64(sizeof(QChar));
    return bytes;
}

bool ListingCache::Settled(const FolderStamp& stamp) const
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000000;
    return stamp.inode != 0 && std::max(stamp.mtimeNs, stamp.ctimeNs) < now - mSettleNs;
}

void ListingCache::Keep(const QString& folder, const FolderStamp& stamp, QList<FolderEntry> entries)
{
    if (mScopes == 0) return;
    Forget(folder);
    const qint64 bytes = SizeOf(entries);
    if (mBytes + bytes > mBudget || !Settled(stamp)) return;
    mBytes += bytes;
    mFolders.insert(folder, {stamp, std::move(entries)});
}

bool ListingCache::Take(const QString& folder, QList<FolderEntry>& out)
{
    const auto it = mFolders.find(folder);
    if (it == mFolders.end()) return false;
    Kept kept = std::move(it.value());
    mFolders.erase(it);
    mBytes -= SizeOf(kept.entries);
    if (StampFolder(folder) != kept.stamp) return false;
    out = std::move(kept.entries);
    ++mHanded;
    return true;
}

void ListingCache::Forget(const QString& folder)
{
    const auto it = mFolders.find(folder);
    if (it == mFolders.end()) return;
    mBytes -= SizeOf(it.value().entries);
    mFolders.erase(it);
}

} // namespace velv
