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

// Lists `folder` (a trailing "/" is allowed) in one pass: the entries "." and ".." are
// left out; every other name is reported, the copy's temporary names too (in a source they
// are the user's files). The order is the file system's.
// `error` receives the errno of a Missing or Failed answer.
ListStatus ListFolder(const QString& folder, QList<FolderEntry>& out,
                      QStringList* badNames = nullptr, int* error = nullptr,
                      ListDetail detail = ListDetail::Full);

// lstat of one path; 0 or errno.
int StatPath(const QString& path, FolderEntry& out);

// What a folder's listing depends on: it changes when an entry is added, removed or renamed
// there, and on other changes of the folder itself. All zero when it cannot be looked at.
struct FolderStamp
{
    quint64 device = 0, inode = 0;
    qint64 mtimeNs = 0, ctimeNs = 0;
    bool operator==(const FolderStamp&) const = default;
};
FolderStamp StampFolder(const QString& folder);
// Whether the file system holding `folder` keeps folder times to the kernel's clock tick or
// finer (ext4, XFS, Btrfs, tmpfs, F2FS). FAT drives keep 2 seconds; network and other
// file systems are taken as coarse.
bool FineFolderTimes(const QString& folder);

enum class Existence { Missing, Exists, Unknown };
// Missing only for "no such file"; any other failure to look is Unknown, which a
// deletion decision must treat as "exists".
Existence ProbePath(const QString& path);
// A folder, following links: for paths the user typed (a target may be a link to a
// folder). Walks judge entries by FolderEntry::isDir/isLink instead.
bool FolderExists(const QString& path);
// `path` without its trailing "/" (a lone "/" stays).
QString WithoutTrailingSlash(QString path);

// What a copy of a large file answers to while it runs. It is asked between the copy's
// chunks (a few MiB each) on the copying thread; a file of one chunk, like most files,
// never asks, and a reflink, which is atomic and quick, neither.
class CopyWatch
{
public:
    // True ends the copy at once: the temporary file goes, the destination stays as it was,
    // and the copy answers ECANCELED.
    virtual bool CopyCancelled() const = 0;
    // `done` bytes of the source's `total` are in the temporary file.
    virtual void CopyProgress(qint64 done, qint64 total) = 0;
    // The copy now in place shares its blocks with the source (a reflink): it takes no room
    // on the disk until one of the two is changed.
    virtual void CopyShared() {}
    // The copy now in place holds `bytes`.
    virtual void CopyDone(qint64 bytes) { (void)bytes; }

protected:
    ~CopyWatch() = default;
};

// A copy answers an errno value; one that came from the source (it could not be opened or
// read, or changed while it was read) carries kSourceSide as well, so that the file's own
// fault is never taken for the destination's (a full or read-only disk stops a pass).
inline constexpr int kSourceSide = 1 << 24;
inline bool IsSourceError(int code)
{
    return (code & kSourceSide) != 0;
}
// The errno value of a copy's answer.
inline int ErrnoOf(int code)
{
    return code & ~kSourceSide;
}

// Copies content (reflink or copy_file_range), permission bits and mtime from `source`
// to a temporary file beside `destination`, then renames it over `destination`. On
// failure the temporary file is removed and an existing destination is left as it was.
// Neither a link at `source` nor one at `destination` is followed. A source that changes
// during the copy (size or time) is copied once more, then answers EAGAIN. A copy that got
// fewer or more bytes than the source's size at the open (a network source that ended
// early) answers EIO; a source that cannot be looked at after the copy, that failure.
// A copy that `watch` cancelled answers ECANCELED.
int CopyFileReplacing(const QString& source, const QString& destination,
                      CopyWatch* watch = nullptr);
// The bytes a copy moves between two looks at its watch, and a pause after each of them
// (watched copies only); 0 restores the normal size and no pause. For tests, which need
// files of many chunks, and copies that last, without writing hundreds of megabytes.
void SetCopyChunkForTests(qint64 bytes, int pauseMs = 0);
// Copies made the ordinary way tell their watch they share blocks, as a reflink would:
// no file system the tests can make shares blocks.
void PretendSharedCopiesForTests(bool on);

// Whether two files hold the same bytes (links are not followed); 0 or errno.
int CompareContent(const QString& a, const QString& b, bool& same);

// Asks the disk for the content of the file `path` (a link is not followed) without
// waiting for it: a copy of it a moment later finds it in the cache.
void HintWillRead(const QString& path);

// Writes `bytes` to `path` through a temporary file and a rename; 0 or errno. The
// temporary name carries the file's own name (see WrittenNameOfTemp).
int WriteFileReplacing(const QString& path, const QByteArray& bytes);

// A fresh temporary name (see IsCopyTempName), carrying `tag` where the name stays short
// enough.
QByteArray NewTempName(const QByteArray& tag);
// True for the names CopyFileReplacing gives its temporary files: ".~velv-" + process id +
// "-t" + the time the name was made (hexadecimal seconds) + "h" + this computer's mark + "r"
// + random part + ".tmp" (older versions wrote no process id, no time and no computer).
bool IsCopyTempName(QStringView name);
// A temporary name that no running process of this machine is writing: what a killed
// copy left behind. A name whose process still runs (this one included) is left alone.
// The id of a process on another computer that writes into a shared folder says nothing
// here: see IsStaleTemp.
bool IsLeftoverTempName(QStringView name);
// The name WriteFileReplacing's temporary file `name` was to replace ("BackUpData.dat"),
// or empty for a copy's temporary name and for any other name.
QStringView WrittenNameOfTemp(QStringView name);
// A file under one of our temporary names that has not changed for an hour (`nowNs`:
// nanoseconds since 1970 UTC), and whose name was made more than an hour ago: no copy or
// write is behind it any more, whichever computer started it, since a file being written
// changes as it grows.
bool IsStaleTemp(const FolderEntry& e, qint64 nowNs);

