#include "engine/Restore.h"

#include "engine/FileActions.h"
#include "engine/FileOps.h"
#include "engine/SelectionRules.h"
#include "engine/Thinning.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"

#include <QLocale>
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

bool IsInMirror(const QString& path, const TDataRec& rec)
{
    if (rec.MirrorPath.isEmpty() || rec.TagetDir.isEmpty() ||
        SamePath(rec.MirrorPath, rec.TagetDir))
        return false;
    return PathPrefixMatch(WithTrailingBackslash(rec.MirrorPath), path, false);
}

bool IsRestoreFolder(const QString& folder, const TDataRec& rec)
{
    if (IsInMirror(folder, rec)) return true;
    return ContainsRevisionFolderName(folder) && PathPrefixMatch(rec.RevisionPath, folder, false);
}

QString RestoreDestination(const QString& file, const TDataRec& rec)
{
    // Checked first: a mirror of a target that holds its revision folders holds them too,
    // and their copies go back into the target's revision folders, never into the mirror.
    if (IsInMirror(file, rec))
        return WithTrailingBackslash(rec.TagetDir) +
               file.mid(WithTrailingBackslash(rec.MirrorPath).size());
    const QString holder = RevisionHolder(file);
    if (holder.isEmpty()) return {};
    if (SamePath(rec.RevisionPath, rec.TagetDir)) return holder + FileNameOf(file);
    const QString revisionPath = WithTrailingBackslash(rec.RevisionPath);
    // Only a copy inside this backup's revision tree has a place to go back to.
    if (!PathPrefixMatch(revisionPath, holder, false)) return {};
    return WithTrailingBackslash(rec.TagetDir) + holder.mid(revisionPath.size()) + FileNameOf(file);
}

namespace {

// The folder the user chose that a saved copy lies in: the mirror or the revision path.
QString SavedRoot(const QString& file, const TDataRec& rec)
{
    return WithTrailingBackslash(IsInMirror(file, rec) ? rec.MirrorPath : rec.RevisionPath);
}

} // namespace

QList<RestoreItem> RestorePlan(const QStringList& files, const TDataRec& rec)
{
    QList<RestoreItem> items;
    for (const QString& file : files) {
        const QString destination = RestoreDestination(file, rec);
        if (!destination.isEmpty())
            items.append(
                {file, destination, SavedRoot(file, rec), WithTrailingBackslash(rec.TagetDir)});
    }
    return items;
}

QList<RestoreItem> RestorePlanInto(const QStringList& files, const QString& folder,
                                   const TDataRec& rec)
{
    QList<RestoreItem> items;
    for (const QString& file : files)
        items.append({file, WithTrailingBackslash(folder) + FileNameOf(file), SavedRoot(file, rec),
                      WithTrailingBackslash(folder)});
    return items;
}

