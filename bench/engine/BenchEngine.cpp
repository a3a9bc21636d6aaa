// Console front end of the engine benchmark: runs one job through the engine on its worker
// thread, with a host that only counts what the job reports, so that what is timed is the
// engine and the file system, not a window or a log view.
//
//   velv_bench_engine [-v] [-p] mirror SOURCE MIRROR
//   velv_bench_engine [-v] revision TARGET REVISIONS
//   velv_bench_engine [-v] sync FOLDER1 FOLDER2
//   velv_bench_engine task-settings HOME SOURCE MIRROR
//
// task-settings writes, below HOME (taken as $HOME, with XDG folders below it), the
// settings of a new user with one backup that mirrors SOURCE into MIRROR on a scheduled
// run, so that "HOME=... velvane /t" runs the same mirror as "mirror SOURCE MIRROR".
//
// -p prints, at 10, 25, 50 and 75 % of the job's planned work, the job's length as the
// window would tell it then, against how long the job took.
//
// -v prints every status line on standard output. The counters go to standard error; the
// exit code is 1 when the job counted errors, 2 for a usage error.

#include "engine/BackUpJobThread.h"
#include "engine/CopyProgress.h"
#include "engine/JobHost.h"
#include "platform/DateTimeNumber.h"
#include "settings/DataRec.h"
#include "settings/StartUp.h"
#include "settings/SystemSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>

using namespace velv;

namespace {

class CountingHost final : public JobHost
{
public:
    explicit CountingHost(bool print) : mPrint(print) {}

    void StatusLine(TStatusLine line) override
    {
        if (line.Kind == LineKind::Append)
            ++mAppended;
        else
            ++mLines;
        if (!mPrint) return;
        if (line.Kind != LineKind::Append && mLines > 1) std::fputc('\n', stdout);
        std::fputs(line.Text.toUtf8().constData(), stdout);
    }
    void ClearFileList(int, bool) override {}
    void Additem(int, const TFileEntry&, const QString&) override { ++mAdded; }
    void ProgressStep() override {}
    // Nobody sits at a benchmark: every question gets the safe answer.
    Answer AskOverwriteConfirm(const QString&) override
    {
        ++mQuestions;
        return Answer::No;
    }

