#pragma once
// The settings folder of a scheduled run as the program itself saves it: backups with a
// revision copy and a mirror, optionally a sync copy, set up and saved.

#include "settings/DataRec.h"
#include "settings/FolderPlaces.h"
#include "settings/SystemSettings.h"

#include <QList>
#include <QProcess>
#include <QRect>
#include <csignal>
#include <sys/resource.h>

namespace velv::test {

// Empty `sync`: no sync copy.
struct TaskBackup
{
    QString target, mirror, sync;
};

// The backups in order, named "Work", "Work_(2)", … Answers whether the settings were saved.
inline bool WriteTaskSettings(const QList<TaskBackup>& backups)
{
    DataRecList.clear();
    for (const TaskBackup& b : backups) {
        const int index = DataRecList.count();
        NewDataRec(index, QStringLiteral("Work"));
        TDataRec rec = DataRecList.at(index);
        rec.TagetDir = b.target;
        rec.RevisionPath = b.target;
        rec.SubFoldercopyF = true;
        rec.MirroringF = true;
        rec.MirrorDelF = true;
        rec.MirrorPath = b.mirror;
        if (!b.sync.isEmpty()) {
            rec.subcopy1F = true;
            rec.SubcopyPath1_1 = b.target;
            rec.SubcopyPath1_2 = b.sync;
            rec.SubFoldercopyop1 = true;
        }
        DataRecList.replace(index, rec);
        // As the property dialog does for folders typed anew: a test's folders made afresh
        // under earlier names are not the folders an earlier run learnt.
        ForgetFolderPlaces(FoldersOf(rec));
    }
    SystemSettings = TSystemSettings{};
    SystemSettings.SetupDoneF = true;
    SystemSettings.StartVisible = false;
    const bool saved = SaveSystemSettings(QRect(100, 100, 700, 560), QRect(0, 0, 1920, 1080));
    DataRecList.clear();
    return saved;
}

inline bool WriteTaskSettings(const QString& target, const QString& mirror,
                              const QString& sync = {})
{
    return WriteTaskSettings(QList<TaskBackup>{{target, mirror, sync}});
}

// The environment of a scheduled run without a display.
inline QProcessEnvironment HeadlessEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

struct TaskRun
{
    bool ended = false; // by itself, within a minute
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray err;

    QString errText() const { return QString::fromLocal8Bit(err); }
};

// "velvane /t" in `env`. `fileSizeLimit` > 0 refuses every write past that many bytes with
// EFBIG, as a quota or a full small volume would.
inline TaskRun RunHeadlessTask(const QProcessEnvironment& env, rlim_t fileSizeLimit = 0)
{
    QProcess velvane;
    if (fileSizeLimit > 0)
        velvane.setChildProcessModifier([fileSizeLimit] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
    velvane.setProcessEnvironment(env);
    velvane.start(QStringLiteral(VELVANE_EXE), {QStringLiteral("/t")});
    TaskRun run;
    run.ended = velvane.waitForFinished(60000);
    run.status = velvane.exitStatus();
    run.exitCode = velvane.exitCode();
    run.err = velvane.readAllStandardError();
    return run;
}

} // namespace velv::test
