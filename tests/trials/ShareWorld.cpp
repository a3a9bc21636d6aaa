/*
 * Test helpers for the share trials. They build seeded trees of office files and 10 MiB files, run
 * the backup child while dropping the share once a partial copy of at least 1 MiB shows up, run
 * several configured jobs at once, and watch a served tree with inotify for temporary copies that
 * vanish. Snapshots taken around runs go to CheckSameFiles, CheckNothingLost and
 * CheckRevisionsHold, which add to a Faults list rather than stop the trial. The settings helpers
 * load the global DataRecList and clear it again, so each call starts from what is on disk. The
 * rest read the child's output lines.
 */
#include "ShareWorld.h"

#include "TreeTools.h"
#include "common/TestSupport.h"
#include "platform/FileSystem.h"
#include "settings/DataRec.h"
#include "settings/SystemSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QRect>
#include <chrono>
#include <mutex>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace velv::test {
namespace {

// Folder i takes word i mod 7 followed by its number i, so every folder name is unique even when
// the word repeats.
const QStringList kFolderWords = {u"図面"_s,      u"設計資料"_s, u"部品"_s, u"組立"_s,
                                  u"見積 2024"_s, u"客先提出"_s, u"旧版"_s};
// File i takes word i mod 5 and number i; only the extension is drawn from the generator.
const QStringList kFileWords = {u"製図"_s, u"仕様書"_s, u"部品表"_s, u"議事録"_s, u"ﾒﾓ"_s};
const QStringList kExtensions = {u".dwg"_s, u".xlsx"_s, u".txt"_s, u".SLDPRT"_s, u".pdf"_s};

// One generator call per byte, so the bytes follow from the seed and a tree can be made again.
// Size 0 gives an empty array.
QByteArray RandomBytes(QRandomGenerator& rng, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(rng.bounded(256));
    return bytes;
}

// A copy or an old version holds this file's bytes (and, for a copy, its time).
bool SameBytes(const Snapshot& snap, const QString& rel, const FileState& state)
{
    // A path absent from the snapshot counts as no match.
    const auto found = snap.files.constFind(rel);
    return found != snap.files.cend() && found->content == state.content;
}

bool IsRecordName(const QString& rel)
{
    // CheckRevisionsHold skips source files with this name, so record files need no revision.
    return rel.endsWith(u"BackUpData.dat");
}

} // namespace

// Each count comes from its environment variable through TrialSetting, with the given default.
int ShareTreeFiles()
{
    return TrialSetting("VELV_TRIAL_SHARE_FILES", 200);
}

int ShareDropRounds()
{
    return TrialSetting("VELV_TRIAL_DROPS", 1);
}

int ShareComputerLoops()
{
    return TrialSetting("VELV_TRIAL_SHARE_LOOPS", 2);
}

int ShareKillRounds()
{
    return TrialSetting("VELV_TRIAL_SHARE_KILLS", 3);
}

int MakeOfficeTree(const QString& root, int files, unsigned seed)
{
    QRandomGenerator rng(seed);
    // At least 20 folders, the root included: 200 files give max(20, 13) = 20 folders, 2000 files
    // give 103.
    const int count = std::max(20, files / 20 + 3);
    QStringList folders{root};
    for (int i = 1; i < count; ++i) {
        // Folders 1 to 7 sit in the root, and each later one goes into one of those seven, so the
        // tree is at most two levels deep.
        const QString parent = i < 8 ? root : folders.at(1 + int(rng.bounded(7)));
        folders.append(parent + kFolderWords.at(i % kFolderWords.size()) + QString::number(i) +
                       u'/');
    }
    for (int i = 0; i < files; ++i) {
        // Files go round the folders by index: 30 files in 20 folders put two in folders 0 to 9
        // and one in the others.
        const QString path = folders.at(i % count) + kFileWords.at(i % kFileWords.size()) +
                             QString::number(i) + kExtensions.at(rng.bounded(kExtensions.size()));
        // bounded excludes its limit, so sizes run from 0 to 65535 bytes.
        WriteFile(path, RandomBytes(rng, rng.bounded(64 * 1024)));
        // Times lie one hour to 400 days back, each with a random sub-second part, so whole-second
        // comparison is actually exercised.
        SetMtime(path, rng.bounded(3600, 400 * 86400), long(rng.bounded(1000000000)));
    }
    for (const QString& folder : folders)
        QDir().mkpath(folder); // one may have drawn no file
    return count;
}