namespace {

// The file a restore replaces may hold work that was never backed up: it goes to the trash,
// or where there is none, a copy stays beside it under a name that says what it is.
struct KeptFile
{
    bool ok = true;  // kept, or nothing to keep
    QString trashed; // where it lies in the trash
    QString beside;  // the copy beside it
    QString note;    // what the log line says of it
};

// "f.dwg" -> "f_復元前.dwg" (then "f_復元前_(001).dwg" …), a name no other file has in
// `folder`; empty when none is free.
QString BesideName(const DestFolder& folder, const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    return UniqueCopyNameIn(folder, stem + u"_復元前" + ext);
}

// The file `name` of `folder` (known as `path`) that a restore is about to replace.
KeptFile KeepReplacedFile(const DestFolder& folder, const QString& name, const QString& path)
{
    KeptFile kept;
    FolderEntry e;
    // Only a file is kept: a link at the name is replaced as a link, its target untouched.
    if (StatIn(folder, name, e) != 0 || !e.isFile) return kept;
    if (MoveToTrashFrom(folder, name, path, &kept.trashed) == 0) {
        kept.note = QStringLiteral(" (元のﾌｧｲﾙはごみ箱に移しました)");
        return kept;
    }
    kept.trashed.clear();
    const QString beside = BesideName(folder, name);
    if (!beside.isEmpty() && CopyFileOverwrite(folder, name, folder, FolderOf(path) + beside)) {
        kept.beside = beside;
        kept.note = u" (元のﾌｧｲﾙは " + FolderOf(path) + beside + u" に残しました)";
        return kept;
    }
    kept.ok = false;
    kept.note = QStringLiteral(" (元のﾌｧｲﾙを残せないため、復元しませんでした)");
    return kept;
}

// The folder of `path` opened from `root` (empty: the folder itself) without following a
// link below the root; made where missing with `make`.
bool OpenFolderOf(const QString& root, const QString& path, DestFolder& out, bool make)
{
    const QString folder = FolderOf(path);
    const QString base = !root.isEmpty() && folder.startsWith(root) ? root : folder;
    if (folder.isEmpty()) return false;
    // The root is the user's own choice (a link there is followed): made as named.
    if (make) MakeFolderPath(base);
    return OpenFolderBelow(base, folder.mid(base.size()), out, make) == 0;
}

// Copies the item's file back: the file it replaces kept first, and put back where the copy
// could not be made.
bool RestoreOne(const RestoreItem& item, QString& note)
{
    DestFolder from, into;
    // The user may have removed the folder since; the saved file still belongs there.
    if (!OpenFolderOf(item.sourceRoot, item.source, from, false) ||
        !OpenFolderOf(item.destinationRoot, item.destination, into, true))
        return false;
    const QString name = FileNameOf(item.destination);
    KeptFile kept = KeepReplacedFile(into, name, item.destination);
    note = kept.note;
    const bool copied =
        kept.ok && CopyFileOverwrite(from, FileNameOf(item.source), into, item.destination);
    if (!copied && !kept.trashed.isEmpty()) {
        // Nothing came in its place: the file goes back where it was.
        if (PutBackFromTrashInto(kept.trashed, into, name) == 0) note.clear();
    } else if (!copied && !kept.beside.isEmpty()) {
        // The file stayed whole at its place (the copy goes through a temporary file).
        RemoveFileIn(into, kept.beside);
        note.clear();
    }
    return copied;
}

} // namespace

RestoreOutcome RestoreItems(const QList<RestoreItem>& items,
                            const std::function<void(int)>& progress)
{
    RestoreOutcome outcome;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (progress) progress(int(i + 1));
        const RestoreItem& item = items.at(i);
        QString note;
        const bool copied = RestoreOne(item, note);
        (copied ? outcome.restored : outcome.failed)
            .append(copied ? item.destination : item.source);
        outcome.log.append(u"   [復元] " + item.source + u" -> " + item.destination + note +
                           (copied ? u" <OK>" : u" <NG>"));
    }
    return outcome;
}

RestoreOutcome RestoreFiles(const QStringList& files, const TDataRec& rec,
                            const std::function<void(int)>& progress)
{
    return RestoreItems(RestorePlan(files, rec), progress);
}

QString RestoreNames(const QStringList& paths)
{
    if (paths.size() == 1) return FileNameOf(paths.first());
    constexpr qsizetype kNamed = 3;
    QStringList names;
    for (qsizetype i = 0; i < std::min(kNamed, paths.size()); ++i)
        names.append(FileNameOf(paths.at(i)));
    QString text = names.join(u'、');
    if (paths.size() > kNamed) text += u" ほか " + QString::number(paths.size() - kNamed) + u'個';
    return text + u" (" + QString::number(paths.size()) + u"個のﾌｧｲﾙ)";
}

QString RestoreQuestion(const QString& what, const QString& folder)
{
    return what + u" を復元します。" + RestoreReplaceNote() + u"\r復元先: " + folder +
           u"\rよろしいですか?";
}

