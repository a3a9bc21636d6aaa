// The thinning's decision over generated calendars: which revision folders of one folder
// stay, and the rule that keeps each, around the boundaries of days, ISO weeks, months and
// years, with failed, incomplete, kept and deleted-file folders.

#include "engine/Thinning.h"

#include <QMap>
#include <ctime>
#include <gtest/gtest.h>
#include <tuple>

using namespace Qt::StringLiterals;

namespace velv::test {
namespace {

QString NameOf(const QDate& day, int seq = 0)
{
    QString name = u"BackUp " + day.toString(u"yyyy_MM_dd");
    if (seq > 0) name += u'_' + QString::number(seq);
    return name;
}

// One good folder a day from `first` to `last`, each holding the same file.
QList<TRevisionInfo> Daily(const QDate& first, const QDate& last)
{
    QList<TRevisionInfo> folders;
    for (QDate d = first; d <= last; d = d.addDays(1))
        folders.append({NameOf(d), d, 0, false, false, false, {u"a.dwg"_s}});
    return folders;
}

TThinRule Rule(int all, int days, int weeks, int months, int years, int deleted = 90)
{
    TThinRule r;
    r.Enabled = true;
    r.KeepAllDays = all;
    r.Days = days;
    r.Weeks = weeks;
    r.Months = months;
    r.Years = years;
    r.DeletedDays = deleted;
    return r;
}

// name → the rule that keeps it, for the kept ones.
QMap<QString, QString> Kept(const QList<TRevisionInfo>& folders, const TThinRule& rule)
{
    const QList<TThinVerdict> verdicts = ThinRevisions(folders, rule);
    QMap<QString, QString> kept;
    for (qsizetype k = 0; k < folders.size(); ++k) {
        EXPECT_EQ(verdicts[k].keep, !verdicts[k].rule.isEmpty()) << folders[k].name.toStdString();
        if (verdicts[k].keep) kept.insert(folders[k].name, verdicts[k].rule);
    }
    return kept;
}

// How many the rules keep, by the rule's word before ":".
QMap<QString, int> CountByRule(const QMap<QString, QString>& kept)
{
    QMap<QString, int> counts;
    for (const QString& rule : kept)
        ++counts[rule.section(u':', 0, 0)];
    return counts;
}

TEST(Thinning, DefaultRuleOverFourHundredDailyFoldersKeepsAnExactCountPerRule)
{
    // Wednesday 2026-12-16, in 2026-W51; the first folder is of 2025-11-12.
    const QDate last(2026, 12, 16);
    const QMap<QString, QString> kept =
        Kept(Daily(last.addDays(-399), last), Rule(2, 7, 4, 24, kForEver));
    const QMap<QString, int> expected{{u"期間内"_s, 2}, {u"日"_s, 5}, {u"週"_s, 2}, {u"月"_s, 13}};
    EXPECT_EQ(CountByRule(kept), expected);
    EXPECT_EQ(kept.value(NameOf(QDate(2026, 12, 6))), u"週: 2026-W49"_s);
    EXPECT_EQ(kept.value(NameOf(QDate(2026, 11, 29))), u"週: 2026-W48"_s);
    // November's newest is not the newest of its week, which runs into December.
    EXPECT_EQ(kept.value(NameOf(QDate(2026, 11, 30))), u"月: 2026-11"_s);
    EXPECT_EQ(kept.value(NameOf(QDate(2025, 11, 30))), u"月: 2025-11"_s);
    EXPECT_FALSE(kept.contains(NameOf(QDate(2025, 11, 29))));
}

struct CalendarCase
{
    const char* what;
    QDate first, last;
    TThinRule rule;
    QMap<QString, QString> kept; // name → rule
};

TEST(Thinning, CalendarBoundaries)
{
    const CalendarCase cases[] = {
        {"an ISO week across New Year is one week of 2026, seven days long",
         QDate(2026, 12, 20),
         QDate(2027, 1, 3),
         Rule(0, 0, 2, 0, 0),
         {{NameOf(QDate(2027, 1, 3)), u"週: 2026-W53"_s},
          {NameOf(QDate(2026, 12, 27)), u"週: 2026-W52"_s}}},
        {"the week of a Monday is that Monday's alone",
         QDate(2026, 12, 1),
         QDate(2026, 12, 14),
         Rule(0, 0, 2, 0, 0),
         {{NameOf(QDate(2026, 12, 14)), u"週: 2026-W51"_s},
          {NameOf(QDate(2026, 12, 13)), u"週: 2026-W50"_s}}},
        {"December survives New Year as a month and as its year",
         QDate(2026, 10, 1),
         QDate(2027, 1, 3),
         Rule(0, 0, 0, 2, kForEver),
         {{NameOf(QDate(2027, 1, 3)), u"月: 2027-01"_s},
          {NameOf(QDate(2026, 12, 31)), u"月: 2026-12"_s}}},
        {"one a year for ever, two years back",
         QDate(2024, 6, 1),
         QDate(2026, 2, 1),
         Rule(0, 0, 0, 0, kForEver),
         {{NameOf(QDate(2026, 2, 1)), u"年: 2026"_s},
          {NameOf(QDate(2025, 12, 31)), u"年: 2025"_s},
          {NameOf(QDate(2024, 12, 31)), u"年: 2024"_s}}},
        {"a leap day is February's last and a day of its own",
         QDate(2028, 2, 20),
         QDate(2028, 3, 1),
         Rule(0, 3, 0, 2, 0),
         {{NameOf(QDate(2028, 3, 1)), u"日: 2028-03-01"_s},
          {NameOf(QDate(2028, 2, 29)), u"日: 2028-02-29"_s},
          {NameOf(QDate(2028, 2, 28)), u"日: 2028-02-28"_s}}},
        {"a leap day closes February by itself",
         QDate(2028, 2, 1),
         QDate(2028, 3, 5),
         Rule(0, 0, 0, 2, 0),
         {{NameOf(QDate(2028, 3, 5)), u"月: 2028-03"_s},
          {NameOf(QDate(2028, 2, 29)), u"月: 2028-02"_s}}},
        {"2020 has 53 weeks: its last week ends on 2021-01-03",
         QDate(2020, 12, 21),
         QDate(2021, 1, 10),
         Rule(0, 0, 3, 0, 0),
         {{NameOf(QDate(2021, 1, 10)), u"週: 2021-W01"_s},
          {NameOf(QDate(2021, 1, 3)), u"週: 2020-W53"_s},
          {NameOf(QDate(2020, 12, 27)), u"週: 2020-W52"_s}}},
        {"keep everything for two days, nothing else",
         QDate(2026, 3, 1),
         QDate(2026, 3, 10),
         Rule(2, 0, 0, 0, 0),
         {{NameOf(QDate(2026, 3, 10)), u"期間内: 2026-03-10"_s},
          {NameOf(QDate(2026, 3, 9)), u"期間内: 2026-03-09"_s}}},
        {"every rule at 0 keeps only the newest",
         QDate(2026, 3, 1),
         QDate(2026, 3, 10),
         Rule(0, 0, 0, 0, 0),
         {{NameOf(QDate(2026, 3, 10)), u"最新の版"_s}}},
    };
    for (const CalendarCase& c : cases)
        EXPECT_EQ(Kept(Daily(c.first, c.last), c.rule), c.kept) << c.what;
}

TEST(Thinning, TheFoldersOfOneDayAreThatDaysAndTheNewestGoodOneStands)
{
    const QDate d(2026, 5, 4), next(2026, 5, 5);
    QList<TRevisionInfo> folders{
        {NameOf(d), d, 0, false, false, false, {u"a.dwg"_s}},
        {NameOf(d, 1), d, 1, false, false, false, {u"a.dwg"_s}},
        {NameOf(d, 2), d, 2, false, false, false, {u"a.dwg"_s}},
        {NameOf(next), next, 0, false, false, false, {u"a.dwg"_s}},
    };
    EXPECT_EQ(Kept(folders, Rule(0, 2, 0, 0, 0)),
              (QMap<QString, QString>{{NameOf(d, 2), u"日: 2026-05-04"_s},
                                      {NameOf(next), u"日: 2026-05-05"_s}}));
    // "_10" sorts after "_9" by its number, not its text.
    folders[1] = {NameOf(d, 10), d, 10, false, false, false, {u"a.dwg"_s}};
    EXPECT_TRUE(Kept(folders, Rule(0, 2, 0, 0, 0)).contains(NameOf(d, 10)));

    // A failed newest of the day: the good one before it is the day's, and the failed one,
    // which may hold files the good one lacks, does not push it out.
    folders[1] = {NameOf(d, 1), d, 1, false, false, false, {u"a.dwg"_s}};
    folders[2].errors = true;
    const QMap<QString, QString> kept = Kept(folders, Rule(0, 2, 0, 0, 0));
    EXPECT_EQ(kept.value(NameOf(d, 1)), u"日: 2026-05-04"_s);
    EXPECT_FALSE(kept.contains(NameOf(d, 2)));
    EXPECT_FALSE(kept.contains(NameOf(d)));
}

TEST(Thinning, NeverTheLastGoodCopy)
{
    const QDate d1(2026, 1, 5);
    QList<TRevisionInfo> folders = Daily(d1, d1.addDays(9)); // Monday to Wednesday
    const TThinRule weekOnly = Rule(0, 0, 2, 0, 0);

    // A week whose newest failed keeps its newest good one instead, and the folder before
    // any failed or cut-off one stays too.
    folders[6].errors = true;     // Sunday 01-11, the newest of 2026-W02
    folders[3].incomplete = true; // Thursday 01-08
    QMap<QString, QString> kept = Kept(folders, weekOnly);
    EXPECT_EQ(kept.value(folders[5].name), u"週: 2026-W02"_s);
    EXPECT_EQ(kept.value(folders[2].name), u"次の版が不完全"_s);
    EXPECT_FALSE(kept.contains(folders[6].name));
    EXPECT_FALSE(kept.contains(folders[3].name));
    EXPECT_EQ(kept.value(folders[9].name), u"週: 2026-W03"_s);
    EXPECT_EQ(kept.size(), 3);

    // A week of failed folders only keeps its newest: a failed copy beats none.
    for (int k = 0; k < 7; ++k)
        folders[k].errors = true;
    folders[3].incomplete = false;
    kept = Kept(folders, weekOnly);
    EXPECT_EQ(kept.value(folders[6].name), u"週: 2026-W02"_s);

    // Kept ones stay whatever the rule, and a file's newest copy when the folders after it
    // were cut off before it came.
    folders = Daily(d1, d1.addDays(9));
    folders[1].kept = true;
    folders[4].files << u"b.dwg"_s;
    for (int k = 5; k < 10; ++k)
        folders[k].incomplete = true;
    kept = Kept(folders, Rule(0, 0, 0, 0, 0));
    EXPECT_EQ(kept.value(folders[1].name), u"保護"_s);
    EXPECT_EQ(kept.value(folders[4].name), u"次の版が不完全"_s);
    folders[5].incomplete = false; // b.dwg's newest copy is in folders[4] all the same
    folders[5].errors = false;
    folders[6].incomplete = false;
    kept = Kept(folders, Rule(0, 0, 0, 0, 0));
    EXPECT_EQ(kept.value(folders[4].name), u"削除されたﾌｧｲﾙ: b.dwg"_s);
}

TEST(Thinning, ADeletedFilesLastCopyStaysItsOwnPeriodAfterTheDeletion)
{
    // b.dwg is in the folders up to 03-01 and missing from 03-02 on: deleted then.
    const QDate first(2026, 2, 20);
    for (const auto& [lastDay, deletedDays, stays] :
         {std::tuple{QDate(2026, 3, 10), 90, true}, std::tuple{QDate(2026, 5, 30), 90, true},
          std::tuple{QDate(2026, 5, 31), 90, false}, std::tuple{QDate(2026, 3, 10), 9, true},
          std::tuple{QDate(2026, 3, 10), 8, false}, std::tuple{QDate(2026, 3, 10), 0, false},
          std::tuple{QDate(2030, 1, 1), kForEver, true}}) {
        QList<TRevisionInfo> folders = Daily(first, lastDay);
        for (TRevisionInfo& f : folders)
            if (f.day <= QDate(2026, 3, 1)) f.files << u"b.dwg"_s;
        const QMap<QString, QString> kept = Kept(folders, Rule(0, 0, 0, 0, 0, deletedDays));
        EXPECT_EQ(kept.contains(NameOf(QDate(2026, 3, 1))), stays)
            << lastDay.toString().toStdString() << " " << deletedDays;
        EXPECT_EQ(kept.size(), stays ? 2 : 1);
    }
}

// The days are those of the folders' names: the zone the program runs in, and a change of
// its clocks, move no folder into another day, week or month.
TEST(Thinning, AZoneWithDaylightSavingMovesNothing)
{
    const QByteArray saved = qgetenv("TZ");
    const QList<TRevisionInfo> folders = Daily(QDate(2026, 3, 1), QDate(2026, 11, 30));
    QList<QMap<QString, QString>> results;
    for (const char* zone : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "NST3:30NDT,M3.2.0,M11.1.0"}) {
        qputenv("TZ", zone);
        tzset();
        results.append(Kept(folders, Rule(2, 7, 4, 24, kForEver)));
    }
    qputenv("TZ", saved);
    tzset();
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
    // The Sunday the clocks went forward (2026-03-29) is the newest of its week like any.
    const QMap<QString, QString> march =
        Kept(Daily(QDate(2026, 3, 20), QDate(2026, 4, 1)), Rule(0, 0, 2, 0, 0));
    EXPECT_EQ(march.value(NameOf(QDate(2026, 3, 29))), u"週: 2026-W13"_s);
}

TEST(Thinning, RevisionNameDays)
{
    struct Case
    {
        QString name;
        bool ok;
        QDate day;
        int seq;
    };
    const Case cases[] = {
        {u"BackUp 2026_12_01"_s, true, QDate(2026, 12, 1), 0},
        {u"BackUp 2026_12_01_2"_s, true, QDate(2026, 12, 1), 2},
        {u"BackUp 2028_02_29_13"_s, true, QDate(2028, 2, 29), 13},
        {u"BackUp 2027_02_29"_s, false, {}, 0},
        {u"BackUp 2026_12_01_"_s, false, {}, 0},
        {u"BackUp 2026_12_01_0"_s, false, {}, 0},
        {u"BackUp 2026_12_01_99999999999"_s, false, {}, 0},
        {u"BackUp 2026_1_1"_s, false, {}, 0},
        {u"BackUp 2026_12_01 提出版"_s, false, {}, 0},
    };
    for (const Case& c : cases) {
        QDate day;
        int seq = -1;
        EXPECT_EQ(RevisionNameDay(c.name, day, seq), c.ok) << c.name.toStdString();
        if (c.ok) {
            EXPECT_EQ(day, c.day);
            EXPECT_EQ(seq, c.seq);
        }
    }
}

} // namespace
} // namespace velv::test