// Writes 2621440 seeded 32-bit words (10 MiB), so the same seed gives the same bytes and another
// seed gives a new version. The time gets a fixed quarter-second part; a negative secondsAgo puts
// it ahead of the clock.
void WriteLargeFile(const QString& path, unsigned seed, int secondsAgo)
{
    QRandomGenerator rng(seed);
    QList<quint32> words(10 * 1024 * 1024 / 4);
    rng.fillRange(words.data(), words.size());
    WriteFile(path, QByteArray(reinterpret_cast<const char*>(words.constData()), words.size() * 4));
    SetMtime(path, secondsAgo, 250000000);
}

namespace {

// Whether the copy being written into `folder` holds at least `bytes` yet: a temporary
// file, or a file without a name, which only the writer's open files show
// ("/proc/PID/fd/N" -> "FOLDER/#INODE (deleted)"). The writer is a child of this process.
bool CopyHolds(const QString& folder, qint64 bytes)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& info : entries)
        if (IsCopyTempName(info.fileName()) && info.size() >= bytes) return true;
    // An open file that was unlinked shows through /proc as FOLDER/#INODE (deleted). The canonical
    // path is used because those link targets are resolved paths.
    const QByteArray unnamed = QFile::encodeName(QDir(folder).canonicalPath()) + "/#";
    QStringList children;
    // Child lists are kept per thread, so the children of every thread of this process are
    // gathered.
    for (const QString& task :
         QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list(u"/proc/self/task/"_s + task + u"/children"_s);
        if (list.open(QIODevice::ReadOnly))
            children += QString::fromLatin1(list.readAll()).split(u' ', Qt::SkipEmptyParts);
    }
    for (const QString& child : std::as_const(children)) {
        const QString fds = u"/proc/"_s + child.trimmed() + u"/fd/"_s;
        for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System)) {
            const QByteArray link = QFile::encodeName(fds + fd);
            char target[4096];
            // readlink adds no terminator, so the view is bounded by n. stat on the fd link
            // follows it to the open file, which gives the size of a file that has no name.
            const ssize_t n = ::readlink(link.constData(), target, sizeof target);
            struct stat st;
            if (n > 0 && QByteArrayView(target, n).startsWith(unnamed) &&
                ::stat(link.constData(), &st) == 0 && st.st_size >= bytes)
                return true;
        }
    }
    return false;
}

} // namespace