QString RestoreReplaceNote()
{
    return QStringLiteral("既存のﾌｧｲﾙはごみ箱に移してから置き換えます"
                          "（ごみ箱が使えないときは名前に「_復元前」を付けて残します）。");
}

QString RestoreDoneText(const RestoreOutcome& outcome)
{
    QString text = QString::number(outcome.restored.size()) + u"個のﾌｧｲﾙを復元しました。";
    if (!outcome.restored.isEmpty()) {
        QStringList folders;
        for (const QString& destination : outcome.restored)
            if (!folders.contains(FolderOf(destination))) folders.append(FolderOf(destination));
        text += u"\r復元先: " + folders.first();
        if (folders.size() > 1) text += u" ほか";
    }
    if (!outcome.failed.isEmpty())
        text +=
            u"\r" + RestoreNames(outcome.failed) +
            u" は復元できませんでした。\rﾌｧｲﾙが使用中か、ﾃﾞｨｽｸの空きが足りない可能性があります。";
    return text;
}

QStringList RestoreLogLines(const RestoreOutcome& outcome, const QDateTime& now)
{
    QStringList lines{u"------------ ﾌｧｲﾙの復元 ------------\r\n" +
                      QLocale().toString(now, u"yyyy年M月d日 dddd hh:mm")};
    lines += outcome.log;
    lines << QStringLiteral("------------------------")
          << QString::number(outcome.restored.size()) + u"個のﾌｧｲﾙを復元しました。"
          << QString::number(outcome.failed.size()) + u"件のエラーが発生しました。";
    return lines;
}

QList<TFileVersion> ListFileVersions(const QString& file, const TDataRec& rec)
{
    const QString target = WithTrailingBackslash(rec.TagetDir);
    // The file's own place in the target tree, where its mirror copy is looked up from.
    QString home = IsInMirror(file, rec) || !RevisionHolder(file).isEmpty()
                       ? RestoreDestination(file, rec)
                       : file;
    if (!PathPrefixMatch(target, home, false)) home.clear();
    QString holder = IsInMirror(file, rec) ? QString() : RevisionHolder(file);
    if (holder.isEmpty()) {
        if (home.isEmpty()) return {};
        holder = WithTrailingBackslash(rec.RevisionPath) + FolderOf(home).mid(target.size());
    }
    const QString name = FileNameOf(file);
    // Only what a restore can read counts: folders opened from the revision path (or the
    // mirror) without following a link below it.
    DestFolder folder;
    QList<FolderEntry> revisions;
    if (OpenFolderOf(WithTrailingBackslash(rec.RevisionPath), holder + name, folder, false))
        ListFolder(folder, revisions, nullptr, nullptr, ListDetail::KindsOnly);
    QList<TFileVersion> versions;
    for (const FolderEntry& r : std::as_const(revisions)) {
        if (!r.isDir || !IsRevisionFolderName(r.name)) continue;
        DestFolder revision;
        FolderEntry copy;
        if (OpenSubFolder(folder, r.name, revision, false) != 0 ||
            StatIn(revision, name, copy) != 0 || !copy.isFile)
            continue;
        versions.append({holder + r.name + u'/' + name, r.name.mid(kRevisionMark.size()),
                         copy.mtime(), copy.size, false,
                         IsKeptRevisionFolderName(r.name) || IsMarkedKept(folder, r.name)});
    }
    std::sort(versions.begin(), versions.end(), NewerRevision);
    if (!home.isEmpty() && !rec.MirrorPath.isEmpty() && !SamePath(rec.MirrorPath, rec.TagetDir)) {
        const QString mirrored = WithTrailingBackslash(rec.MirrorPath) + home.mid(target.size());
        DestFolder mirror;
        FolderEntry copy;
        if (OpenFolderOf(WithTrailingBackslash(rec.MirrorPath), mirrored, mirror, false) &&
            StatIn(mirror, name, copy) == 0 && copy.isFile)
            versions.prepend({mirrored, {}, copy.mtime(), copy.size, true, false});
    }
    return versions;
}

} // namespace velv