    long mLines = 0, mAppended = 0, mAdded = 0, mQuestions = 0;

private:
    bool mPrint;
};

QString FolderArg(const char* arg)
{
    QString path = QDir(QString::fromLocal8Bit(arg)).absolutePath();
    if (!path.endsWith(u'/')) path += u'/';
    return path;
}

// The job's length as the window tells it from the plan (ExpectedJobMs), taken as the job's
// work passes each mark; waits for the job's end.
struct Estimate
{
    double share = 0;
    qint64 expectedMs = 0;
};

QList<Estimate> WatchEstimates(TBackUpJobThread& job, const QElapsedTimer& clock)
{
    constexpr double kMarks[] = {0.10, 0.25, 0.50, 0.75};
    QList<Estimate> estimates;
    QElapsedTimer rateClock;
    qint64 doneAtPlan = 0;
    while (!job.wait(50)) {
        const qint64 planned = job.WorkPlanned();
        if (planned <= 0) continue;
        const qint64 done = std::min(job.WorkDone(), planned);
        if (!rateClock.isValid()) {
            rateClock.start();
            doneAtPlan = done;
        }
        const auto next = size_t(estimates.size());
        if (next >= std::size(kMarks) || double(done) < kMarks[next] * double(planned)) continue;
        estimates.append(
            {kMarks[next], ExpectedJobMs(clock.elapsed(), {rateClock.elapsed(), done - doneAtPlan},
                                         planned - done)});
    }
    return estimates;
}

int Usage()
{
    std::fputs("usage: velv_bench_engine [-v] [-p] mirror SOURCE MIRROR\n"
               "       velv_bench_engine [-v] revision TARGET REVISIONS\n"
               "       velv_bench_engine [-v] sync FOLDER1 FOLDER2\n"
               "       velv_bench_engine task-settings HOME SOURCE MIRROR\n",
               stderr);
    return 2;
}

// One backup with nothing selected but what the scenario needs, every file and sub-folder
// taken.
TDataRec BenchRecord(const QString& target)
{
    TDataRec r;
    r.BackUpName = QStringLiteral("bench");
    r.TagetDir = target;
    r.RevisionPath = target;
    r.SubFoldercopyF = true;
    r.RevisionCopyF = false;
    r.MirroringF = false;
    r.UpdateListF = false;
    return r;
}

// A new user's backup and settings (display levels, file list, window) as the program
// would create them, with only the mirror on the scheduled run and deletions for good.
int WriteTaskSettings(const QString& home, const QString& source, const QString& mirror)
{
    for (const auto& [name, below] : {std::pair{"HOME", ""},
                                      {"XDG_CONFIG_HOME", ".config"},
                                      {"XDG_DATA_HOME", ".local/share"},
                                      {"XDG_CACHE_HOME", ".cache"}})
        qputenv(name, (home + QString::fromLatin1(below)).toLocal8Bit());
    if (!ResolveFolders()) return 1;
    DataRecList.clear();
    NewDataRec(0, QStringLiteral("bench"));
    TDataRec r = DataRecList.at(0);
    r.TagetDir = source;
    r.RevisionPath = source;
    r.SubFoldercopyF = true;
    r.RevisionCopyF = false;
    r.MirroringF = true;
    r.MirrorDelF = true;
    r.MirrorPath = mirror;
    r.TaskSycF_r = false;
    r.TaskSycF_m = true;
    r.TaskSycF_C1 = false;
    r.TaskSycF_C2 = false;
    DataRecList.replace(0, r);
    SystemSettings = TSystemSettings{};
    SystemSettings.SetupDoneF = true;
    SystemSettings.RecycleChk = false;
    return SaveSystemSettings(QRect(100, 100, 700, 560), QRect(0, 0, 1920, 1080)) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    KeepTimeZoneLoaded();
    QCoreApplication app(argc, argv);
    int a = 1;
    const bool print = a < argc && qstrcmp(argv[a], "-v") == 0;
    if (print) ++a;
    const bool estimates = a < argc && qstrcmp(argv[a], "-p") == 0;
    if (estimates) ++a;
    if (argc - a < 3) return Usage();
    const QByteArray kind = argv[a];
    const QString p1 = FolderArg(argv[a + 1]), p2 = FolderArg(argv[a + 2]);
    if (kind == "task-settings")
        return argc - a == 4 ? WriteTaskSettings(p1, p2, FolderArg(argv[a + 3])) : Usage();

    TDataRec r = BenchRecord(p1);
    TbackUpState state;
    bool all = false;
    if (kind == "mirror") {
        r.MirroringF = true;
        r.MirrorDelF = true;
        r.MirrorPath = p2;
        state = TbackUpState::stManualMirrCopy;
    } else if (kind == "revision") {
        r.RevisionCopyF = true;
        r.RevisionPath = p2;
        // A real revision run puts every changed file on the backup's list.
        r.UpdateListF = true;
        state = TbackUpState::stManualRevCopy;
    } else if (kind == "sync") {
        r.subcopy1F = true;
        r.SubcopyPath1_1 = p1;
        r.SubcopyPath1_2 = p2;
        r.SubFoldercopyop1 = true;
        state = TbackUpState::stAllManualSyc1Copy;
        all = true;
    } else {
        return Usage();
    }
    if (argc - a != 3) return Usage();
    DataRecList.clear();
    DataRecList.insert(0, r);

    CountingHost host(print);
    TJobConfig config; // every line shown, deletions for good (as rsync --delete)
    config.Records = DataRecList.all();
    config.RecycleChk = false;
    config.PlanFirst = true; // as the program runs its jobs
    TBackUpJobThread job(state, all, false, TSycCopyParam{}, TDeleteFolderParam{}, host, config);
    QElapsedTimer clock;
    clock.start();
    job.start();
    const QList<Estimate> told = estimates ? WatchEstimates(job, clock) : QList<Estimate>{};
    job.wait();
    const qint64 tookMs = clock.elapsed();
    for (const Estimate& e : told)
        std::fprintf(stderr, "at %2.0f %%: told %lld ms, took %lld ms (%+.1f %%)\n", e.share * 100,
                     static_cast<long long>(e.expectedMs), static_cast<long long>(tookMs),
                     e.expectedMs > 0 ? 100.0 * double(e.expectedMs - tookMs) / double(tookMs)
                                      : 0.0);
    if (print) std::fputc('\n', stdout);

    const TJobCounters& c = job.counters();
    std::fprintf(stderr,
                 "%s: %ld lines (+%ld appended), %d copied (%d revisions sharing blocks), %d "
                 "files and %d folders deleted, %ld list additions, %ld questions, %d errors\n",
                 kind.constData(), host.mLines, host.mAppended, c.CopiedCount.load(),
                 c.SharedRevisionCount.load(), c.DeletedFileCount.load(),
                 c.DeletedFolderCount.load(), host.mAdded, host.mQuestions, c.ErrorCount.load());
    return c.ErrorCount.load() == 0 ? 0 : 1;
}
