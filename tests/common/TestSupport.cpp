#include "common/TestSupport.h"

#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velv::test {

int RunInChild(const std::function<int()>& body, int seconds, qint64 addressSpace)
{
    // The child leaves through _exit with body's result, so the parent's atexit handlers and
    // destructors never run twice.
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::alarm(unsigned(seconds));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // The sanitizers reserve terabytes of address space up front: no limit can hold.
        Q_UNUSED(addressSpace);
#else
        if (addressSpace > 0) {
            // Soft and hard limits are both set, so the child cannot raise its limit again.
            const rlimit limit{rlim_t(addressSpace), rlim_t(addressSpace)};
            ::setrlimit(RLIMIT_AS, &limit);
        }
#endif
        ::_exit(body());
    }
    int status = 0;
    // Retrying on EINTR matters because status starts at 0, which reads as a normal exit with code
    // 0; an interrupted wait would otherwise pass for success.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that calls _exit(3) gives 3. One killed by the alarm's SIGALRM after `seconds` did
    // not exit normally and gives -1. Only the low 8 bits of body's result survive, so 257 is seen
    // as 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

QString TestRoot()
{
    return qEnvironmentVariable("VELV_TEST_ROOT");
}

ScopedResponder::ScopedResponder(QList<Answer> answers, Answer fallback)
    : mAnswers(std::move(answers)), mFallback(fallback)
{
    // Ok-only boxes never consume the queue. With answers {Yes}, an information box gets Ok, the
    // next question gets Yes, and every later question gets mFallback.
    mPrevious = SetMessageResponder([this](const MessageRequest& request) {
        mRequests.append(request);
        if (request.buttons == Buttons::Ok) return Answer::Ok;
        return mAnswers.isEmpty() ? mFallback : mAnswers.takeFirst();
    });
    mPreviousBeeper = SetBeeper([this](BeepKind kind) { mBeeps.append(kind); });
}

ScopedResponder::~ScopedResponder()
{
    SetMessageResponder(mPrevious);
    SetBeeper(mPreviousBeeper);
}

QStringList ScopedResponder::texts() const
{
    QStringList result;
    for (const MessageRequest& r : mRequests)
        result.append(r.text);
    return result;
}

void WriteFile(const QString& path, const QByteArray& content, const QDateTime& mtime)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    file.write(content);
    // The buffered bytes must be written first, or closing would set the time again.
    file.flush();
    // An invalid mtime keeps the time of the write.
    if (mtime.isValid()) file.setFileTime(mtime, QFileDevice::FileModificationTime);
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Equal bytes and an equal modification time, to the nanosecond the file system keeps.
void ExpectSameFile(const QString& copy, const QString& original)
{
    EXPECT_EQ(ReadFile(copy), ReadFile(original)) << copy.toStdString();
    FolderEntry a, b;
    ASSERT_EQ(StatPath(copy, a), 0) << copy.toStdString();
    ASSERT_EQ(StatPath(original, b), 0) << original.toStdString();
    EXPECT_EQ(a.mtimeNs, b.mtimeNs) << copy.toStdString();
}

QString MakeTempDir(const QString& name)
{
    // Asking for the same name twice wipes the earlier contents. The trailing "/" lets callers
    // append file names directly.
    const QString path = TestRoot() + u"/work/" + name;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path + u'/';
}

ScopedTmpfs::ScopedTmpfs(const QString& folder, const QByteArray& options, bool readOnly)
    : mFolder(QFile::encodeName(folder))
{
    QDir().mkpath(folder);
    const unsigned long flags = readOnly ? MS_RDONLY : 0;
    // `options` goes to tmpfs as its mount data, for example "size=1m". errno is read right after
    // the failed call, before anything can change it.
    mMounted = ::mount("tmpfs", mFolder.constData(), "tmpfs", flags, options.constData()) == 0;
    if (!mMounted)
        mError = "cannot mount a tmpfs here (needs root): " + std::string(std::strerror(errno));
}

ScopedTmpfs::~ScopedTmpfs()
{
    // MNT_DETACH unmounts lazily, so files a test left open do not keep the mount in place.
    if (mMounted) ::umount2(mFolder.constData(), MNT_DETACH);
}