// The variable names the large file for the child. A "P" line from it starts a watcher that checks
// every millisecond, for up to 60 s, for a copy of 1 MiB or more in `watched`, then drops the
// share once. `done` ends the watcher after the run, and the join comes before `dropped` is read.
DropRun RunWithDrop(ServedShare& share, const QString& watched, const QString& large)
{
    DropRun result;
    std::atomic<bool> done = false, dropped = false;
    std::thread watcher;
    const auto watch = [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done && std::chrono::steady_clock::now() < until) {
            if (CopyHolds(watched, 1024 * 1024)) {
                share.Drop();
                dropped = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    qputenv("VELV_TRIAL_PAUSE_ON", large.toUtf8());
    result.run = RunChild({u"backup"_s}, [&](const QString& line) {
        // The joinable check lets only the first "P" start a watcher.
        if (line == u"P" && !watcher.joinable()) watcher = std::thread(watch);
        return false;
    });
    // Unset right after the run so that later runs do not inherit it.
    qunsetenv("VELV_TRIAL_PAUSE_ON");
    done = true;
    if (watcher.joinable()) watcher.join();
    result.dropped = dropped;
    return result;
}

// Every child starts before any is waited on, so the runs overlap. A computer with a machineId
// runs in its own pid namespace, with that file bind-mounted over /etc/machine-id and ns_last_pid
// preset. Its job therefore sees another machine id and its own process ids.
QStringList RunSideBySide(const QList<Computer>& computers)
{
    std::vector<std::unique_ptr<QProcess>> children;
    for (const Computer& c : computers) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_CONFIG_HOME"_s, c.configHome);
        child->setProcessEnvironment(env);
        const QString job = QStringLiteral(VELV_TRIAL_JOB_EXE);
        if (!c.machineId.isEmpty())
            child->start(u"unshare"_s,
                         {u"--pid"_s, u"--fork"_s, u"--mount-proc"_s, u"sh"_s, u"-c"_s,
                          u"mount --bind \"$1\" /etc/machine-id && "
                          u"echo 99990 > /proc/sys/kernel/ns_last_pid && \"$0\" backup"_s,
                          job, c.machineId});
        else
            child->start(job, {u"backup"_s});
        children.push_back(std::move(child));
    }
    QStringList clean;
    for (auto& child : children) {
        child->closeWriteChannel();
        // Waits up to 300 s per child; after that the child is judged only by what it printed.
        child->waitForFinished(300000);
        const QList<QByteArray> lines = child->readAllStandardOutput().split('\n');
        // Output ends in a newline, so the last element is empty and the END line is the one
        // before it.
        const QByteArray end = lines.size() >= 2 ? lines.at(lines.size() - 2) : QByteArray();
        QString errors;
        for (const QByteArray& line : lines)
            if (line.startsWith("N\tError:")) errors += QString::fromUtf8(line.mid(2)) + u'\n';
        if (child->exitStatus() != QProcess::NormalExit || child->exitCode() != 0 ||
            !end.startsWith("END\t0\t"))
            errors += u"the run did not end cleanly: "_s + QString::fromUtf8(end);
        // One entry per computer, in the given order. An entry is empty only when the job posted
        // no error line, exited with code 0 and ended on "END\t0\t".
        clean.append(errors);
    }
    return clean;
}

// The reader thread alone fills `folders` after construction. `lock` guards `removed`, which
// Removed takes from the test thread.
struct TempRemovalWatch::State
{
    int fd = -1;
    // A byte written to the pipe's write end wakes poll, and the reader returns.
    int stop[2] = {-1, -1};
    std::thread reader;
    std::mutex lock;
    QStringList removed;
    QHash<int, QByteArray> folders;        // watch -> folder
    QHash<quint32, QByteArray> movedTemps; // cookie -> temporary name moved away

    void Add(const QByteArray& folder)
    {
        // inotify watches one folder at a time, so each existing subfolder is added by recursion.
        const int wd = ::inotify_add_watch(fd, folder.constData(),
                                           IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
        if (wd >= 0) folders.insert(wd, folder);
        const QFileInfoList subs =
            QDir(QFile::decodeName(folder)).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QFileInfo& sub : subs)
            Add(QFile::encodeName(sub.filePath()));
    }
    void Take(const inotify_event& e)
    {
        // For an event with len 0 the name is empty.
        const QByteArray name(e.len ? e.name : "");
        // The case probe's file is made and removed at once by its own writer.
        const bool temp = IsCopyTempName(QFile::decodeName(name)) && !name.endsWith("-case.tmp");
        const QByteArray path = folders.value(e.wd) + '/' + name;
        // A newly made folder gets its own watch so that temporaries inside it are seen too.
        if ((e.mask & IN_CREATE) && (e.mask & IN_ISDIR)) Add(path);
        const std::lock_guard locked(lock);
        if ((e.mask & IN_DELETE) && temp) removed << QFile::decodeName(path);
        // A temporary moved away waits under its cookie for the matching IN_MOVED_TO. A rename to
        // an ordinary name is not counted as a removal.
        if ((e.mask & IN_MOVED_FROM) && temp) movedTemps.insert(e.cookie, path);
        // A FUSE client hides a file that is unlinked while open under a name of its own.
        if ((e.mask & IN_MOVED_TO) && movedTemps.contains(e.cookie)) {
            const QByteArray from = movedTemps.take(e.cookie);
            if (name.startsWith(".fuse_hidden") || IsCopyTempName(QFile::decodeName(name)))
                removed << QFile::decodeName(from);
        }
    }
    void Read()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {stop[0], POLLIN, 0}};
            // poll blocks without timeout; any error other than EINTR ends the thread.
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents) return;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            for (ssize_t at = 0; n > 0 && at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                Take(*e);
                // Events vary in length: the header plus `len` bytes of name.
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
    }
};

