#pragma once
// File operations and path checks shared by the engine and the dialogs, with their
// messages. They answer booleans and never raise; the errno of a failed operation is
// kept for ClassifyCopyError (see LastFileError).

#include "platform/FileSystem.h"
#include "settings/DataRec.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace velv {

class DestFolder;
using StatusSink = std::function<void(const QString& line)>;

// How a job hears of a failed write: the error count and an error line (shown at the
// error display level and kept in the job log).
struct JobErrorReport
{
    std::function<void()> countError;
    StatusSink postError;
};

// The errno of this thread's last failed operation below (0 after a success).
int LastFileError();

// Content, permission bits and mtime; a partial copy never appears under the
// destination's name. `errorCode` receives the errno of a failure.
bool CopyFileOverwrite(const QString& source, const QString& destination, int* errorCode = nullptr);

// The same from the file `sourceName` of the opened folder `from` into the folder `folder`,
// both opened without following links: `destination` is the full path of the copy (for the
// path limit), its last part the name written in `folder`. `watch` may end the copy between
// its chunks (ECANCELED) and hears how far it got.
bool CopyFileOverwrite(const DestFolder& from, const QString& sourceName, const DestFolder& folder,
                       const QString& destination, int* errorCode = nullptr,
                       CopyWatch* watch = nullptr);

// 2 when the destination is full or refuses writing (ENOSPC, EDQUOT, EACCES, EPERM,
// EROFS), else 1.
int ClassifyCopyError(int errorCode);
// The same, and with `report` posts "Error:ｺﾋﾟｰ先の容量がいっぱいか、書込できません。(code:N)".
int ClassifyCopyError(int errorCode, bool report, const StatusSink& post);
QString CopyErrorLine(int errorCode);

// A file or a link (never a folder); refused when the path exceeds the platform limit.
bool DeleteFileOrRecycle(const QString& path, bool toRecycleBin);
// The file or link `name` of an opened folder (known as `path`), removed or moved to the
// trash from there: a folder put in the folder's place by a link is never reached.
bool DeleteFileIn(const DestFolder& folder, const QString& name, const QString& path,
                  bool toRecycleBin);
// Into the trash with its content, or removed when empty. A link to a folder is removed
// as a link; its target is never touched.
bool DeleteFolderOrRecycle(const QString& folder, bool toRecycleBin);
bool SendToRecycleBin(const QString& path);

// UTF-8 with byte-order mark, CR LF. Without `job` a failure shows a box; in a job it
// counts an error and posts the copy-error line.
bool SaveListUtf8(const QStringList& list, const QString& path,
                  const JobErrorReport* job = nullptr);
// The same as the file `name` of an opened folder, known as `path`.
bool SaveListUtf8In(const QStringList& list, const DestFolder& folder, const QString& name,
                    const QString& path, const JobErrorReport& job);
// The filter history's variant: its failure box breaks the line after the path.
bool SaveFilterListUtf8(const QStringList& list, const QString& path);

// Up to 10 looks, 200 ms apart.
bool WaitForFile(const QString& path, bool showMessage);

// "/" appended unless the path is empty or already ends with one.
QString WithTrailingBackslash(const QString& path);
// False for a path on a mount folder with nothing mounted, and for a relative path.
bool CheckDriveReady(const QString& path, bool showMessage);
// Creates and removes folder + "~TmpFile.$$$".
bool CanWriteFolder(const QString& folder, bool showMessage);
bool IsUsableFolderPath(const QString& path, bool showMessage);
// The folder of file path `path` exists and is usable.
bool CheckFolderOfPath(const QString& path, bool showMessage);
bool IsValidFolderName(const QString& name);
// `path` without `root` when it begins with it (case ignored), else unchanged.
QString RelativePath(const QString& path, const QString& root);
// True when `folder` is `other` or holds it (case ignored): a walk must neither enter nor
// delete it.
bool Encloses(const QString& folder, const QString& other);
// commonLength: one path lies inside the other; else: b begins with a. Case ignored.
bool PathPrefixMatch(const QString& a, const QString& b, bool commonLength);
// Whether `path` is taken by a backup of `list`: it holds a target folder or lies inside
// another backup's mirror (the edited one is skipped for the mirror check). The edited
// backup counts with `editedTarget`, the target as typed and not yet stored.
bool PathUsedByOtherBackUp(const TDataRecList& list, const QString& path, int editedIndex,
                           const QString& editedTarget);
bool IsSolidWorksModel(const QString& name);

// `pattern` is a folder and a file mask ("/home/ann/work/*.*"). Appends the regular,
// not hidden files that pass the mask, the temporary-name rules and `filter` (a regular
// expression, case ignored; empty takes all). False, after a box, when the folder or the
// filter fails.
bool ListFolderFiles(const QString& pattern, TFileList& list, bool excludeTempNames,
                     const QString& filter, bool excludeNumberedCopies);
// The same on entries that ListFolder read, maybe in another thread, with its answer.
bool SelectFolderFiles(const QList<FolderEntry>& entries, ListStatus status, const QString& mask,
                       TFileList& list, bool excludeTempNames, const QString& filter,
                       bool excludeNumberedCopies);
// Editor leftovers ("x.tmp", "a.bak", "notes~") and numbered copies ("report~(2).doc").
bool IsTempFileName(const QString& name, bool tempNames, bool numberedCopies);

// The file name of the write test.
inline constexpr char16_t kWriteTestName[] = u"~TmpFile.$$$";

} // namespace velv
