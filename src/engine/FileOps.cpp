/*
 * Copies, deletes and saves files, and checks paths and lists folders for the engine and its
 * dialogs. Every operation that reaches the disk passes its errno through Remember, so
 * LastFileError answers for the calling thread's latest call. Messages come either as boxes or, in
 * a job, through a JobErrorReport that counts the error and posts the copy-error line.
 * ListFolderFiles reads a folder and hands the entries to SelectFolderFiles, which also takes
 * entries already read elsewhere. SelectFolderFiles filters them by mask, by temporary-name rules
 * and by a regular expression.
 */
#include "engine/FileOps.h"

#include "engine/Pcre.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Trash.h"

#include <QMutexLocker>
#include <QThread>
#include <cerrno>

namespace velv {

namespace {

// Per thread, so an operation running in a worker thread cannot overwrite the error that another
// thread is about to read.
thread_local int gLastError = 0;

// Stores every result, success included, so a success resets LastFileError to 0; it returns true
// only for err 0.
bool Remember(int err)
{
    gLastError = err;
    return err == 0;
}

// The three bytes form the UTF-8 byte-order mark, and each line, the last one included, ends with
// CR LF.
QByteArray Utf8BomLines(const QStringList& list)
{
    QByteArray out("\xEF\xBB\xBF");
    for (const QString& line : list) {
        out += line.toUtf8();
        out += "\r\n";
    }
    return out;
}

// "*" and "?" as in a search pattern, case ignored; "*.*" takes names without a period too.
bool MatchesMask(QStringView name, QStringView mask)
{
    // Example: mask "a*c" against "abxc". The 'a's match; the '*' records starMask 1 and starName
    // 1. 'b' and 'x' then fail against 'c', and each failure moves starName on and resumes at mask
    // position 2. The final 'c' matches, m reaches the mask's end, and the name is accepted.
    if (mask == u"*.*") mask = u"*";
    qsizetype n = 0, m = 0, starMask = -1, starName = 0;
    const auto same = [](QChar a, QChar b) { return a.toCaseFolded() == b.toCaseFolded(); };
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || same(mask[m], name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == u'*') {
            starMask = m++;
            starName = n;
        } else if (starMask >= 0) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "abc*" accepts "abc".
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

} // namespace

int LastFileError()
{
    return gLastError;
}

bool CopyFileOverwrite(const QString& source, const QString& destination, int* errorCode)
{
    int err = CopyFileReplacing(source, destination);
    // The second try is made only when the destination exists and the failure was not the
    // source's. Owner write permission is added first, so a destination whose mode refuses writing
    // gets one more attempt.
    if (err && !IsSourceError(err) && ProbePath(destination) == Existence::Exists) {
        AddOwnerWrite(destination);
        err = CopyFileReplacing(source, destination);
    }
    if (errorCode) *errorCode = err;
    return Remember(err);
}

bool CopyFileOverwrite(const DestFolder& from, const QString& sourceName, const DestFolder& folder,
                       const QString& destination, int* errorCode, CopyWatch* watch)
{
    const auto copy = [&](const QString& name) {
        return CopyFileInto(from, sourceName, folder, name, watch);
    };
    // Only the last part of the path is written relative to the opened folder; the full path
    // serves only the length test.
    const QString name = destination.mid(destination.lastIndexOf(u'/') + 1);
    // Written relative to its folder, a copy could take a path that nothing else can open
    // again (a restore, a deletion by path): it is refused as it was by path.
    int err =
        destination.size() * 3 >= PathLimitBytes() && EncodedLength(destination) >= PathLimitBytes()
            ? ENAMETOOLONG
            : copy(name);
    // A cancelled copy is not tried again: the stop that cancelled it still holds.
    // A source that could not be read is not read better a second time.
    if (err && err != ENAMETOOLONG && err != ECANCELED && !IsSourceError(err)) {
        FolderEntry e;
        // The retry after adding owner write permission is made only when the name is present in
        // the folder.
        if (StatIn(folder, name, e) == 0) {
            AddOwnerWriteIn(folder, name);
            err = copy(name);
        }
    }
    if (errorCode) *errorCode = err;
    return Remember(err);
}

int ClassifyCopyError(int errorCode)
{
    // What the source refused is that one file's failure: the destination is fine.
    if (IsSourceError(errorCode)) return 1;
    // Running out of space or being refused writing marks the destination as unusable (2); any
    // other error counts against the single file (1).
    switch (errorCode) {
    case ENOSPC:
    case EDQUOT:
    case EACCES:
    case EPERM:
    case EROFS:
        return 2;
    default:
        return 1;
    }
}

QString CopyErrorLine(int errorCode)
{
    return u"Error:ｺﾋﾟｰ先の容量がいっぱいか、書込できません。(code:" +
           QString::number(ErrnoOf(errorCode)) + u')';
}

int ClassifyCopyError(int errorCode, bool report, const StatusSink& post)
{
    if (report && post) post(CopyErrorLine(errorCode));
    return ClassifyCopyError(errorCode);
}

bool DeleteFileOrRecycle(const QString& path, bool toRecycleBin)
{
    // The length test comes before any stat, so a path that is too long fails with ENAMETOOLONG
    // and nothing is touched.
    if (EncodedLength(path) >= PathLimitBytes()) return Remember(ENAMETOOLONG);
    FolderEntry e;
    if (const int err = StatPath(path, e)) return Remember(err);
    // Owner write permission is added only after the entry is known to be a file or a link, never
    // a folder.
    if (e.isDir) return Remember(EISDIR);
    AddOwnerWrite(path);
    return toRecycleBin ? SendToRecycleBin(path) : Remember(RemoveFile(path));
}

bool DeleteFolderOrRecycle(const QString& folder, bool toRecycleBin)
{
    // The trailing slash is removed before the stat, so that isLink describes the last part
    // itself; a link is then unlinked rather than handled as an empty folder.
    const QString path = WithoutTrailingSlash(folder);
    if (toRecycleBin) return SendToRecycleBin(path);
    FolderEntry e;
    if (const int err = StatPath(path, e)) return Remember(err);
    return Remember(e.isLink ? RemoveFile(path) : RemoveEmptyFolder(path));
}

bool DeleteFileIn(const DestFolder& folder, const QString& name, const QString& path,
                  bool toRecycleBin)
{
    FolderEntry e;
    if (const int err = StatIn(folder, name, e)) return Remember(err);
    if (e.isDir) return Remember(EISDIR);
    AddOwnerWriteIn(folder, name);
    return Remember(toRecycleBin ? MoveToTrashFrom(folder, name, path)
                                 : RemoveFileIn(folder, name));
}

bool SendToRecycleBin(const QString& path)
{
    return Remember(MoveToTrash(WithoutTrailingSlash(path)));
}

namespace {

// Remember runs first, so LastFileError holds the write's errno before any message is shown or
// posted.
bool SavedOrSaid(int err, const QString& path, const JobErrorReport* job)
{
    if (Remember(err)) return true;
    if (job) {
        if (job->countError) job->countError();
        ClassifyCopyError(err, true, job->postError);
    } else {
        InfoBox(path + u"の書き込みに失敗しました。");
    }
    return false;
}

} // namespace

bool SaveListUtf8(const QStringList& list, const QString& path, const JobErrorReport* job)
{
    return SavedOrSaid(WriteFileReplacing(path, Utf8BomLines(list)), path, job);
}

bool SaveListUtf8In(const QStringList& list, const DestFolder& folder, const QString& name,
                    const QString& path, const JobErrorReport& job)
{
    return SavedOrSaid(WriteFileReplacingIn(folder, name, Utf8BomLines(list)), path, &job);
}

bool SaveFilterListUtf8(const QStringList& list, const QString& path)
{
    if (Remember(WriteFileReplacing(path, Utf8BomLines(list)))) return true;
    InfoBox(path + u'\r' + u"の書き込みに失敗しました。");
    return false;
}

bool WaitForFile(const QString& path, bool showMessage)
{
    // The first look comes at once and the following nine each wait 200 ms first, so a missing
    // file gives up after about 1800 ms of sleeping.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (attempt > 0) QThread::msleep(200);
        if (ProbePath(path) == Existence::Exists) return true;
    }
    if (showMessage) InfoBox(path + u'\r' + u"の作成に失敗しました。");
    return false;
}

QString WithTrailingBackslash(const QString& path)
{
    if (path.isEmpty() || path.endsWith(u'/')) return path;
    return path + u'/';
}

bool CheckDriveReady(const QString& path, bool showMessage)
{
    const QString drive = DriveFolderOf(path);
    // "/" always counts as ready. Any other drive folder must be a mount point, and an empty
    // result, as for a relative path, is not ready.
    const bool ready = drive == u"/" || (!drive.isEmpty() && IsMountPoint(drive));
    if (!ready && showMessage)
        InfoBox(QStringLiteral("記録媒体が接続されていないか、ﾄﾞﾗｲﾌﾞの準備ができていません。"));
    return ready;
}

bool CanWriteFolder(const QString& folder, bool showMessage)
{
    // The drive check runs silently, so a missing drive gives false without the write-protection
    // box. Example: "/mnt/usb" is probed as "/mnt/usb/~TmpFile.$$$".
    if (!CheckDriveReady(folder, false)) return false;
    if (Remember(ProbeWrite(WithTrailingBackslash(folder) + kWriteTestName))) return true;
    if (showMessage) InfoBox(folder + u'\r' + u"は設定できないか、書き込み禁止です。");
    return false;
}

bool IsUsableFolderPath(const QString& path, bool showMessage)
{
    const QString q = path.toLower();
    bool usable = false;
    // The trash folders of this platform are refused like the recycle bin's.
    const bool refused = q.contains(u"/nethood") || q.contains(u"/local settings") ||
                         q.contains(u"recycled") || q.contains(u"/.local/share/trash") ||
                         q.contains(u"/.trash");
    // The search for "//" starts at index 1, so one leading double slash is allowed. "//srv/share"
    // is usable, while "/home//x" is not.
    if (!refused) usable = q.indexOf(u"//", 1) < 0;
    if (!usable && showMessage) InfoBox(path + u'\r' + u"の指定が間違っています。");
    return usable;
}

bool CheckFolderOfPath(const QString& path, bool showMessage)
{
    // For a path that ends in "/", this is the path itself, so a folder path checks that folder.
    const QString folder = path.left(path.lastIndexOf(u'/') + 1);
    const bool ok = FolderExists(folder) && IsUsableFolderPath(folder, false);
    if (!ok && showMessage)
        InfoBox(QStringLiteral("対象ﾌｫﾙﾀﾞが見つからないか、指定が間違っています。"));
    return ok;
}

bool IsValidFolderName(const QString& name)
{
    // An empty name passes.
    for (const QChar c : name) {
        if (QStringView(u"\\/:*?\"<>|\t").contains(c)) return false;
    }
    return true;
}

QString RelativePath(const QString& path, const QString& root)
{
    if (path.startsWith(root, Qt::CaseInsensitive)) return path.mid(root.size());
    return path;
}

bool Encloses(const QString& folder, const QString& other)
{
    return !other.isEmpty() && other.startsWith(folder, Qt::CaseInsensitive);
}

bool PathPrefixMatch(const QString& a, const QString& b, bool commonLength)
{
    // Example: a "/a/b/" and b "/a/". With commonLength, n is 3, both begin with "/a/", and the
    // answer is true. Without it, n is 5, which is longer than b, and the answer is false. An
    // empty a is always false.
    const qsizetype n = commonLength ? qMin(a.size(), b.size()) : a.size();
    if (n < 1 || b.size() < n) return false;
    return QStringView(a).left(n).compare(QStringView(b).left(n), Qt::CaseInsensitive) == 0;
}

bool PathUsedByOtherBackUp(const TDataRecList& list, const QString& path, int editedIndex,
                           const QString& editedTarget)
{
    // The list's mutex is held for the whole scan, and each record is copied out under it.
    QMutexLocker lock(&list.mutex());
    for (int i = 0; i < list.count(); ++i) {
        const TDataRec rec = list.at(i);
        const QString& target = i == editedIndex ? editedTarget : rec.TagetDir;
        // With a as path, this is true when the target begins with path, that is, when path holds
        // the target.
        if (PathPrefixMatch(path, target, false)) return true;
        if (i != editedIndex && rec.MirroringF && PathPrefixMatch(path, rec.MirrorPath, true))
            return true;
    }
    return false;
}

bool IsSolidWorksModel(const QString& name)
{
    // Only the file name's own extension counts, never a dot in a folder name. A part of
    // an extension (".sld") is accepted too.
    const qsizetype start = name.lastIndexOf(u'/') + 1;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < start) return false;
    const QString ext = name.mid(dot).toLower();
    return QStringView(u".sldprt.sldasm").contains(ext);
}