TempRemovalWatch::TempRemovalWatch(const QString& folder) : mState(std::make_unique<State>())
{
    // IN_CLOEXEC keeps the descriptor out of the backup children.
    mState->fd = ::inotify_init1(IN_CLOEXEC);
    // If the pipe fails, no reader starts and the destructor only closes descriptors.
    if (::pipe(mState->stop) != 0) return;
    mState->Add(QFile::encodeName(WithoutTrailingSlash(folder)));
    mState->reader = std::thread([this] { mState->Read(); });
}

TempRemovalWatch::~TempRemovalWatch()
{
    // One byte on the stop pipe ends Read, and the join follows before anything is closed.
    if (mState->reader.joinable()) {
        (void)::write(mState->stop[1], "x", 1);
        mState->reader.join();
    }
    for (int fd : {mState->fd, mState->stop[0], mState->stop[1]})
        if (fd >= 0) ::close(fd);
}

QStringList TempRemovalWatch::Removed()
{
    const std::lock_guard locked(mState->lock);
    // Returns the removals since the last call and leaves the list empty, so each loop reports
    // only its own.
    return std::exchange(mState->removed, {});
}

void CheckSameFiles(const Snapshot& source, const Snapshot& copy, Faults& faults,
                    const QString& where)
{
    // Content must match exactly, but times only to the whole second: 12.4 s against 12.9 s
    // passes, 12.9 s against 13.1 s does not.
    for (auto it = source.files.cbegin(); it != source.files.cend(); ++it) {
        const auto found = copy.files.constFind(it.key());
        if (found == copy.files.cend())
            faults.add(where, u"missing in the copy: "_s + it.key());
        else if (found->content != it->content)
            faults.add(where, u"differs in the copy: "_s + it.key());
        else if (found->mtimeNs / 1000000000 != it->mtimeNs / 1000000000)
            faults.add(where, u"another time in the copy: %1 (%2 s, source %3 s)"_s.arg(it.key())
                                  .arg(double(found->mtimeNs) / 1e9, 0, 'f', 3)
                                  .arg(double(it->mtimeNs) / 1e9, 0, 'f', 3));
    }
    // A second pass reports files only in the copy. Any temporary left in the copy is a fault as
    // well.
    for (auto it = copy.files.cbegin(); it != copy.files.cend(); ++it)
        if (!source.files.contains(it.key()))
            faults.add(where, u"left over in the copy: "_s + it.key());
    if (!copy.temps.isEmpty())
        faults.add(where, u"temporary copies left: "_s + copy.temps.join(u", "));
}

