// A year and more of daily revision runs, thinned each day: 400 simulated days of a small
// target whose files change at different paces (the run's day is given to the job), with a
// folder kept by the user, one renamed and a file deleted half-way. Then a small drive that
// only its free-space floor keeps from running full.

#include "JobRun.h"
#include "RecordingHost.h"
#include "common/TestSupport.h"
#include "engine/Thinning.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QStorageInfo>
#include <gtest/gtest.h>
#include <iostream>
#include <limits>

using namespace Qt::StringLiterals;

namespace velv::test {
namespace {

QString NameOf(const QDate& day)
{
    return u"BackUp " + day.toString(u"yyyy_MM_dd");
}

QStringList RevisionNames(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    names.removeIf([](const QString& n) { return !n.startsWith(u"BackUp "); });
    return names;
}

qint64 TreeBytes(const QString& folder)
{
    qint64 bytes = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        bytes += QFileInfo(it.next()).size();
    return bytes;
}

TThinRule DefaultThinning()
{
    TThinRule rule;
    rule.Enabled = true;
    return rule;
}

TEST(ThinningTrial, FourHundredDaysLeaveWhatTheRuleKeepsAndEveryFilesNewestCopy)
{
    const QString target = MakeTempDir(u"target"_s);
    const QString revs = MakeTempDir(u"revs"_s);
    TDataRec rec = RevisionRecord(target, revs);
    rec.AutodelF = true;
    rec.Thinning = DefaultThinning();
    SetRecords({rec});

    const QDate start(2025, 11, 12);
    const QByteArray block(4096, 'x');
    qint64 copiedBytes = 0;
    QMap<QString, QByteArray> current; // relative path → content now in the target
    for (int n = 0; n < 400; ++n) {
        const QDate today = start.addDays(n);
        const QDateTime when(today, QTime(9, 0));
        const auto change = [&](const QString& relative) {
            const QByteArray content = block + relative.toUtf8() + QByteArray::number(n);
            WriteFile(target + relative, content, when);
            current[relative] = content;
        };
        change(u"a.dwg"_s);
        if (n % 3 == 0) change(u"sub/b.dwg"_s);
        if (n % 5 == 0 && n < 200) change(u"sub/c.dwg"_s);
        if (n < 10) change(u"old/d.dwg"_s);
        if (n == 200) {
            QFile::remove(target + u"sub/c.dwg");
            current.remove(u"sub/c.dwg"_s);
        }
        // What the copies of the day add: every file of each changed folder.
        copiedBytes += current.value(u"a.dwg"_s).size();
        if (n % 3 == 0 || (n % 5 == 0 && n < 200))
            for (const QString& f : {u"sub/b.dwg"_s, u"sub/c.dwg"_s})
                copiedBytes += current.value(f).size();
        if (n < 10) copiedBytes += current.value(u"old/d.dwg"_s).size();

        const JobOutcome out = RunJob({.today = today});
        ASSERT_EQ(out.errors, 0) << today.toString().toStdString() << out.dump().toStdString();

        if (n == 30) {
            ASSERT_TRUE(QDir().rename(revs + u"sub/" + NameOf(today),
                                      revs + u"sub/" + NameOf(today) + u" 提出版"));
        }
        if (n == 50) {
            ASSERT_EQ(MarkRevisionKept(revs, revs + NameOf(today) + u'/', true), 0);
        }
        if (n == 250) {
            // c.dwg went on day 200: its last copy, in the folder of day 198, stays 90 days
            // after the first folder without it (day 201).
            EXPECT_TRUE(QFileInfo::exists(revs + u"sub/" + NameOf(start.addDays(198)) + u"/c.dwg"));
        }
    }

    // The top folder changed every day: what is left is exactly what the rule keeps of 400
    // daily folders, and the one the user kept.
    QList<TRevisionInfo> all;
    for (int n = 0; n < 400; ++n)
        all.append(
            {NameOf(start.addDays(n)), start.addDays(n), 0, false, false, n == 50, {u"a.dwg"_s}});
    const QList<TThinVerdict> verdicts = ThinRevisions(all, DefaultThinning());
    QStringList expected;
    QMap<QString, int> perRule;
    for (qsizetype k = 0; k < all.size(); ++k) {
        if (!verdicts[k].keep) continue;
        expected << all[k].name;
        ++perRule[verdicts[k].rule.section(u':', 0, 0)];
    }
    EXPECT_EQ(RevisionNames(revs), expected);
    const QMap<QString, int> counts{
        {u"保護"_s, 1}, {u"期間内"_s, 2}, {u"日"_s, 5}, {u"週"_s, 2}, {u"月"_s, 13}};
    EXPECT_EQ(perRule, counts);

    // Every file's newest copy is there, as it is in the target; so is the renamed folder.
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        const QString folder =
            revs + it.key().section(u'/', 0, -2, QString::SectionIncludeTrailingSep);
        const QStringList names = RevisionNames(folder);
        QString newest;
        for (const QString& name : names)
            if (name.indexOf(u' ', 7) < 0 &&
                QFileInfo::exists(folder + name + u'/' + it.key().section(u'/', -1)))
                newest = name;
        ASSERT_FALSE(newest.isEmpty()) << it.key().toStdString();
        EXPECT_EQ(ReadFile(folder + newest + u'/' + it.key().section(u'/', -1)), it.value())
            << it.key().toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(revs + u"sub/" + NameOf(start.addDays(30)) + u" 提出版/b.dwg"));

