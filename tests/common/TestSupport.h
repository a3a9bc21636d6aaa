#pragma once
// Helpers shared by the tests: a message responder that records and answers, and small
// file helpers for real trees in temporary folders.

#include "platform/MessageBox.h"
#include "platform/Scheduler.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <ostream>
#include <string>

namespace velv::test {

// The temporary folder of this test process; HOME and the XDG folders point into it.
QString TestRoot();

// Installs itself as the message responder for its lifetime. Questions are answered
// from the queue, then with `fallback`; information boxes are answered with Ok.
class ScopedResponder
{
public:
    explicit ScopedResponder(QList<Answer> answers = {}, Answer fallback = Answer::No);
    ~ScopedResponder();
    ScopedResponder(const ScopedResponder&) = delete;
    ScopedResponder& operator=(const ScopedResponder&) = delete;

    const QList<MessageRequest>& requests() const { return mRequests; }
    QStringList texts() const;
    const QList<BeepKind>& beeps() const { return mBeeps; }

private:
    QList<Answer> mAnswers;
    Answer mFallback;
    QList<MessageRequest> mRequests;
    QList<BeepKind> mBeeps;
    MessageResponder mPrevious;
    Beeper mPreviousBeeper;
};

// Writes `content` to `path`, creating parent folders; sets the mtime when given.
void WriteFile(const QString& path, const QByteArray& content, const QDateTime& mtime = {});
QByteArray ReadFile(const QString& path);
// Equal bytes and an equal modification time, to the nanosecond the file system keeps.
void ExpectSameFile(const QString& copy, const QString& original);
// A fresh empty folder below TestRoot(), with a trailing "/".
QString MakeTempDir(const QString& name);

// Runs `body` in a forked child that is killed after `seconds` and, when `addressSpace` is
// not 0, may map at most that many bytes (ignored in a sanitizer build, which maps far more
// by itself). Answers the child's exit code, or -1 when it was killed or crashed, so a
// test of something that could hang or eat memory stays bounded.
int RunInChild(const std::function<int()>& body, int seconds, qint64 addressSpace = 0);

// Mounts a small tmpfs on `folder` for its lifetime, to produce a full or read-only file
// system for real. Needs root; a test checks mounted() and skips with error() otherwise.
class ScopedTmpfs
{
public:
    explicit ScopedTmpfs(const QString& folder, const QByteArray& options = "size=1m",
                         bool readOnly = false);
    ~ScopedTmpfs();
    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

    bool mounted() const { return mMounted; }
    std::string error() const { return mError; }

private:
    QByteArray mFolder;
    bool mMounted = false;
    std::string mError;
};

// A small FAT image mounted through fusefat on `folder` for its lifetime: a real
// destination that takes names differing only in case for one. Needs root and FUSE; a
// test checks mounted() and skips with error() otherwise.
class ScopedFatImage
{
public:
    explicit ScopedFatImage(const QString& folder);
    ~ScopedFatImage();
    ScopedFatImage(const ScopedFatImage&) = delete;
    ScopedFatImage& operator=(const ScopedFatImage&) = delete;

    bool mounted() const { return mMounted; }
    std::string error() const { return mError; }

private:
    QString mFolder;
    bool mMounted = false;
    std::string mError;
};

// A regular file whose reads end before its size, as a network source that dies during a
// copy: a sysfs attribute (4096 bytes by its size, a line of text when read). Empty when this
// machine offers none.
QString ReadLessFile();

// Puts a stand-in "xdg-open" first on PATH for its lifetime: it appends each argument it
// gets as one line to log() and ends with `exitCode` (xdg-open: 3 = no application found).
class ScopedFakeOpener
{
public:
    explicit ScopedFakeOpener(int exitCode = 0);
    ~ScopedFakeOpener();
    ScopedFakeOpener(const ScopedFakeOpener&) = delete;
    ScopedFakeOpener& operator=(const ScopedFakeOpener&) = delete;

    QString log() const { return mLog; }
    // The arguments received so far, one per call.
    QStringList opened() const;

private:
    QByteArray mOldPath;
    QString mLog;
};

// Stand-ins for systemctl and crontab, installed as the program's scheduler tools for their
// lifetime, so that no test touches the real session or the user's crontab. systemctl
// records its arguments and says a user session runs only after startSession().
class ScopedFakeScheduler
{
public:
    ScopedFakeScheduler();
    ~ScopedFakeScheduler();
    ScopedFakeScheduler(const ScopedFakeScheduler&) = delete;
    ScopedFakeScheduler& operator=(const ScopedFakeScheduler&) = delete;

    void startSession();
    // A cron daemon among the processes the fake lists (none until then).
    void startCron();
    QStringList calls() const;
    QString crontabPath() const { return mBin + QStringLiteral("crontab.txt"); }
    const SchedulerTools& tools() const { return mTools; }

private:
    QString mBin;
    SchedulerTools mTools, mOld;
};

} // namespace velv::test

// Readable QString values in assertion messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