int CheckNothingLost(const Snapshot& source, const Snapshot& before, const Snapshot& now,
                     Faults& faults, const QString& where)
{
    // A file now present passes if it holds the bytes of the source or of its copy before the run.
    // A file from before whose path is still in the source must still be there. Orphans the job
    // deletes are absent from the source, so they cost nothing. For example, a half-written new
    // version counts as 1 lost.
    int lost = 0;
    for (auto it = now.files.cbegin(); it != now.files.cend(); ++it) {
        if (SameBytes(source, it.key(), *it) || SameBytes(before, it.key(), *it)) continue;
        ++lost;
        faults.add(where, u"neither whole new nor old under a real name: %1 (%2 of %3 bytes)"_s
                              .arg(it.key())
                              .arg(it->content.size())
                              .arg(source.files.value(it.key()).content.size()));
    }
    for (auto it = before.files.cbegin(); it != before.files.cend(); ++it) {
        if (!source.files.contains(it.key()) || now.files.contains(it.key())) continue;
        ++lost;
        faults.add(where, u"the old copy went: "_s + it.key());
    }
    return lost;
}

void CheckRevisionsHold(const Snapshot& source, const Snapshot& revisions, Faults& faults,
                        const QString& where)
{
    // A multimap, because several revisions can fall under one key from WithoutRevisionFolder.
    QMultiMap<QString, QByteArray> kept;
    for (auto it = revisions.files.cbegin(); it != revisions.files.cend(); ++it)
        kept.insert(WithoutRevisionFolder(it.key()), it->content);
    // A source file passes when any revision under its path holds exactly its bytes.
    for (auto it = source.files.cbegin(); it != source.files.cend(); ++it)
        if (!IsRecordName(it.key()) && !kept.values(it.key()).contains(it->content))
            faults.add(where, u"no revision on the share holds: "_s + it.key());
}

QStringList BareEntries(const QString& mountPoint)
{
    // A mounted point reports nothing; only the bare folder beneath it is listed.
    if (IsMountPoint(mountPoint)) return {};
    return QDir(mountPoint)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void EmptyFolder(const QString& folder)
{
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                     QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString path = folder + name;
        // A symlink to a folder is removed as a link, not followed.
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            RemoveTree(path);
        else
            QFile::remove(path);
    }
}

QString LastBackUp()
{
    LoadSystemSettings();
    // Only the first record is read, and the global list is cleared so that a later load starts
    // empty.
    const QString text = DataRecList.count() > 0 ? DataRecList.at(0).LastBackUp : QString();
    DataRecList.clear();
    return text;
}

void ForgetLastBackUp()
{
    LoadSystemSettings();
    if (DataRecList.count() > 0)
        DataRecList.update(0, [](TDataRec& r) { r.LastBackUp = LongPast(); });
    SaveSystemSettings(QRect(100, 100, 700, 560), QRect(0, 0, 1920, 1080));
    DataRecList.clear();
}

QString LongPast()
{
    // ExpectRefused compares against this text, so ForgetLastBackUp and the check share one value.
    return LastBackUpText(QDateTime(QDate(2001, 2, 3), QTime(4, 5)));
}

bool Posted(const ChildResult& run, const QString& text)
{
    return std::any_of(run.lines.cbegin(), run.lines.cend(),
                       [&](const QString& line) { return line.contains(text); });
}

QString FirstFolderCopied(const ChildResult& run, const QString& target)
{
    for (const QString& line : run.lines) {
        // For target "/t/" and a line "N\t/t/図面3/ をﾐﾗｰｺﾋﾟｰしています", the path ends at the space
        // before the notice, and "図面3/" is returned. The `end > 0` check drops lines without the
        // notice, and an empty string means none was found.
        const qsizetype end = line.indexOf(u" をﾐﾗｰｺﾋﾟｰしています");
        if (line.startsWith(u"N\t" + target) && end > 0)
            return line.mid(2, end - 2).mid(target.size());
    }
    return {};
}

QString StepLines(const ChildResult& run)
{
    QStringList steps;
    for (const QString& line : run.lines)
        if (line.startsWith(u"N\t   [")) steps.append(line.mid(2));
    // At most the first eight step lines, each without "N" and the tab.
    return steps.mid(0, 8).join(u'\n');
}

} // namespace velv::test