namespace {

// Output is dropped: fusefat reports the layout of every image it mounts.
bool RunQuietly(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

ScopedFatImage::ScopedFatImage(const QString& folder) : mFolder(folder)
{
    if (::geteuid() != 0) {
        mError = "mounting a FAT image needs root";
        return;
    }
    // The image is rebuilt in a fresh work/fat-image folder for each object.
    const QString image = MakeTempDir(QStringLiteral("fat-image")) + QStringLiteral("fat.img");
    QDir().mkpath(folder);
    if (!RunQuietly(QStringLiteral("truncate"),
                    {QStringLiteral("-s"), QStringLiteral("16M"), image}) ||
        !RunQuietly(QStringLiteral("mkfs.vfat"), {image})) {
        mError = "cannot make a FAT image (mkfs.vfat missing?)";
        return;
    }
    mMounted = RunQuietly(QStringLiteral("fusefat"),
                          {QStringLiteral("-o"), QStringLiteral("rw+"), image, folder});
    if (!mMounted) mError = "fusefat cannot mount the image (no FUSE, or not installed)";
}

ScopedFatImage::~ScopedFatImage()
{
    // If fusermount fails, a lazy kernel unmount is the fallback.
    if (mMounted && !RunQuietly(QStringLiteral("fusermount"), {QStringLiteral("-u"), mFolder}))
        ::umount2(QFile::encodeName(mFolder).constData(), MNT_DETACH);
}

QString ReadLessFile()
{
    for (const char* path : {"/sys/kernel/mm/transparent_hugepage/enabled",
                             "/sys/kernel/mm/transparent_hugepage/defrag", "/sys/kernel/mm/ksm/run",
                             "/sys/kernel/profiling"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const qint64 size = file.size();
        const qint64 read = file.readAll().size();
        // size() is what stat reports (4096 for these attributes), while readAll returns only the
        // text. A file giving 8 bytes of 4096 is chosen; an empty read is skipped.
        if (read > 0 && read < size) return file.fileName();
    }
    return {};
}

ScopedFakeOpener::ScopedFakeOpener(int exitCode) : mOldPath(qgetenv("PATH"))
{
    const QString bin = MakeTempDir(QStringLiteral("fake-opener"));
    mLog = bin + QStringLiteral("opened.log");
    const QString script = bin + QStringLiteral("xdg-open");
    // Only the first argument is logged, one line per call, and the script exits with `exitCode`.
    WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + mLog.toUtf8() + "'\nexit " +
                          QByteArray::number(exitCode) + "\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Prepending puts this xdg-open ahead of any installed one. The destructor restores PATH byte
    // for byte.
    qputenv("PATH", bin.toUtf8() + ':' + mOldPath);
}

ScopedFakeOpener::~ScopedFakeOpener()
{
    qputenv("PATH", mOldPath);
}

QStringList ScopedFakeOpener::opened() const
{
    return QString::fromUtf8(ReadFile(mLog)).split(u'\n', Qt::SkipEmptyParts);
}

namespace {

void WriteScript(const QString& path, const QByteArray& body)
{
    WriteFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

ScopedFakeScheduler::ScopedFakeScheduler()
    : mBin(MakeTempDir(QStringLiteral("fake-scheduler"))), mOld(ActiveSchedulerTools())
{
    const QByteArray bin = mBin.toUtf8(), cron = crontabPath().toUtf8();
    // Each call's arguments go to calls.txt. "show-environment" as the second argument fails until
    // the "session" file exists, which is what startSession() creates; every other call succeeds.
    WriteScript(mBin + u"systemctl", "echo \"$*\" >> '" + bin + "calls.txt'\n" +
                                         "[ \"$2\" = show-environment ] && [ ! -e '" + bin +
                                         "session' ] && exit 1\nexit 0\n");
    // "crontab -l" prints the file, or fails when none exists yet; any other call replaces the
    // file with standard input.
    WriteScript(mBin + u"crontab", "if [ \"$1\" = -l ]; then cat '" + cron +
                                       "' 2>/dev/null || exit 1; else cat > '" + cron + "'; fi\n");
    // The fake process folder starts with only pid 1 named "init"; startCron() adds pid 412 named
    // "cron".
    QDir().mkpath(mBin + u"proc/1");
    WriteFile(mBin + u"proc/1/comm", "init\n");
    mTools = {mBin + u"systemctl", mBin + u"crontab", mBin + u"proc"};
    // The previous tools were saved in mOld during construction, before this assignment, and the
    // destructor puts them back.
    ActiveSchedulerTools() = mTools;
}

ScopedFakeScheduler::~ScopedFakeScheduler()
{
    ActiveSchedulerTools() = mOld;
}

void ScopedFakeScheduler::startSession()
{
    WriteFile(mBin + u"session", "");
}

void ScopedFakeScheduler::startCron()
{
    QDir().mkpath(mBin + u"proc/412");
    WriteFile(mBin + u"proc/412/comm", "cron\n");
}

QStringList ScopedFakeScheduler::calls() const
{
    return QString::fromUtf8(ReadFile(mBin + u"calls.txt")).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace velv::test
