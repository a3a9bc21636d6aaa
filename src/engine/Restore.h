#pragma once
// Getting files back from a backup's revision folders and its mirror destination: where a
// saved copy goes home to, the restore itself and its texts, every saved copy of one file,
// and the file browser's filter rule.

#include "settings/DataRec.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace velv {

// The browser's filter text as a case-free search for that text taken literally. Only
// "\r\n" passes as it is (a line break, which no file name holds).
QString FindCharPattern(const QString& filterText);

// `path` lies in the backup's mirror destination (a mirror that is the target itself is
// no backup of it).
bool IsInMirror(const QString& path, const TDataRec& rec);

// `folder` lies in one of the backup's revision folders or in its mirror destination, so
// its files can be restored.
bool IsRestoreFolder(const QString& folder, const TDataRec& rec);

// Where the saved copy `file` is restored to. From the mirror: the same place in the
// target. From a revision folder: the folder that holds the revision folder, taken over
// from RevisionPath to TagetDir when they differ. Empty when `file` lies in neither.
QString RestoreDestination(const QString& file, const TDataRec& rec);

// Each side is read or written through folders opened from its root (the folder the user
// chose) without following a link below it; an empty root is the file's own folder.
struct RestoreItem
{
    QString source;
    QString destination;
    QString sourceRoot = {};
    QString destinationRoot = {};
};

// Each saved file with its place in the target; files without one are left out.
QList<RestoreItem> RestorePlan(const QStringList& files, const TDataRec& rec);
// Each saved file of `rec` by its name into `folder`, a place the user chose.
QList<RestoreItem> RestorePlanInto(const QStringList& files, const QString& folder,
                                   const TDataRec& rec);

struct RestoreOutcome
{
    QStringList restored; // destinations written
    QStringList failed;   // copies that could not be written back, as sources
    QStringList log;      // one job-log line per file, in order
};

// Copies each saved file over its destination, through a temporary file and a rename:
// the file it replaces stays whole until the new one is complete. That file is never lost:
// it goes to the trash first, or where none can be had, a copy of it stays beside it as
// "name_復元前.ext"; the file's log line says which. When neither can be had, or the copy
// fails, the file stays as it was (back from the trash). The copy keeps the saved
// modification time; a missing destination folder is made. `progress` hears the 1-based
// position of each file before it is copied.
RestoreOutcome RestoreItems(const QList<RestoreItem>& items,
                            const std::function<void(int)>& progress = {});
// RestoreItems of RestorePlan.
RestoreOutcome RestoreFiles(const QStringList& files, const TDataRec& rec,
                            const std::function<void(int)>& progress = {});

// The files a question names: "f.dwg", "a.dwg、b.dwg (2個のﾌｧｲﾙ)" or, past three,
// "a.dwg、b.dwg、c.dwg ほか 2個 (5個のﾌｧｲﾙ)".
QString RestoreNames(const QStringList& paths);
// The question before `what` is written over whatever is at its place in `folder`.
QString RestoreQuestion(const QString& what, const QString& folder);
// What every question before a restore says of the files it replaces.
QString RestoreReplaceNote();
// What a finished restore tells: how many came back and where, and what did not.
QString RestoreDoneText(const RestoreOutcome& outcome);
// The job log of one restore: a header, the outcome's lines and a summary.
QStringList RestoreLogLines(const RestoreOutcome& outcome, const QDateTime& now);

// One saved copy of a file.
struct TFileVersion
{
    QString path;     // the copy in its revision folder or in the mirror
    QString revision; // the revision folder's name without "BackUp ": "2024_05_01_2"
    QDateTime time;   // the copy's modification time
    qint64 size = 0;
    bool mirror = false; // the mirror destination's copy, which has no revision
    bool kept = false;   // its revision folder is marked "この版を保護する"
};

// Every saved copy of `file`, which lies in the target tree, in a revision folder or in
// the mirror of the backup: the mirror's copy first, then newest revision first.
QList<TFileVersion> ListFileVersions(const QString& file, const TDataRec& rec);

} // namespace velv
