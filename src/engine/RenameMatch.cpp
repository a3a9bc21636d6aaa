/*
 * Compares every gone entry with every added entry and keeps only the pairs that matched each
 * other and nothing else. Matches walks the smaller file hash and looks each path up in the larger
 * one.
 */
#include "engine/RenameMatch.h"

#include <algorithm>

namespace velv {

namespace {

bool Matches(const RenameSide& gone, const RenameSide& added, TimeGrain grain)
{
    if (gone.isFolder != added.isFolder) return false;
    const qsizetype most = std::max(gone.files.size(), added.files.size());
    const qsizetype least = std::min(gone.files.size(), added.files.size());
    // More than half of the larger side cannot be the same when the smaller holds fewer.
    if (least * 2 <= most) return false;
    const bool goneSmaller = gone.files.size() <= added.files.size();
    const auto& few = goneSmaller ? gone.files : added.files;
    const auto& many = goneSmaller ? added.files : gone.files;
    qsizetype same = 0;
    qint64 bytes = 0;
    for (auto it = few.cbegin(); it != few.cend(); ++it) {
        const auto other = many.constFind(it.key());
        if (other == many.cend()) continue;
        const FolderEntry& d = goneSmaller ? it.value() : other.value();
        const FolderEntry& s = goneSmaller ? other.value() : it.value();
        if (d.size != s.size || CompareCopyTimes(d, s, grain) != 0) continue;
        ++same;
        bytes += s.size;
    }
    // A single file needs its one entry to agree and reach 1 MiB. Five files against six needs at
    // least four of them the same (8 > 6), and four same files also count as worth it.
    const bool worth = bytes >= kRenameMinBytes || (gone.isFolder && same >= kRenameMinFiles);
    return worth && same * 2 > most;
}

} // namespace

QList<RenamePair> MatchRenames(const QList<RenameSide>& gone, const QList<RenameSide>& added,
                               TimeGrain grain)
{
    // For example, 70 gone by 60 added is 4200 comparisons, which is over the limit, so nothing is
    // paired.
    if (gone.size() * added.size() > kRenameMaxPairs) return {};
    // found[g] = the one added entry that matches gone entry g, -1 none, -2 several.
    QList<qsizetype> found(gone.size(), -1), foundBy(added.size(), -1);
    for (qsizetype g = 0; g < gone.size(); ++g) {
        for (qsizetype a = 0; a < added.size(); ++a) {
            if (!Matches(gone[g], added[a], grain)) continue;
            found[g] = found[g] == -1 ? a : -2;
            foundBy[a] = foundBy[a] == -1 ? g : -2;
        }
    }
    QList<RenamePair> pairs;
    for (qsizetype g = 0; g < gone.size(); ++g) {
        const qsizetype a = found[g];
        // A pair is made only when each side chose the other alone. Pairs come out in the order of
        // `gone`.
        if (a >= 0 && foundBy[a] == g) pairs.append({gone[g].name, added[a].name});
    }
    return pairs;
}

} // namespace velv
