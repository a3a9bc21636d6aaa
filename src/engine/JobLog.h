#pragma once
// The job's closing summary, the rotating log files and the links in log lines.

#include <QString>
#include <QStringList>

namespace velv {

struct TJobCounters;

struct JobCounts
{
    int ErrorCount = 0;
    int CopiedCount = 0;
    int DeletedFileCount = 0;
    int DeletedFolderCount = 0;
    int RenamedCount = 0;
    int SharedRevisionCount = 0;
    int RevisionCopiedCount = 0;
    int MirrorCopiedCount = 0;
    int SyncCopiedCount = 0;
};

// What the job thread counted, read once its run has ended.
JobCounts CountsOf(const TJobCounters& counters);

// The lines that close a job in the pane and in its log.
QStringList JobSummaryLines(bool stopped, bool maintenance, const JobCounts& counts);

enum class LogSaveResult { Saved, Empty, NoFolder, WriteFailed };

// Writes `lines` as the newest of at most nine logs "VelvLog1.txt" … "VelvLog9.txt" in
// `logDir` (created when missing). The new log is written completely before the oldest
// one is given up, so a failed write loses no older log.
LogSaveResult SaveLogFile(const QString& logDir, const QStringList& lines);

// What tells one log from the others while the files move down the rotation. Empty when
// there is no such file.
QString LogStamp(const QString& path);
// The log among "VelvLog1.txt" … "VelvLog9.txt" in `logDir` whose stamp is `stamp`; empty
// when it has rotated out.
QString FindLogByStamp(const QString& logDir, const QString& stamp);

// The newest log of `logDir` kept aside as "VelvLogUnseen.txt", out of the rotation: a run
// nobody watched that went wrong is followed within minutes by restores and maintenance,
// whose logs would push it out before anyone read it. Answers its path, empty on failure.
QString KeepUnseenLog(const QString& logDir);

// The folder a log line points at: from the first absolute path in `text` through the
// last "/" after it. Empty when the line holds no path.
struct LogLink
{
    qsizetype start = -1;
    qsizetype length = 0;
};
LogLink FindLogLink(const QString& text);

} // namespace velv
