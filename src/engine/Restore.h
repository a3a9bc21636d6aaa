#pragma once
// Getting files back from a backup's revision folders: where a saved copy goes home to,
// the restore itself, every saved copy of one file, and the file browser's filter rule.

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

// `folder` lies in one of the backup's revision folders, so its files can be restored.
bool IsRestoreFolder(const QString& folder, const TDataRec& rec);

// Where the saved copy `file` (in a revision folder) is restored to: the folder that holds
// its revision folder, taken over from RevisionPath to TagetDir when they differ. Empty
// when `file` lies in no revision folder.
QString RestoreDestination(const QString& file, const TDataRec& rec);

struct RestoreOutcome
{
    QStringList restored; // destinations written
    QStringList failed;   // copies that could not be written back, as sources
};

// Copies each saved file over its destination, through a temporary file and a rename:
// the file it replaces stays whole until the new one is complete. The copy keeps the
// saved modification time; a missing destination folder is made. `progress` hears the
// 1-based position of each file before it is copied.
RestoreOutcome RestoreFiles(const QStringList& files, const TDataRec& rec,
                            const std::function<void(int)>& progress = {});

// One saved copy of a file.
struct TFileVersion
{
    QString path;     // the copy in its revision folder
    QString revision; // the revision folder's name without "BackUp ": "2024_05_01_2"
    QDateTime time;   // the copy's modification time
    qint64 size = 0;
};

// Every saved copy of `file`, which lies in the target tree or in a revision folder of
// the backup, newest revision first.
QList<TFileVersion> ListFileVersions(const QString& file, const TDataRec& rec);

} // namespace velv
