// The single-instance lock and socket live where no other user can put anything, the server
// hands nothing on from another user, and a lock that nobody answers for, or that another
// machine holds, is reported instead of being obeyed in silence.

#include "app/SingleInstance.h"
#include "common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velv;
using namespace velv::test;

namespace {

constexpr uid_t kNobody = 65534;

class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : mName(name), mHad(qEnvironmentVariableIsSet(name)), mOld(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (mHad)
            qputenv(mName, mOld);
        else
            qunsetenv(mName);
    }

private:
    const char* mName;
    bool mHad;
    QByteArray mOld;
};

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

mode_t ModeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(Native(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// /run/user/<uid> when the session made it for us (it then comes before the cache folder).
QString SessionFolder()
{
    const QString folder = u"/run/user/"_qs + QString::number(::getuid());
    struct stat st
    {
    };
    const bool ours = ::lstat(Native(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
                      st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
    return ours ? folder + u'/' : QString();
}

// Without $XDG_RUNTIME_DIR (as under cron) the lock and socket go into a folder of our own
// below the cache folder, closed to others. Before, they went to the shared temporary
// folder's "velvane-<uid>", which another user could make first: every start was refused.
TEST(SingleInstanceFolder, WithoutRuntimeFolderUsesAClosedFolderOfItsOwn)
{
    if (!SessionFolder().isEmpty()) GTEST_SKIP() << "this session has its /run/user folder";
    const QString temp = MakeTempDir(u"tmp"_qs);
    const QString cache = MakeTempDir(u"cache"_qs);
    const QString open = MakeTempDir(u"openRuntime"_qs);
    ::chmod(Native(open).constData(), 0755);
    // The name the shared folder used to hold, taken first by someone else.
    const QString squatted = temp + u"velvane-" + QString::number(::getuid());
    ASSERT_EQ(::mkdir(Native(squatted).constData(), 0777), 0);
    ::chmod(Native(squatted).constData(), 0777);
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(Native(squatted).constData(), kNobody, kNobody), 0);
    }
    for (const QByteArray& runtime : {QByteArray(), Native(open)}) {
        SCOPED_TRACE(runtime.isNull() ? "unset" : "open to others");
        ScopedEnv tmp("TMPDIR", Native(temp));
        ScopedEnv cacheHome("XDG_CACHE_HOME", Native(cache));
        ScopedEnv xdg("XDG_RUNTIME_DIR", runtime);
        const QString folder = cache + u"velvane/";
        EXPECT_EQ(SingleInstance::privateFolder(), folder);
        ScopedResponder responder;
        SingleInstance first(u"/settings/a/"_qs);
        ASSERT_EQ(first.acquire(false, {}), SingleInstance::Outcome::Primary)
            << responder.texts().join(u'\n').toStdString();
        EXPECT_EQ(ModeOf(folder), 0700u);
        EXPECT_TRUE(QFileInfo::exists(SingleInstance::socketPath(u"/settings/a/"_qs)));
        EXPECT_TRUE(SingleInstance::socketPath(u"/settings/a/"_qs).startsWith(folder));
        EXPECT_TRUE(QDir(squatted).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

// Another user who made our folder first, or opened it, would receive every hand-over: such
// a folder is refused and reported.
TEST(SingleInstanceFolder, FolderOfAnotherUserOrOpenToOthersIsRefused)
{
    if (::getuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    if (!SessionFolder().isEmpty()) GTEST_SKIP() << "this session has its /run/user folder";
    struct Case
    {
        const char* name;
        uid_t owner;
        mode_t mode;
        bool link;
    };
    for (const Case& c : {Case{"otherUser", kNobody, 0700, false},
                          Case{"openToOthers", 0, 0777, false}, Case{"link", 0, 0700, true}}) {
        SCOPED_TRACE(c.name);
        const QString cache = MakeTempDir(QString::fromLatin1(c.name));
        const QString folder = cache + u"velvane";
        if (c.link) {
            const QString real = MakeTempDir(u"realFolder"_qs);
            ::chmod(Native(real).constData(), 0700);
            ASSERT_EQ(::symlink(Native(real).constData(), Native(folder).constData()), 0);
        } else {
            ASSERT_EQ(::mkdir(Native(folder).constData(), c.mode), 0);
            ::chmod(Native(folder).constData(), c.mode);
            ASSERT_EQ(::chown(Native(folder).constData(), c.owner, c.owner), 0);
        }
        ScopedEnv cacheHome("XDG_CACHE_HOME", Native(cache));
        ScopedEnv xdg("XDG_RUNTIME_DIR", QByteArray());
        ScopedResponder responder;
        SingleInstance instance(u"/settings/b/"_qs);
        EXPECT_EQ(instance.acquire(true, u"/t"_qs), SingleInstance::Outcome::Refused);
        ASSERT_EQ(responder.texts().size(), 1);
        EXPECT_TRUE(responder.texts()[0].startsWith(folder));
    }
}

// Connects to `path` as `uid` in a child process and sends a task hand-over.
int HandOverAs(uid_t uid, const QString& path)
{
    return RunInChild(
        [uid, native = Native(path)] {
            if (uid != ::getuid() && (::setgid(uid) != 0 || ::setuid(uid) != 0)) return 10;
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, native.constData(), sizeof address.sun_path - 1);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                return 11;
            const char message[] = "1\n/t\n";
            if (::write(fd, message, sizeof message - 1) != sizeof message - 1) return 12;
            ::sleep(1); // let the server look at it while the connection is open
            return 0;
        },
        10);
}

TEST(SingleInstancePeer, HandOverFromAnotherUserIsIgnored)
{
    if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    // Directly below /tmp: the test's own folders are closed to the other user.
    QTemporaryDir top(QDir::tempPath() + u"/velv-peer-XXXXXX"_qs);
    ASSERT_TRUE(top.isValid());
    const QString runtime = top.path();
    ::chmod(Native(runtime).constData(), 0700);
    ScopedEnv xdg("XDG_RUNTIME_DIR", Native(runtime));
    SingleInstance first(u"/settings/c/"_qs);
    ASSERT_EQ(first.acquire(false, {}), SingleInstance::Outcome::Primary);
    QSignalSpy spy(&first, &SingleInstance::handOverReceived);
    // The folder keeps strangers out; opened up here to show that the server does too.
    const QString socket = SingleInstance::socketPath(u"/settings/c/"_qs);
    ::chmod(Native(runtime).constData(), 0711);
    ::chmod(Native(socket).constData(), 0777);

    EXPECT_EQ(HandOverAs(kNobody, socket), 0);
    QTest::qWait(300);
    EXPECT_EQ(spy.count(), 0);
    // The same hand-over from the same user arrives: the user id is what was refused.
    EXPECT_EQ(HandOverAs(::getuid(), socket), 0);
    EXPECT_TRUE(spy.count() == 1 || spy.wait(5000));
    EXPECT_EQ(spy.count(), 1);
}

TEST(SingleInstanceLock, LockHeldElsewhereOrUnansweredIsReported)
{
    const QString settings = u"/settings/d/"_qs;
    const QString lockPath =
        SingleInstance::privateFolder() + SingleInstance::serverName(settings) + u".lock";
    struct Case
    {
        const char* name;
        QByteArray content;
        SingleInstance::Outcome outcome;
        QString told;
    };
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                            QCoreApplication::applicationName().toUtf8() + '\n' +
                            QSysInfo::machineHostName().toUtf8() + '\n';
    for (const Case& c : {Case{"otherHost", "4242\nvelvane\nsomewhere-else\n",
                               SingleInstance::Outcome::Refused, u"somewhere-else"_qs},
                          // A live process holds it but takes no hand-over (a hung instance).
                          Case{"noAnswer", self, SingleInstance::Outcome::OtherRunningSilent,
                               QString::number(QCoreApplication::applicationPid())}}) {
        SCOPED_TRACE(c.name);
        WriteFile(lockPath, c.content);
        ScopedResponder responder;
        SingleInstance instance(settings);
        EXPECT_EQ(instance.acquire(true, u"/t"_qs), c.outcome);
        ASSERT_EQ(responder.texts().size(), 1);
        EXPECT_TRUE(responder.texts()[0].contains(c.told)) << responder.texts()[0].toStdString();
    }
    QFile::remove(lockPath);
}

// A lock left by an instance that was killed is taken over, not obeyed.
TEST(SingleInstanceLock, LockOfADeadInstanceIsTakenOver)
{
    const QString settings = u"/settings/e/"_qs;
    const QString lockPath =
        SingleInstance::privateFolder() + SingleInstance::serverName(settings) + u".lock";
    const pid_t dead = ::fork(); // a process of ours that has ended
    if (dead == 0) ::_exit(0);
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    WriteFile(lockPath, QByteArray::number(dead) + '\n' +
                            QCoreApplication::applicationName().toUtf8() + '\n' +
                            QSysInfo::machineHostName().toUtf8() + '\n');
    SingleInstance instance(settings);
    EXPECT_EQ(instance.acquire(true, u"/t"_qs), SingleInstance::Outcome::Primary);
}

} // namespace