    const qint64 kept = TreeBytes(revs);
    std::cout << "[ figures ] top folder kept per rule:";
    for (auto it = perRule.cbegin(); it != perRule.cend(); ++it)
        std::cout << ' ' << it.key().toStdString() << '=' << it.value();
    std::cout << "\n[ figures ] revision folders: top " << RevisionNames(revs).size() << ", sub "
              << RevisionNames(revs + u"sub/"_s).size() << ", old "
              << RevisionNames(revs + u"old/"_s).size() << "; bytes kept " << kept << " of "
              << copiedBytes << " copied\n";
}

// Only the floor thins here (the rule keeps everything): a 2 MiB drive with a floor of a
// quarter of it, a 40 KiB file changing every day for 120 days.
TEST(ThinningTrial, TheFloorFreesRoomBeforeEachCopyAndTheDriveNeverRunsFull)
{
    const QString target = MakeTempDir(u"target"_s);
    const QString revs = MakeTempDir(u"small"_s);
    ScopedTmpfs drive(revs, "size=2m");
    if (!drive.mounted()) GTEST_SKIP() << drive.error();
    TDataRec rec = RevisionRecord(target, revs);
    rec.AutodelF = true;
    rec.Thinning = DefaultThinning();
    rec.Thinning.KeepAllDays = kForEver;
    rec.Thinning.FloorPercent = 25;
    SetRecords({rec});

    const QDate start(2026, 1, 1);
    int thinned = 0, runsThinning = 0;
    qint64 leastFree = std::numeric_limits<qint64>::max();
    for (int n = 0; n < 120; ++n) {
        const QDate today = start.addDays(n);
        WriteFile(target + u"a.dwg", QByteArray(40 * 1024, char('a' + n % 26)),
                  QDateTime(today, QTime(9, 0)));
        const JobOutcome out = RunJob({.today = today});
        ASSERT_EQ(out.errors, 0) << today.toString().toStdString() << out.dump().toStdString();
        const int here = out.countContaining(u"[間引き]"_s);
        if (here > 0) {
            ++runsThinning;
            thinned += here;
            qsizetype lastThin = -1;
            for (qsizetype k = 0; k < out.lines.size(); ++k)
                if (out.lines[k].contains(u"[間引き]")) lastThin = k;
            EXPECT_LT(lastThin, out.lines.indexOf(u"   [ﾘﾋﾞｼﾞｮﾝｺﾋﾟｰ] a.dwg <OK>"_s));
        }
        ASSERT_TRUE(QFileInfo::exists(revs + NameOf(today) + u"/a.dwg"));
        leastFree = std::min(leastFree, QStorageInfo(revs).bytesAvailable());
    }
    // One a month stays: January's to March's newest, and April's days since the floor.
    for (const QDate& last : {QDate(2026, 1, 31), QDate(2026, 2, 28), QDate(2026, 3, 31)})
        EXPECT_TRUE(QFileInfo::exists(revs + NameOf(last))) << last.toString().toStdString();
    EXPECT_GT(runsThinning, 0);
    const QStorageInfo room(revs);
    EXPECT_GE(leastFree + 40 * 1024 + 8192, room.bytesTotal() / 4);
    std::cout << "[ figures ] floor: " << thinned << " folders thinned in " << runsThinning
              << " runs; " << RevisionNames(revs).size() << " folders left; least free "
              << leastFree << " of " << room.bytesTotal() << " bytes (floor "
              << room.bytesTotal() / 4 << ")\n";
}

} // namespace
} // namespace velv::test