bool IsTempFileName(const QString& name, bool tempNames, bool numberedCopies)
{
    // The patterns are compiled once per process. "tmp$" takes any name ending in those letters,
    // "mytmp" included, and "\.\$" matches the write-test name "~TmpFile.$$$", so with tempNames
    // that file is never listed.
    static const Regex kBoth(QStringLiteral("~\\([0-9]+\\)|tmp$|xlk$|wbk$|bak$|\\.\\$|~$"), true);
    static const Regex kTemp(QStringLiteral("tmp$|xlk$|wbk$|bak$|\\.\\$|~$"), true);
    static const Regex kNumbered(QStringLiteral("~\\([0-9]+\\)"), true);
    if (tempNames && numberedCopies) return kBoth.matches(name);
    if (tempNames) return kTemp.matches(name);
    if (numberedCopies) return kNumbered.matches(name);
    return false;
}

bool ListFolderFiles(const QString& pattern, TFileList& list, bool excludeTempNames,
                     const QString& filter, bool excludeNumberedCopies)
{
    if (!CheckDriveReady(pattern, false)) return false;
    // Everything after the last slash is the mask; "*.*" is widened to "*" inside MatchesMask.
    const qsizetype slash = pattern.lastIndexOf(u'/');
    const QString folder = pattern.left(slash + 1);
    const QString mask = pattern.mid(slash + 1);
    QList<FolderEntry> entries;
    // A filter that cannot be used fails before the folder is read.
    const ListStatus status = !filter.isEmpty() && !Regex(filter, true).isValid()
                                  ? ListStatus::Ok
                                  : ListFolder(folder, entries);
    return SelectFolderFiles(entries, status, mask, list, excludeTempNames, filter,
                             excludeNumberedCopies);
}

