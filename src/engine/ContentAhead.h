#pragma once
// Keeps the disk reading the next few small files of a folder while one is copied, so a
// first copy of many small files does not wait for each file's first read in turn. Large
// files are left to the kernel's own read-ahead.

#include "platform/FileSystem.h"

#include <QList>
#include <QString>
#include <functional>

namespace velv {

class ContentAhead
{
public:
    // `S` is the folder of `sources`; `copied` tells which of them the caller will copy.
    // All three must outlive this.
    ContentAhead(const QString& S, const QList<FolderEntry>& sources,
                 std::function<bool(const FolderEntry&)> copied)
        : mS(S), mSources(sources), mCopied(std::move(copied))
    {}
    // Before the copy of entry `i`.
    void Before(qsizetype i);

private:
    static constexpr qsizetype kFiles = 8;
    static constexpr qint64 kLargest = 1 << 20;
    const QString& mS;
    const QList<FolderEntry>& mSources;
    std::function<bool(const FolderEntry&)> mCopied;
    qsizetype mNext = 0;
};

} // namespace velv
