// Every job kind killed with SIGKILL at seeded random moments. After each kill: no file
// under a real name holds partial content, the source is untouched, the settings and state
// files are whole, and the next run completes and leaves the copy equal to the source.
//
// VELV_TRIAL_KILLS sets the kills per job kind (default 2); the figures go to stdout.

#include "TrialKinds.h"
#include "common/TestSupport.h"
#include "platform/StandardFolders.h"
#include "settings/StartUp.h"

#include <QRandomGenerator>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace velv::test {
namespace {

int KillsPerKind()
{
    return TrialSetting("VELV_TRIAL_KILLS", 2);
}

struct Figures
{
    int kills = 0, midStep = 0, tempsAfterKill = 0, tempsAfterNext = 0, faults = 0;
};

// Where the round kills: after a random line, at a random file step, or inside the copy
// of a large file; always a little after the line, so the step is under way.
KillPolicy PolicyFor(int round, QRandomGenerator& rng, const ChildResult& reference)
{
    const int lines = int(reference.lines.size());
    int steps = 0, large = 0;
    for (const QString& line : reference.lines) {
        steps += line.startsWith(u"N\t   [") ? 1 : 0;
        large += line.startsWith(u"N\t   [") && line.contains(u"big") ? 1 : 0;
    }
    const int mode = round % 3 == 2 && large == 0 ? 1 : round % 3;
    const int target = 1 + int(rng.bounded(std::max(mode == 0   ? lines
                                                    : mode == 1 ? steps
                                                                : large,
                                                    1)));
    const unsigned delayUs = rng.bounded(mode == 2 ? 4000u : 1500u);
    auto seen = std::make_shared<int>(0);
    return [=](const QString& line) {
        const bool counts =
            mode == 0 || (line.startsWith(u"N\t   [") && (mode == 1 || line.contains(u"big")));
        if (counts && ++*seen >= target) {
            QThread::usleep(delayUs);
            return true;
        }
        return false;
    };
}

class KillTrial : public ::testing::TestWithParam<QString>
{
};

TEST_P(KillTrial, KilledRunsLoseNothingAndTheNextRunCompletes)
{
    ASSERT_TRUE(ResolveFolders());
    const QString name = GetParam();
    std::unique_ptr<Kind> kind = MakeKind(name, MakeTempDir(QStringLiteral("trial")));
    Faults faults;
    Figures fig;

    // The uninterrupted run: the kind works, and its lines tell where kills can land.
    kind->Prepare(0);
    const ChildResult reference = RunChild(kind->Args());
    ASSERT_TRUE(reference.ended) << reference.lines.join(u'\n').toStdString()
                                 << reference.stderrText.toStdString();
    ASSERT_EQ(reference.errors, 0) << reference.lines.join(u'\n').toStdString();
    kind->CheckComplete(faults, QStringLiteral("reference run"));
    ASSERT_EQ(faults.count(), 0) << faults.text().toStdString();

    QRandomGenerator rng(20261213u + unsigned(qHash(name)));
    const int kills = KillsPerKind();
    for (int round = 0; fig.kills < kills && round < kills * 3; ++round) {
        const QString where = QStringLiteral("%1 round %2").arg(name).arg(round);
        kind->Prepare(round);
        const Snapshot settings = TakeSnapshot(SettingsDir);
        const ChildResult run = RunChild(kind->Args(), PolicyFor(round, rng, reference));
        if (run.killed) {
            ++fig.kills;
            fig.midStep += run.midOperation ? 1 : 0;
            fig.tempsAfterKill += CountTemps(kind->Destinations());
            kind->CheckAfterKill(faults, where);
            CheckSettings(settings, faults, where);
        }
        const ChildResult next = RunChild(kind->Args());
        if (!next.ended || next.errors != 0)
            faults.add(where, u"next run did not complete: "_s + next.lines.join(u'\n') +
                                  QString::fromUtf8(next.stderrText));
        if (!next.stderrText.isEmpty())
            faults.add(where, u"next run complained: "_s + QString::fromUtf8(next.stderrText));
        kind->CheckComplete(faults, where + u" next run");
        fig.tempsAfterNext += CountTemps(kind->Destinations());
        if (kind->Idempotent()) {
            const ChildResult again = RunChild(kind->Args());
            if (again.copied != 0)
                faults.add(where, QStringLiteral("a run after the complete one copied %1 files")
                                      .arg(again.copied));
        }
    }
    fig.faults = int(faults.count());
    std::printf("[trial] %-16s kills %3d  mid-step %3d  temps after kill %3d  temps after next "
                "run %3d  faults %d\n",
                qPrintable(name), fig.kills, fig.midStep, fig.tempsAfterKill, fig.tempsAfterNext,
                fig.faults);
    std::fflush(stdout);
    EXPECT_EQ(faults.count(), 0) << faults.text().toStdString();
    EXPECT_EQ(fig.kills, kills) << "the child ended before most kills could land";
}

INSTANTIATE_TEST_SUITE_P(Kinds, KillTrial, ::testing::ValuesIn(KindNames()),
                         [](const auto& info) { return info.param.toStdString(); });

} // namespace
} // namespace velv::test
