#pragma once
// Listings one pass of a job has made, kept for the next pass over the same folders: the
// mirror's deletion pass lists both trees and the copy walk that follows would list them
// again; a two-way sync lists both folders for its first direction and again for its
// second. A listing is kept only while nothing was written into its folder, and handed
// over only while the folder's stamp is the one it had before it was listed, so the next
// pass sees what a listing of its own would show, in the same order. Memory is bounded:
// past the budget nothing more is kept, and the next pass lists for itself.

#include "platform/FileSystem.h"

#include <QHash>
#include <QList>
#include <QString>

namespace velv {

class ListingCache
{
public:
    // A folder changed less than `settleMs` before its stamp was taken is not kept: folder
    // times tick in steps, so a second change so soon could leave the stamp as it was.
    // Below 0: as the drive needs (a few clock ticks, or 2 seconds on FAT and the like).
    explicit ListingCache(int settleMs = -1, qint64 budgetBytes = qint64(32) << 20)
        : mSettleNs(qint64(settleMs) * 1000000), mBudget(budgetBytes)
    {}

    // Keeps `entries`, listed after `stamp` was taken, as the listing of `folder`, while a
    // Scope is open, the budget allows and the folder has settled.
    void Keep(const QString& folder, const FolderStamp& stamp, QList<FolderEntry> entries);
    // Hands over the kept listing of `folder` and forgets it; false when there is none or
    // the folder has changed since. `stamp`, when given, receives the stamp it was kept with.
    bool Take(const QString& folder, QList<FolderEntry>& out, FolderStamp* stamp = nullptr);
    void Forget(const QString& folder);
    qint64 Bytes() const { return mBytes; }
    int Handed() const { return mHanded; } // listings handed over so far

    // Listings are kept only while one is open; the last one to close forgets them all,
    // so no later step of the job can see a listing older than its own work.
    class Scope
    {
    public:
        explicit Scope(ListingCache& cache) : mCache(cache) { ++mCache.mScopes; }
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ListingCache& mCache;
    };

private:
    struct Kept
    {
        FolderStamp stamp;
        QList<FolderEntry> entries;
        qint64 bytes = 0; // SizeOf(entries), counted in mBytes
    };
    static qint64 SizeOf(const QList<FolderEntry>& entries);
    bool Settled(const QString& folder, const FolderStamp& stamp);

    QHash<QString, Kept> mFolders;
    QHash<quint64, bool> mFineDevices; // FineFolderTimes of each drive seen
    qint64 mBytes = 0;
    const qint64 mSettleNs;
    const qint64 mBudget;
    int mScopes = 0;
    int mHanded = 0;
};

} // namespace velv