// A temporary file of ours that surely no copy writes any more: unchanged for an hour, or
// named by a process of this computer that no longer runs. In a folder other computers can
// write to (`shared`) only a name that carries this computer's mark is judged by its process.
bool IsDeadTemp(const FolderEntry& e, bool shared, qint64 nowNs);
// The folder lies on a file system other computers may write to as well (a network file
// system, any FUSE client); true when that cannot be told.
bool MayBeShared(int fd);
bool MayBeShared(const QString& folder);

// A folder opened for writing into or reading from. Below the folder the user chose (a
// target, a mirror, revision or sync folder, which may itself be a link) nothing is
// followed: a link there is never entered, so a copy can neither land outside the backup's
// own folders nor carry in what lies outside them.
class DestFolder
{
public:
    DestFolder() = default;
    ~DestFolder();
    DestFolder(DestFolder&& other) noexcept : mFd(other.mFd), mOnFuse(other.mOnFuse)
    {
        other.mFd = -1;
    }
    DestFolder& operator=(DestFolder&& other) noexcept;
    DestFolder(const DestFolder&) = delete;
    DestFolder& operator=(const DestFolder&) = delete;
    bool isOpen() const { return mFd >= 0; }
    int fd() const { return mFd; }
    // The folder lies on a FUSE file system (asked once per folder).
    bool onFuse() const;

private:
    friend int OpenFolderBelow(const QString&, const QString&, DestFolder&, bool, bool*);
    friend int OpenFolderBelow(const DestFolder&, const QString&, DestFolder&, bool, bool*);
    friend int OpenSubFolder(const DestFolder&, const QString&, DestFolder&, bool, bool*);
    void reset(int fd);
    int mFd = -1;
    mutable signed char mOnFuse = -1; // not asked yet
};

// Opens `root` + `relative` ("a/b/", or empty for the root itself). The root may be a
// link; a link anywhere in `relative` answers ELOOP (or ENOTDIR), never its target. With
// `create`, missing folders are made; `created` tells whether any was.
int OpenFolderBelow(const QString& root, const QString& relative, DestFolder& out, bool create,
                    bool* created = nullptr);
// The same below a root already open: the folder it was opened on, whatever its path names now.
int OpenFolderBelow(const DestFolder& root, const QString& relative, DestFolder& out, bool create,
                    bool* created = nullptr);
// Resolves step by step as on kernels without openat2, for the tests of that path.
void ResolveStepByStep(bool on);
// The folder `name` inside `parent`, made first with `create`; `created` is true only when
// this call made it (an existing one is opened as it is).
int OpenSubFolder(const DestFolder& parent, const QString& name, DestFolder& out, bool create,
                  bool* created = nullptr);
ListStatus ListFolder(const DestFolder& folder, QList<FolderEntry>& out,
                      QStringList* badNames = nullptr, int* error = nullptr,
                      ListDetail detail = ListDetail::Full);
// CopyFileReplacing into `folder` under `name`: a link standing at `name` is replaced by
// the copy, its target left alone.
int CopyFileInto(const QString& source, const DestFolder& folder, const QString& name,
                 CopyWatch* watch = nullptr);
// The same from the file `sourceName` of the source folder `from`, a link there not followed.
int CopyFileInto(const DestFolder& from, const QString& sourceName, const DestFolder& folder,
                 const QString& name, CopyWatch* watch = nullptr);
// CompareContent of the files `name` of two opened folders.
int CompareContentIn(const DestFolder& a, const DestFolder& b, const QString& name, bool& same);
void HintWillRead(const DestFolder& folder, const QString& name);
// WriteFileReplacing of the file `name` in an opened folder.
int WriteFileReplacingIn(const DestFolder& folder, const QString& name, const QByteArray& bytes);
// Writes `bytes` as the new file `name`; EEXIST when something stands there.
int CreateFileIn(const DestFolder& folder, const QString& name, const QByteArray& bytes);
// The free bytes (for an unprivileged user) and the size of the drive holding `folder`; false
// where it cannot say.
bool RoomOf(const DestFolder& folder, qint64& freeBytes, qint64& totalBytes);
// An empty file under a new temporary name (IsCopyTempName) carrying `tag`; `name`
// receives that name.
int CreateTempIn(const DestFolder& folder, const QString& tag, QString& name);
int StatIn(const DestFolder& folder, const QString& name, FolderEntry& out); // lstat
int RemoveFileIn(const DestFolder& folder, const QString& name);
int RemoveEmptyFolderIn(const DestFolder& folder, const QString& name); // rmdir
FolderStamp StampOf(const DestFolder& folder);
// The opened folder is the one `stamp` was taken of (device and inode).
bool SameFolder(const DestFolder& folder, const FolderStamp& stamp);
// Renames the entry `from` of `folder` to `to` in the same folder: never replacing what
// stands at `to` (EEXIST), never following a link at either name. A change of case only, on
// a file system that folds case, renames the entry itself where the kernel lets it; where
// it does not, the entry keeps its spelling and the call answers EEXIST.
int RenameNoReplaceIn(const DestFolder& folder, const QString& from, const QString& to);
int AddOwnerWriteIn(const DestFolder& folder, const QString& name); // no-op for a link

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
