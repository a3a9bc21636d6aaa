#include "engine/MirrorRenames.h"

#include "engine/FileOps.h"
#include "engine/SelectionRules.h"

#include <QSet>

namespace velv {

namespace {

// The files of the folder `root` at every depth that the mirror takes, relative to it. A
// source skips what the copy pass skips. A copy in the destination (`dest`) fails instead on
// anything the deletion pass would keep without a source (a file outside the extension rule,
// a refused or revision folder, a link, a copy being written): deleted whole it would lose
// those, moved it would keep them. Either fails where a folder cannot be listed. `folder` is
// `root` + `rel` opened from its parent: a folder swapped for a link is never looked into.
bool TreeFiles(const DestFolder& folder, const QString& root, const QString& rel,
               const MirrorRenameRules& r, bool dest, QHash<QString, FolderEntry>& out)
{
    QList<FolderEntry> list;
    if (ListFolder(folder, list) != ListStatus::Ok) return false;
    for (const FolderEntry& e : std::as_const(list)) {
        bool taken = false;
        if (e.isDir && !e.isLink) {
            const QString sub = rel + e.name + u'/';
            taken = !IsRevisionFolderName(e.name) &&
                    MatchesFolderFilter(r.o.firstLevel, r.o.deeperLevel, {}, r.v | 2, e.name) &&
                    !(dest && Encloses(root + sub, r.sourceRoot));
            DestFolder inner;
            if (taken && (OpenSubFolder(folder, e.name, inner, false) != 0 ||
                          !TreeFiles(inner, root, sub, r, dest, out)))
                return false;
        } else {
            taken = e.isFile && !(dest && IsCopyTempName(e.name)) &&
                    MatchesFileFilter(e.name, r.o.extensions, r.o.extMode);
            if (taken) out.insert(rel + e.name, e);
        }
        if (dest && !taken) return false;
    }
    return true;
}

bool EnteredFolder(const FolderEntry& e, const MirrorRenameRules& r)
{
    return e.isDir && !e.isLink && r.o.recurse && !IsRevisionFolderName(e.name) &&
           MatchesFolderFilter(r.o.firstLevel, r.o.deeperLevel, {}, r.v, e.name);
}

bool LargeFile(const FolderEntry& e, const MirrorRenameRules& r)
{
    return e.isFile && e.size >= kRenameMinBytes &&
           MatchesFileFilter(e.name, r.o.extensions, r.o.extMode);
}

QList<RenameSide> GoneSides(const MirrorFolderPair& p, const MirrorRenameRules& r)
{
    QSet<QString> sourceNames;
    for (const FolderEntry& e : p.source)
        sourceNames.insert(e.name);
    QList<RenameSide> gone;
    for (const FolderEntry& e : p.dest) {
        if (sourceNames.contains(e.name)) continue;
        if (LargeFile(e, r) && !IsCopyTempName(e.name)) {
            gone.append({e.name, false, {{QString(), e}}});
        } else if (EnteredFolder(e, r) && !Encloses(p.C + e.name + u'/', r.sourceRoot)) {
            gone.append({e.name, true, {}});
        }
    }
    return gone;
}

QList<RenameSide> AddedSides(const MirrorFolderPair& p, const MirrorRenameRules& r)
{
    QSet<QString> destNames;
    for (const FolderEntry& e : p.dest)
        destNames.insert(e.name);
    // Names that differ only in case meet in one folder of a destination that folds case:
    // which of them lands there is not this pass's to guess.
    QHash<QString, int> spellings;
    for (const FolderEntry& e : p.source)
        ++spellings[e.name.toCaseFolded()];
    QList<RenameSide> added;
    for (const FolderEntry& e : p.source) {
        if (destNames.contains(e.name) || spellings.value(e.name.toCaseFolded()) > 1) continue;
        const QString folder = p.F + e.name + u'/';
        const bool own = std::any_of(r.ownFolders.cbegin(), r.ownFolders.cend(),
                                     [&](const QString& f) { return Encloses(folder, f); });
        if (LargeFile(e, r)) {
            added.append({e.name, false, {{QString(), e}}});
        } else if (EnteredFolder(e, r) && !own) {
            added.append({e.name, true, {}});
        }
    }
    return added;
}

// Lists the folder sides when the other list has a folder too; drops those that fail.
void FillFolders(QList<RenameSide>& sides, const QList<RenameSide>& others,
                 const DestFolder& parentFolder, const QString& parent, const MirrorRenameRules& r,
                 bool dest)
{
    const auto folder = [](const RenameSide& s) { return s.isFolder; };
    if (std::none_of(others.cbegin(), others.cend(), folder)) {
        sides.removeIf(folder);
        return;
    }
    QList<RenameSide> kept;
    for (RenameSide& s : sides) {
        DestFolder folder;
        if (!s.isFolder || (OpenSubFolder(parentFolder, s.name, folder, false) == 0 &&
                            TreeFiles(folder, parent + s.name + u'/', {}, r, dest, s.files)))
            kept.append(std::move(s));
    }
    sides = std::move(kept);
}

} // namespace

QList<RenamePair> FindMirrorRenames(const MirrorFolderPair& p, const MirrorRenameRules& r)
{
    QList<RenameSide> gone = GoneSides(p, r);
    if (gone.isEmpty()) return {};
    QList<RenameSide> added = AddedSides(p, r);
    if (added.isEmpty()) return {};
    FillFolders(gone, added, p.destFolder, p.C, r, true);
    FillFolders(added, gone, p.sourceFolder, p.F, r, false);
    return MatchRenames(gone, added, r.grain);
}

} // namespace velv