bool SelectFolderFiles(const QList<FolderEntry>& entries, ListStatus status, const QString& mask,
                       TFileList& list, bool excludeTempNames, const QString& filter,
                       bool excludeNumberedCopies)
{
    const Regex filterExpression(filter, true);
    const auto fail = [] {
        InfoBox(QStringLiteral("Error:SL008"));
        return false;
    };
    if (!filter.isEmpty() && !filterExpression.isValid()) return fail();
    // A folder that does not exist gives true with nothing appended.
    if (status == ListStatus::Missing) return true;
    if (status == ListStatus::Failed) return fail();
    for (const FolderEntry& e : std::as_const(entries)) {
        // Folders, links and other non-regular entries, and hidden ones, are skipped before the
        // more costly regular-expression match.
        if (!e.isFile || e.hidden || !MatchesMask(e.name, mask)) continue;
        if (IsTempFileName(e.name, excludeTempNames, excludeNumberedCopies)) continue;
        if (!filter.isEmpty()) {
            const Regex::Match m = filterExpression.match(e.name);
            if (m == Regex::Match::Failed) return fail(); // the expression ran into its limit
            if (m == Regex::Match::No) continue;
        }
        list.append(TFileEntry{e.name, e.size, e.mtime()});
    }
    // Names that are not valid UTF-8 cannot be shown or opened: say so.
    if (status == ListStatus::InvalidName) return fail();
    return true;
}

} // namespace velv
