// Every job kind onto a folder that fills up part-way, and onto one that becomes read-only
// in the middle of the run (a tmpfs each, so root only): the old version of every file
// stays until its new one is whole, the error is counted and logged, the job ends, and the
// next run with room completes.

#include "TrialKinds.h"
#include "common/TestSupport.h"
#include "platform/StandardFolders.h"
#include "settings/StartUp.h"

#include <QDirIterator>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mount.h>

using namespace Qt::StringLiterals;

namespace velv::test {
namespace {

bool Remount(const QString& folder, unsigned long flags, const QByteArray& options = {})
{
    return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_REMOUNT | flags,
                   options.isEmpty() ? nullptr : options.constData()) == 0;
}

int FileSteps(const ChildResult& run)
{
    int n = 0;
    for (const QString& line : run.lines)
        n += line.startsWith(u"N\t   [") ? 1 : 0;
    return n;
}

// The newest job log holds an error line.
bool LoggedError()
{
    return QString::fromUtf8(ReadFile(SettingsDir + u"log/VelvLog1.txt")).contains(u"Error");
}

enum class Fault { Full, Denied };

struct FaultCase
{
    QString kind;
    Fault fault;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.kind.toStdString() << (c.fault == Fault::Full ? " full" : " denied");
}

class FaultTrial : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(FaultTrial, NothingIsLostAndTheNextRunWithRoomCompletes)
{
    const FaultCase& c = GetParam();
    if (c.fault == Fault::Full && c.kind == u"Maintenance")
        GTEST_SKIP() << "maintenance only deletes: a full disk does not touch it";
    ASSERT_TRUE(ResolveFolders());
    std::unique_ptr<Kind> kind = MakeKind(c.kind, MakeTempDir(QStringLiteral("trial")));
    ScopedTmpfs fs(kind->WrittenFolder(), "size=256m");
    if (!fs.mounted()) GTEST_SKIP() << fs.error();
    const QString folder = kind->WrittenFolder();

    // A complete run tells how much room the job needs and how many file steps it takes.
    kind->Prepare(1);
    const qint64 usedBefore = UsedBytes(folder);
    const ChildResult reference = RunChild(kind->Args());
    ASSERT_TRUE(reference.ended && reference.errors == 0)
        << reference.lines.join(u'\n').toStdString();
    const qint64 needed = UsedBytes(folder) - usedBefore;
    const int steps = FileSteps(reference);

    kind->Prepare(1);
    KillPolicy duringRun;
    int pauseAt = 0;
    if (c.fault == Fault::Full) {
        // Room for half of what the job writes, and a margin smaller than one large file,
        // which a job that replaces files (and so needs little more room) still runs into.
        const qint64 room =
            (usedBefore + std::max<qint64>(needed, 0) / 2 + 512 * 1024 + 4095) / 4096 * 4096;
        ASSERT_TRUE(Remount(folder, 0, "size=" + QByteArray::number(room))) << std::strerror(errno);
    } else {
        // Made read-only half-way, while the job waits before a file step.
        pauseAt = std::max(steps / 2, 1);
        duringRun = [=](const QString& line) {
            if (line == u"P" && !Remount(folder, MS_RDONLY))
                ADD_FAILURE() << "cannot remount read-only: " << std::strerror(errno);
            return false;
        };
    }
    const ChildResult faulty = RunChild(kind->Args(), duringRun, pauseAt);
    Faults faults;
    const QString where = c.kind + (c.fault == Fault::Full ? u" full"_s : u" denied"_s);
    if (!faulty.ended) faults.add(where, u"the job did not end: "_s + faulty.lines.join(u'\n'));
    if (faulty.errors < 1) faults.add(where, u"no error counted"_s);
    if (!LoggedError()) faults.add(where, u"no error in the job log"_s);
    kind->CheckAfterKill(faults, where);
    const qsizetype lost = faults.count();

    ASSERT_TRUE(Remount(folder, 0, "size=256m"));
    const ChildResult next = RunChild(kind->Args());
    if (!next.ended || next.errors != 0)
        faults.add(where, u"next run did not complete: "_s + next.lines.join(u'\n'));
    kind->CheckComplete(faults, where + u" next run");

    std::printf("[trial] %-18s %-6s errors reported %d  faults %d\n", qPrintable(c.kind),
                c.fault == Fault::Full ? "full" : "denied", faulty.errors, int(lost));
    std::fflush(stdout);
    EXPECT_EQ(faults.count(), 0) << faults.text().toStdString();
}

QList<FaultCase> AllCases()
{
    QList<FaultCase> cases;
    for (const QString& kind : KindNames())
        for (Fault fault : {Fault::Full, Fault::Denied})
            cases.append({kind, fault});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, FaultTrial, ::testing::ValuesIn(AllCases()), [](const auto& info) {
    return info.param.kind.toStdString() + (info.param.fault == Fault::Full ? "Full" : "Denied");
});

} // namespace
} // namespace velv::test
