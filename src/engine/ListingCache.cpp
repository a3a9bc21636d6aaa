/*
 * Keep stores a listing under its folder while a Scope is open, the budget allows and the folder
 * has settled. Take hands a listing over once, after checking the folder's stamp again. The close
 * of the last Scope drops everything.
 */
#include "engine/ListingCache.h"

#include <QDateTime>
#include <algorithm>

namespace velv {

ListingCache::Scope::~Scope()
{
    // Nested scopes share one count: only the outermost close clears the listings and resets
    // mBytes.
    if (--mCache.mScopes > 0) return;
    mCache.mFolders.clear();
    mCache.mBytes = 0;
}

// An estimate of the heap a listing holds: the entries, their names and the hash node.
qint64 ListingCache::SizeOf(const QList<FolderEntry>& entries)
{
    // A fixed 128 bytes per listing, plus each entry's struct, 32 more and two bytes per name
    // character. Three entries named "a" add 3 × (sizeof(FolderEntry) + 34).
    qint64 bytes = 128;
    for (const FolderEntry& e : entries)
        bytes += qint64(sizeof(FolderEntry)) + 32 + e.name.size() * qint64(sizeof(QChar));
    return bytes;
}

bool ListingCache::Settled(const QString& folder, const FolderStamp& stamp)
{
    // A zero inode counts as never settled, so a listing with such a stamp is never kept.
    if (stamp.inode == 0) return false;
    qint64 settleNs = mSettleNs;
    // A negative setting decides per drive: 50 ms where FineFolderTimes holds, 2 s otherwise. Each
    // device is asked once and the answer is remembered.
    if (settleNs < 0) {
        auto fine = mFineDevices.constFind(stamp.device);
        if (fine == mFineDevices.constEnd())
            fine = mFineDevices.insert(stamp.device, FineFolderTimes(folder));
        settleNs = *fine ? qint64(50) * 1000000 : qint64(2000) * 1000000;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000000;
    // Compared in nanoseconds against the later of mtime and ctime. With a 2 s settle, a folder
    // changed 1.5 s ago is not settled.
    return std::max(stamp.mtimeNs, stamp.ctimeNs) < now - settleNs;
}

void ListingCache::Keep(const QString& folder, const FolderStamp& stamp, QList<FolderEntry> entries)
{
    if (mScopes == 0) return;
    // The old listing goes first, so a Keep refused by budget or settling still leaves no stale
    // listing behind.
    Forget(folder);
    const qint64 bytes = SizeOf(entries);
    if (mBytes + bytes > mBudget || !Settled(folder, stamp)) return;
    mBytes += bytes;
    mFolders.insert(folder, {stamp, std::move(entries), bytes});
}

bool ListingCache::Take(const QString& folder, QList<FolderEntry>& out, FolderStamp* stamp)
{
    const auto it = mFolders.find(folder);
    if (it == mFolders.end()) return false;
    Kept kept = std::move(it.value());
    // The entry is removed before the stamp check, so a changed folder's listing is dropped as
    // well as refused.
    mFolders.erase(it);
    mBytes -= kept.bytes;
    if (StampFolder(folder) != kept.stamp) return false;
    out = std::move(kept.entries);
    if (stamp) *stamp = kept.stamp;
    ++mHanded;
    return true;
}

void ListingCache::Forget(const QString& folder)
{
    const auto it = mFolders.find(folder);
    if (it == mFolders.end()) return;
    mBytes -= it.value().bytes;
    mFolders.erase(it);
}

} // namespace velv
