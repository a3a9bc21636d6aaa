#include "engine/Restore.h"

#include "engine/FileOps.h"
#include "engine/SelectionRules.h"
#include "platform/FileSystem.h"

#include <algorithm>

namespace velv {

namespace {

const QString kRevisionMark = QStringLiteral("BackUp ");

QString FileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString FolderOf(const QString& path)
{
    return path.left(path.lastIndexOf(u'/') + 1);
}

// The folder holding the revision folder of `path` ("/r/sub/" for "/r/sub/BackUp 1/a"),
// empty when there is none.
QString RevisionHolder(const QString& path)
{
    const qsizetype mark = path.indexOf(kRevisionMark);
    if (mark < 1) return {};
    return path.left(path.lastIndexOf(u'/', mark - 1) + 1);
}

bool SamePath(const QString& a, const QString& b)
{
    return WithTrailingBackslash(a).compare(WithTrailingBackslash(b), Qt::CaseInsensitive) == 0;
}

// "2024_05_01_2" sorts after "2024_05_01_10" as text; compare the date, then the number.
bool NewerRevision(const TFileVersion& a, const TFileVersion& b)
{
    const QString dateA = a.revision.left(10), dateB = b.revision.left(10);
    if (dateA != dateB) return dateA > dateB;
    const int nA = a.revision.mid(11).toInt(), nB = b.revision.mid(11).toInt();
    if (nA != nB) return nA > nB;
    return a.time > b.time;
}

} // namespace

QString FindCharPattern(const QString& filterText)
{
    static const QString kSpecial = QStringLiteral("$()*+-.?[\\]^|");
    QString pattern;
    pattern.reserve(filterText.size() * 2);
    for (qsizetype i = 0; i < filterText.size(); ++i) {
        if (filterText.mid(i, 4).compare(u"\\r\\n", Qt::CaseInsensitive) == 0) {
            pattern += filterText.mid(i, 4);
            i += 3;
            continue;
        }
        if (kSpecial.contains(filterText.at(i))) pattern += u'\\';
        pattern += filterText.at(i);
    }
    return pattern;
}

bool IsRestoreFolder(const QString& folder, const TDataRec& rec)
{
    return ContainsRevisionFolderName(folder) && PathPrefixMatch(rec.RevisionPath, folder, false);
}

QString RestoreDestination(const QString& file, const TDataRec& rec)
{
    const QString holder = RevisionHolder(file);
    if (holder.isEmpty()) return {};
    if (SamePath(rec.RevisionPath, rec.TagetDir)) return holder + FileNameOf(file);
    const QString revisionPath = WithTrailingBackslash(rec.RevisionPath);
    // Only a copy inside this backup's revision tree has a place to go back to.
    if (!PathPrefixMatch(revisionPath, holder, false)) return {};
    return WithTrailingBackslash(rec.TagetDir) + holder.mid(revisionPath.size()) + FileNameOf(file);
}

RestoreOutcome RestoreFiles(const QStringList& files, const TDataRec& rec,
                            const std::function<void(int)>& progress)
{
    RestoreOutcome outcome;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (progress) progress(int(i + 1));
        const QString& source = files.at(i);
        const QString destination = RestoreDestination(source, rec);
        if (destination.isEmpty()) continue;
        // The user may have removed the folder since; the saved file still belongs there.
        const bool copied =
            MakeFolderPath(FolderOf(destination)) == 0 && CopyFileOverwrite(source, destination);
        (copied ? outcome.restored : outcome.failed).append(copied ? destination : source);
    }
    return outcome;
}

QList<TFileVersion> ListFileVersions(const QString& file, const TDataRec& rec)
{
    QString holder = RevisionHolder(file);
    if (holder.isEmpty()) {
        const QString target = WithTrailingBackslash(rec.TagetDir);
        if (!PathPrefixMatch(target, file, false)) return {};
        holder = WithTrailingBackslash(rec.RevisionPath) + FolderOf(file).mid(target.size());
    }
    const QString name = FileNameOf(file);
    QList<FolderEntry> revisions;
    ListFolder(holder, revisions, nullptr, nullptr, ListDetail::KindsOnly);
    QList<TFileVersion> versions;
    for (const FolderEntry& r : std::as_const(revisions)) {
        if (!r.isDir || !IsRevisionFolderName(r.name)) continue;
        FolderEntry copy;
        const QString path = holder + r.name + u'/' + name;
        if (StatPath(path, copy) != 0 || !copy.isFile) continue;
        versions.append({path, r.name.mid(kRevisionMark.size()), copy.mtime(), copy.size});
    }
    std::sort(versions.begin(), versions.end(), NewerRevision);
    return versions;
}

} // namespace velv
