/*
 * Filesystem and process helpers shared by the trials: a snapshot of a tree with contents and
 * nanosecond times, the disk space in use, removing and refilling trees in place, and writing a
 * settings folder. RunChild starts the trial job, splits its output into lines, answers each
 * pause, and kills the child as soon as the kill policy matches a line, then decodes the closing
 * END line.
 */
#include "Trials.h"

#include "platform/FileSystem.h"
#include "settings/SystemSettings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace velv::test {

Snapshot TakeSnapshot(const QString& root)
{
    Snapshot snap;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = path.mid(root.size());
        struct stat st
        {
        };
        // lstat does not follow links, so a symlink is neither a folder nor a file and is left
        // out. A file that cannot be opened is recorded with empty content.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            snap.folders.append(rel + u'/');
        } else if (S_ISREG(st.st_mode)) {
            if (IsCopyTempName(it.fileName())) {
                snap.temps.append(rel);
                continue;
            }
            QFile file(path);
            FileState state;
            if (file.open(QIODevice::ReadOnly)) state.content = file.readAll();
            // Seconds and nanoseconds are joined into one count: 12 s and 500 ns give 12000000500.
            state.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
            snap.files.insert(rel, state);
        }
    }
    snap.folders.sort();
    return snap;
}

qint64 UsedBytes(const QString& folder)
{
    struct statvfs st
    {
    };
    if (::statvfs(QFile::encodeName(folder).constData(), &st) != 0) return 0;
    // Used space is total blocks minus free blocks, times the fragment size; a failed statvfs
    // gives 0.
    return qint64(st.f_blocks - st.f_bfree) * qint64(st.f_frsize);
}

void RemoveTree(const QString& root)
{
    // Read-only folders left by a trial would stop the removal half-way.
    if (QFileInfo::exists(root))
        QProcess::execute(QStringLiteral("chmod"),
                          {QStringLiteral("-R"), QStringLiteral("u+rwx"), root});
    QDir(root).removeRecursively();
}

void CopyTree(const QString& from, const QString& to)
{
    // Into the emptied folder rather than in its place: it may be a mount point, and a
    // folder made anew in its place is another folder, which a backup refuses to use.
    if (QFileInfo::exists(to)) {
        QProcess::execute(QStringLiteral("chmod"),
                          {QStringLiteral("-R"), QStringLiteral("u+rwx"), to});
        QProcess::execute(QStringLiteral("find"), {to, QStringLiteral("-mindepth"),
                                                   QStringLiteral("1"), QStringLiteral("-delete")});
    }
    QDir().mkpath(to);
    QString source = from;
    if (!source.endsWith(u'/')) source += u'/';
    // Copying "from/." with -a brings over hidden entries too and keeps times and modes.
    QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), source + u'.', to});
}

void WriteSettings(const QList<TDataRec>& records)
{
    // The global list is filled only for the save and is cleared afterwards, and the system
    // settings start from their defaults, so nothing from an earlier trial leaks into the written
    // files.
    DataRecList.clear();
    for (const TDataRec& rec : records)
        DataRecList.insert(DataRecList.count(), rec);
    SystemSettings = TSystemSettings{};
    SystemSettings.SetupDoneF = true;
    SystemSettings.StartVisible = false;
    SaveSystemSettings(QRect(100, 100, 700, 560), QRect(0, 0, 1920, 1080));
    DataRecList.clear();
}

ChildResult RunChild(const QStringList& args, const KillPolicy& killAt, int pauseAt)
{
    ChildResult result;
    QProcess child;
    if (pauseAt > 0) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELV_TRIAL_PAUSE_AT"), QString::number(pauseAt));
        child.setProcessEnvironment(env);
    }
    child.start(QStringLiteral(VELV_TRIAL_JOB_EXE), args);
    if (!child.waitForStarted()) return result;
    QByteArray pending;
    // An incomplete last line stays in `pending` until a later call completes it. The policy is
    // checked against each new line until the first kill, and a "P" line is answered with a
    // newline to let the child go on.
    const auto take = [&] {
        pending += child.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            result.lines.append(QString::fromUtf8(pending.left(end)));
            pending.remove(0, end + 1);
            if (!result.killed && killAt && killAt(result.lines.last())) {
                child.kill();
                result.killed = true;
            } else if (result.lines.last() == u"P") {
                child.write("\n");
                child.waitForBytesWritten(1000);
            }
        }
    };
    while (child.state() != QProcess::NotRunning) {
        // Polls every 20 ms and stops reading as soon as a kill has been sent.
        child.waitForReadyRead(20);
        take();
        if (result.killed) break;
    }
    // Waits at most 120000 ms, two minutes, for the child to finish.
    child.waitForFinished(120000);
    take();
    result.stderrText = child.readAllStandardError();
    if (!result.killed) {
        // A run counts as ended only with a normal exit, exit code 0 and a last line of three
        // tab-separated fields starting with END: "END\t0\t42" gives 0 errors and 42 copied.
        const QStringList end =
            result.lines.isEmpty() ? QStringList() : result.lines.last().split(u'\t');
        result.ended = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                       end.size() == 3 && end[0] == u"END";
        if (result.ended) {
            result.errors = end[1].toInt();
            result.copied = end[2].toInt();
        }
    }
    // A kill that struck between a file step's announcement and its result.
    result.midOperation =
        result.killed && !result.lines.isEmpty() && result.lines.last().startsWith(u"N\t   [");
    return result;
}

int TrialSetting(const char* name, int fallback)
{
    // A value is used only if it parses and is positive, so "0", "-3" or "abc" all give the
    // fallback.
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    return ok && n > 0 ? n : fallback;
}

QString WithoutRevisionFolder(const QString& rel)
{
    // Removes each segment of the form "BackUp dddd_dd_dd" with an optional "_n", keeping the
    // slash before it, so "x/BackUp dddd_dd_dd_n/y.dwg" becomes "x/y.dwg".
    static const QRegularExpression folder(
        QStringLiteral("(^|/)BackUp \\d{4}_\\d\\d_\\d\\d(_\\d+)?/"));
    QString out = rel;
    return out.replace(folder, QStringLiteral("\\1"));
}

} // namespace velv::test
