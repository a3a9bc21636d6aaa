#pragma once
// What the file commands of the list and of the browser do to the disk: unique copy names,
// renaming with its checks, copying files into a folder with the overwrite questions, the
// program's own copy buffer and the paths of a drop. The windows add their lists on top.

#include "settings/DataRec.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QMimeData;

namespace velv {

class DestFolder;

// The program's own copy buffer ("ｺﾋﾟｰ(&C)" and the browser fill it, "貼り付け(&P)" reads
// it when the system clipboard offers no files). The same copy puts the files on the system
// clipboard, which another program may take over; this buffer keeps its paths for the whole
// run, a paste does not empty it. Main thread only.
class TCopiedFileList : public QObject
{
    Q_OBJECT
public:
    const QStringList& paths() const { return mPaths; }
    bool isEmpty() const { return mPaths.isEmpty(); }
    void assign(const QStringList& paths);

signals:
    // Emitted on every assignment; a paste command follows isEmpty().
    void changed();

private:
    QStringList mPaths;
};

TCopiedFileList& CopiedFileList();

// `name`, or the first of name_(001).ext, name_(002).ext, ... that does not exist in
// `folder` (with its trailing "/"). A name that already carries "_(n)" counts on from n.
QString UniqueCopyName(const QString& folder, const QString& name);
// The same in an opened folder; empty when no number up to 999 is free.
QString UniqueCopyNameIn(const DestFolder& folder, const QString& name);

// Why a new file name cannot be used; empty when it can.
QString InvalidFileNameMessage(const QString& name);

// Renames folder + oldname to folder + newname and answers the name the file has
// afterwards: newname, or its unique form (name_(001).ext) when another file holds that
// name, or oldname when the user declined the ".exe" question, the name is unusable or
// the rename failed (each after its box). Never replaces another file.
QString RenameFile(const QString& newname, const QString& folder, const QString& oldname);

// PasteOne's part on the disk: copies `source` over `destination` through a temporary
// file, so a failure never leaves half a file under the real name. False when the source
// is missing or a folder, or the copy failed; with `report` each case has shown its box.
// `existed` receives whether the destination was there before.
bool CopyOneFile(const QString& source, const QString& destination, bool report,
                 bool* existed = nullptr);

struct PasteOutcome
{
    int copied = 0;
    int failed = 0;     // missing sources and failed copies
    int folders = 0;    // folders, refused with their own box
    int sameFile = 0;   // sources that are their own destination
    bool ended = false; // the user closed a question: the sources after it were left
};

// After each successful copy, with whether the destination existed before.
using CopiedHook = std::function<void(const QString& destination, bool existed)>;

// Copies each source into `folder` (with its trailing "/") under its own file name. A
// destination that exists is replaced only after the question "…と同名のﾌｧｲﾙが存在します。
// 上書きしますか？" (Yes/No for one source, Yes/No/All for several; All answers the rest,
// any other answer ends the loop). A source that is its own destination is skipped.
// `reportFailures`: each failure shows its box (paste); without, the caller sums up (drop).
PasteOutcome CopyFilesIntoFolder(const QStringList& sources, const QString& folder,
                                 bool reportFailures, const CopiedHook& onCopied);

// Opens `target` through the desktop: started as the argument of `program`, or, without
// one, with the application associated with it. False after its box when that failed.
bool ShellOpen(const QString& program, const QString& target);

// How the file commands reach the list of the backup on show; its owner provides it.
struct TFileListAccess
{
    QString TagetDir;                           // with its trailing "/"
    std::function<void()> trim;                 // ClearFileList without AlldelF
    std::function<void(const TFileEntry&)> add; // Additem at the top
    std::function<void()> refresh;              // ChgFileList(Listupdate)
};

// Opens each path (unless `addlistonlyF`) and, with `ListChangeF`, puts each opened file
// that is on disk at the top of the list with the current time, so it sorts as newest.
// True when an entry was added.
bool OpenFile(const QStringList& SelectedPathList, bool ListChangeF, bool addlistonlyF,
              const TFileListAccess& list);

// The local paths a drag offers as a file list, in order; the list is cleared first.
// False when the data holds no local file.
bool DropFilesToList(const QMimeData* data, QStringList& list);

// The desktop's clipboard types for copied files: the URI list every file manager reads,
// and the copied-files type of the GNOME family ("copy" or "cut", then one URI a line).
inline constexpr char kUriListType[] = "text/uri-list";
inline constexpr char kCopiedFilesType[] = "x-special/gnome-copied-files";

// `paths` as a file manager's copy: both types above, and the paths as plain text for a
// program that takes only text. The caller owns the result.
QMimeData* CopiedFilesMimeData(const QStringList& paths);
// The local files a clipboard offers, in order. A "cut" is read as a copy: a paste here
// never removes the user's source.
QStringList CopiedFilesOf(const QMimeData* data);
// Whether `data` announces files, without reading them.
bool OffersCopiedFiles(const QMimeData* data);

} // namespace velv
