#pragma once
// The file system as the engine sees it: one listing call per folder, a copy that never
// leaves a partial file under the destination's name, deletions that never follow a
// symbolic link, and the "drive ready" rule for mount folders. Every operation answers
// an errno value (0 = success) instead of raising, so callers can classify failures.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace velv {

// One entry of a folder, as lstat sees it: a symbolic link is a link, never its target.
struct FolderEntry
{
    QString name;
    qint64 size = 0;    // bytes; 0 for folders and links
    qint64 mtimeNs = 0; // last write, nanoseconds since 1970-01-01 UTC
    bool isDir = false;
    bool isLink = false;
    bool isFile = false; // a regular file; sockets, pipes and devices are none of the three
    bool hidden = false; // the name begins with "."

    QDateTime mtime() const;
};

enum class ListStatus {
    Ok,
    Missing,     // the folder does not exist (ENOENT, ENOTDIR)
    Failed,      // it exists but could not be read: denied, I/O error, ...
    InvalidName, // listed, but some names are not valid UTF-8; they are left out of the
                 // list and named in `badNames`, so a caller that goes on must say so
};

// What a listing fills in: everything, or only names and kinds, which the folder itself
// tells on most file systems, so no entry costs a stat (size and time stay 0).
enum class ListDetail { Full, KindsOnly };

// Lists `folder` (a trailing "/" is allowed) in one pass: the entries "." and "..", and
// the copy's temporary files, are left out. The order is the file system's.
// `error` receives the errno of a Missing or Failed answer.
ListStatus ListFolder(const QString& folder, QList<FolderEntry>& out,
                      QStringList* badNames = nullptr, int* error = nullptr,
                      ListDetail detail = ListDetail::Full);

// lstat of one path; 0 or errno.
int StatPath(const QString& path, FolderEntry& out);

enum class Existence { Missing, Exists, Unknown };
// Missing only for "no such file"; any other failure to look is Unknown, which a
// deletion decision must treat as "exists".
Existence ProbePath(const QString& path);
// A folder, following links: for paths the user typed (a target may be a link to a
// folder). Walks judge entries by FolderEntry::isDir/isLink instead.
bool FolderExists(const QString& path);

// Copies content (reflink or copy_file_range), permission bits and mtime from `source`
// to a temporary file beside `destination`, then renames it over `destination`. On
// failure the temporary file is removed and an existing destination is left as it was.
// Neither a link at `source` nor one at `destination` is followed.
int CopyFileReplacing(const QString& source, const QString& destination);

// Writes `bytes` to `path` through a temporary file and a rename; 0 or errno.
int WriteFileReplacing(const QString& path, const QByteArray& bytes);

// True for the names CopyFileReplacing gives its temporary files.
bool IsCopyTempName(QStringView name);

int RemoveFile(const QString& path);        // unlink: a link goes, its target stays
int RemoveEmptyFolder(const QString& path); // rmdir
int AddOwnerWrite(const QString& path);     // no-op for a link
int MakeFolderPath(const QString& folder);  // with all missing parents; 0 when it exists
// Renames `from` to `to`, never replacing another file at `to` (EEXIST); a change of case
// only, on a file system that folds case, renames the file itself.
int RenameNoReplace(const QString& from, const QString& to);
// Both paths name one file (device and inode; links are not followed).
bool IsSameFile(const QString& a, const QString& b);
// Creates (or truncates) `path`, closes and removes it again: can this folder be written?
int ProbeWrite(const QString& path);

// The longest path the platform accepts, in bytes of the encoded name (PATH_MAX).
int PathLimitBytes();
qsizetype EncodedLength(const QString& path);

// The "drive" a path lies on: its mount folder (/media/<user>/<name>/,
// /run/media/<user>/<name>/ or /mnt/<name>/) or "/" for every other absolute path;
// empty for a relative or empty path.
QString DriveFolderOf(const QString& path);
// True when something is mounted exactly at `folder` (from /proc/self/mountinfo).
bool IsMountPoint(const QString& folder);

// Encoded form of a path for the system calls (UTF-8), and a readable form of a name
// that is not valid UTF-8 (bad bytes as \xNN) for messages.
QByteArray NativePath(const QString& path);
QString DisplayName(const QByteArray& rawName);

} // namespace velv
