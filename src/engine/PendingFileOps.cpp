/*
 * Lists folders, filters file and folder names, and copies or deletes single files, working
 * straight on path strings through Qt's file classes. Each function stands alone and keeps no
 * state except the expression in IsRevisionFolderName, which is built on first use. Failures come
 * back as a bool or a ListStatus. CopyFileOverwrite also fills a system error code, which
 * ClassifyError turns into 2 for no space, quota, permission or read-only, and 1 otherwise.
 */
#include "engine/PendingFileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>

namespace velv::pending {

ListStatus ListFolder(const QString& folder, QList<FolderEntry>& out)
{
    out.clear();
    QDir dir(folder);
    // `out` is emptied first; a folder that is absent answers Missing, and one that exists but
    // cannot be read answers Failed.
    if (!dir.exists()) return ListStatus::Missing;
    if (!QFileInfo(folder).isReadable()) return ListStatus::Failed;
    const QFileInfoList infos = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& fi : infos) {
        FolderEntry e;
        e.name = fi.fileName();
        // A link to a folder is listed with isDir false, so a walk that follows isDir never enters
        // a link.
        e.isDir = fi.isDir() && !fi.isSymLink();
        e.size = fi.size();
        // Qt gives milliseconds, so the last six digits of the nanosecond value are always zero.
        e.mtimeNs = fi.lastModified().toMSecsSinceEpoch() * 1000000;
        out.append(e);
    }
    return ListStatus::Ok;
}

bool MatchesFileFilter(const QString& n, const QString& L, bool m)
{
    if (n == u"BackUpData.dat" || n == u"SynchroData.dat") return false;
    const qsizetype dot = n.lastIndexOf(u'.');
    // The extension is lower-cased, wrapped in dots and looked up in `L` plus a dot: "a.TXT" gives
    // ".txt.", which is found in ".txt.doc." when L is ".txt.doc". With an empty `L` nothing is
    // found, so every name except the two above is taken.
    const QString e = (dot < 0 ? QStringLiteral(".") : n.mid(dot).toLower()) + u'.';
    const bool found = QString(L + u'.').contains(e);
    const bool lock = n.startsWith(u"~$");
    if (m && found && !lock) return true;
    if (!m && !found && !lock) return true;
    return L.isEmpty();
}

bool MatchesFolderFilter(const QString& R, const QString& A, const QString&, unsigned v,
                         const QString& n)
{
    // The '|' wrapping makes this a whole-name, case-insensitive test: "doc" is not found in
    // "|docs|".
    const QString N = u'|' + n.toLower() + u'|';
    const QString RL = u'|' + R.toLower() + u'|';
    const QString AL = u'|' + A.toLower() + u'|';
    bool F = true;
    // `v` 1 takes only names listed in `R`, and 0 only names not in it. From 2 on, `R` is ignored
    // and `A` excludes instead. An empty list excludes nothing.
    if (v == 1) F = RL.contains(N) || R.isEmpty();
    if (v == 0) F = R.isEmpty() || !RL.contains(N);
    const bool D = v < 2 || A.isEmpty() || !AL.contains(N);
    if (QStringLiteral("|winnt|windows|program files|documents and settings|").contains(N))
        return false;
    if (n.startsWith(u'.')) return false;
    return F && D;
}

bool IsRevisionFolderName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^BackUp [0-9_]+[0-9]$"));
    return re.match(name).hasMatch();
}

bool CopyFileOverwrite(const QString& source, const QString& destination, int& error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        error = errno;
        return false;
    }
    QFile out(destination);
    // An existing destination is made owner-writable, so a read-only copy can still be
    // overwritten.
    if (out.exists()) out.setPermissions(out.permissions() | QFileDevice::WriteOwner);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        error = errno;
        return false;
    }
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            error = EIO;
            return false;
        }
        if (n == 0) break;
        // A short write removes the partial destination.
        if (out.write(buffer.constData(), n) != n) {
            error = errno;
            out.close();
            out.remove();
            return false;
        }
    }
    // Time and permissions are set only after every byte is written.
    out.setFileTime(QFileInfo(source).lastModified(), QFileDevice::FileModificationTime);
    out.setPermissions(in.permissions());
    return true;
}

int ClassifyError(int error)
{
    return (error == ENOSPC || error == EDQUOT || error == EACCES || error == EPERM ||
            error == EROFS)
               ? 2
               : 1;
}

bool DeleteFileOrRecycle(const QString& path, bool recycle)
{
    if (recycle) return QFile::moveToTrash(path);
    return QFile::remove(path);
}

bool DeleteFolderOrRecycle(const QString& path, bool recycle)
{
    QString p = path;
    // A trailing '/' is dropped, except from "/" itself. rmdir removes only an empty folder.
    if (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
    if (recycle) return QFile::moveToTrash(p);
    return QDir().rmdir(p);
}

bool CanWriteFolder(const QString& folder)
{
    // `folder` must end with a separator, because the probe name is appended to it directly.
    QFile f(folder + u"~TmpFile.$$$");
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    f.close();
    return f.remove();
}

QString RelativePath(const QString& path, const QString& root)
{
    // The prefix test ignores case, so "/R/a/b" under "/r/" gives "a/b". A path outside `root` is
    // returned whole.
    if (path.startsWith(root, Qt::CaseInsensitive)) return path.mid(root.size());
    return path;
}

} // namespace velv::pending
