// A two-way sync killed at random points: no folder may hold a half-written file under a
// real name, and the next run must not carry anything but whole files across.

#include "JobRun.h"
#include "TreeTools.h"
#include "common/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>

namespace velv::test {
namespace {

constexpr char kChildVariable[] = "VELV_SYNC_KILL_CHILD";
constexpr int kFiles = 16;

struct Version
{
    QByteArray content;
    int64_t mtimeNs = 0;
};

QString FileName(int k)
{
    return QStringLiteral("part%1.dat").arg(k);
}

// Folder 1 holds the newer version of the even files, folder 2 of the odd ones.
QList<std::array<Version, 2>> MakeFolders(const QString& p1, const QString& p2)
{
    QDir(p1).removeRecursively();
    QDir(p2).removeRecursively();
    QList<std::array<Version, 2>> versions;
    for (int k = 0; k < kFiles; ++k) {
        std::array<Version, 2> v;
        for (int side = 0; side < 2; ++side) {
            const QString path = (side == 0 ? p1 : p2) + FileName(k);
            WriteFile(path, QByteArray(1024 * 1024 + k, char('a' + side)) + QByteArray::number(k));
            SetMtime(path, (k % 2 == side) ? 100 : 5000, 123456789);
            v[side] = {ReadFile(path), MtimeNs(path)};
        }
        versions.append(v);
    }
    return versions;
}

// Every file under a real name is one of the two whole versions, content and time.
void ExpectOnlyWholeVersions(const QString& folder, const QList<std::array<Version, 2>>& versions)
{
    for (int k = 0; k < kFiles; ++k) {
        const QString path = folder + FileName(k);
        const Version now{ReadFile(path), MtimeNs(path)};
        const bool whole =
            (now.content == versions[k][0].content && now.mtimeNs == versions[k][0].mtimeNs) ||
            (now.content == versions[k][1].content && now.mtimeNs == versions[k][1].mtimeNs);
        EXPECT_TRUE(whole) << path.toStdString() << " holds " << now.content.size() << " bytes";
    }
}

void ExpectNewerEverywhere(const QString& p1, const QString& p2,
                           const QList<std::array<Version, 2>>& versions)
{
    for (int k = 0; k < kFiles; ++k) {
        const Version& newer = versions[k][k % 2];
        for (const QString& folder : {p1, p2}) {
            const QString path = folder + FileName(k);
            EXPECT_EQ(ReadFile(path), newer.content) << path.toStdString();
            EXPECT_EQ(MtimeNs(path), newer.mtimeNs);
        }
    }
}

// Runs only as the child of the test below: one whole sync job, killed from outside.
TEST(SyncKill, ChildJob)
{
    const QStringList paths = qEnvironmentVariable(kChildVariable).split(u'\n');
    if (paths.size() != 2) GTEST_SKIP() << "started by SyncKill.InterruptedRunsLeaveOnlyWholeFiles";
    SetRecords({SyncRecord(paths[0], paths[1])});
    RunJob({.state = TbackUpState::stBackUP});
}

// How many of the files in both folders no longer have the time they started with.
int ChangedFiles(const QString& p1, const QString& p2, const QList<std::array<Version, 2>>& start)
{
    int changed = 0;
    for (int k = 0; k < kFiles; ++k) {
        changed += MtimeNs(p1 + FileName(k)) != start[k][0].mtimeNs ? 1 : 0;
        changed += MtimeNs(p2 + FileName(k)) != start[k][1].mtimeNs ? 1 : 0;
    }
    return changed;
}

// Runs the child job; with `killAfter` >= 0 kills it as soon as that many files have
// changed, which lands the kill inside the copy of the next one.
void RunChild(const QString& p1, const QString& p2, const QList<std::array<Version, 2>>& start,
              int killAfter)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), p1 + u'\n' + p2);
    child.setProcessEnvironment(env);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--gtest_filter=SyncKill.ChildJob")});
    child.start();
    ASSERT_TRUE(child.waitForStarted());
    while (killAfter >= 0 && !child.waitForFinished(0)) {
        if (ChangedFiles(p1, p2, start) >= killAfter) {
            child.kill();
            break;
        }
        QThread::usleep(50);
    }
    child.waitForFinished(60000);
}

TEST(SyncKill, InterruptedRunsLeaveOnlyWholeFiles)
{
    if (!qEnvironmentVariableIsEmpty(kChildVariable)) GTEST_SKIP();
    const QString p1 = MakeTempDir(QStringLiteral("p1")), p2 = MakeTempDir(QStringLiteral("p2"));

    auto versions = MakeFolders(p1, p2);
    RunChild(p1, p2, versions, -1);
    ExpectNewerEverywhere(p1, p2, versions);

    QRandomGenerator rng(20261212);
    int interrupted = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        versions = MakeFolders(p1, p2);
        RunChild(p1, p2, versions, rng.bounded(kFiles));
        ExpectOnlyWholeVersions(p1, versions);
        ExpectOnlyWholeVersions(p2, versions);
        const int changed = ChangedFiles(p1, p2, versions);
        interrupted += changed > 0 && changed < kFiles ? 1 : 0;

        // Whatever the kill left behind, a complete run ends with the newer file on both sides.
        SetRecords({SyncRecord(p1, p2)});
        const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});
        EXPECT_EQ(out.errors, 0) << out.dump().toStdString();
        ExpectNewerEverywhere(p1, p2, versions);
    }
    EXPECT_GT(interrupted, 0) << "no kill landed inside the copy";
}

} // namespace
} // namespace velv::test
