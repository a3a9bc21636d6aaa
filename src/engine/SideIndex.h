#pragma once
// One side of a folder pair as the mirror's passes compare it: what the copy pass and the
// deletion pass both look up.

#include "platform/FileSystem.h"

#include <QHash>
#include <QList>
#include <QString>
#include <cstring>

namespace velv {

// What one side of a folder pair holds, in listing order and looked up by exact name (the
// file system is case-sensitive, so two names differing in case are two files).
struct SideIndex
{
    ListStatus status = ListStatus::Failed; // names that are no valid text count as Ok
    bool complete = false;                  // listed Ok: no entry left out
    int error = 0;                          // the errno of a Missing or Failed listing
    FolderStamp stamp;                      // the folder as it was when it was listed
    QList<FolderEntry> list;

    // `hint`: where the name stands in the other side's listing, if known. A copy the mirror made
    // was written in its source's order and lists in the same order, so the entry at the
    // same place is tried first. Folders do not keep that order (the file system places a
    // new folder's inode where it likes), so a miss looks through a short list, and only a
    // long one is hashed: building the hash costs more than a few comparisons of lengths.
    const FolderEntry* find(const QString& name, qsizetype hint = -1) const
    {
        if (hint >= 0 && hint < list.size() && Same(list[hint].name, name)) return &list[hint];
        if (list.size() <= kScanned) {
            for (const FolderEntry& e : list)
                if (Same(e.name, name)) return &e;
            return nullptr;
        }
        if (at.isEmpty()) {
            at.reserve(list.size());
            for (qsizetype k = 0; k < list.size(); ++k)
                at.insert(list[k].name, k);
        }
        const auto it = at.constFind(name);
        return it == at.constEnd() ? nullptr : &list[it.value()];
    }

private:
    // Exact equality of two names, without the ordering work of a string comparison.
    static bool Same(const QString& a, const QString& b)
    {
        return a.size() == b.size() &&
               std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(QChar)) == 0;
    }
    static constexpr qsizetype kScanned = 48;
    mutable QHash<QString, qsizetype> at;
};

inline SideIndex IndexOf(QList<FolderEntry> list, ListStatus status)
{
    SideIndex index;
    index.complete = status == ListStatus::Ok;
    // Names that are not valid UTF-8 are left out on both sides alike: none can match.
    index.status = status == ListStatus::InvalidName ? ListStatus::Ok : status;
    index.list = std::move(list);
    return index;
}

// `folder` is a path, or a destination folder opened without following links.
template <class Folder>
SideIndex IndexFolder(const Folder& folder, ListDetail detail = ListDetail::Full)
{
    QList<FolderEntry> list;
    int error = 0;
    const ListStatus status = ListFolder(folder, list, nullptr, &error, detail);
    SideIndex index = IndexOf(std::move(list), status);
    index.error = error;
    return index;
}

} // namespace velv
