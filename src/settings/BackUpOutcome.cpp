#include "settings/BackUpOutcome.h"

#include "platform/DateTimeNumber.h"
#include "settings/KeyedSections.h"

#include <algorithm>

namespace velv {

namespace {

// A few lines for each backup: a file far larger than thousands of backups need is not read
// at all.
constexpr qint64 kOutcomeFileBytes = qint64(4) << 20;
// A first error line names a file (a path of at most PATH_MAX bytes) and says what failed.
constexpr qsizetype kLongestLine = 8192;
// A backup is announced at most once a day for each of a few outcomes.
constexpr qsizetype kMostNotices = 16;

std::optional<TBackUpOutcome> ReadEntry(const IniFile& ini, const QString& s)
{
    TBackUpOutcome o;
    o.Outcome = OutcomeOfKeyword(ini.readString(s, QStringLiteral("Outcome"), {}));
    o.Time = TimeFromValue(ini.readString(s, QStringLiteral("Time"), {}).left(kLongestLine));
    o.Errors = ini.readInteger(s, QStringLiteral("Errors"), 0);
    o.FirstError = ini.readString(s, QStringLiteral("FirstError"), {}).left(kLongestLine);
    o.LastSuccess =
        TimeFromValue(ini.readString(s, QStringLiteral("LastSuccess"), {}).left(kLongestLine));
    o.Scheduled = ini.readBool(s, QStringLiteral("Scheduled"), false);
    o.OverdueDays = ini.readInteger(s, QStringLiteral("OverdueDays"), -1);
    // Only the day's few notices matter; what is beyond them is no list of ours.
    for (const QString& notice : ini.readString(s, QStringLiteral("Notified"), {})
                                     .left(kLongestLine)
                                     .split(u';', Qt::SkipEmptyParts)) {
        if (o.Notified.size() == kMostNotices) break;
        o.Notified.append(notice);
    }
    return o;
}

void WriteEntry(IniFile& ini, const QString& s, const TBackUpOutcome& o)
{
    ini.writeString(s, QStringLiteral("Outcome"), OutcomeKeyword(o.Outcome));
    ini.writeString(s, QStringLiteral("Time"), TimeValue(o.Time));
    ini.writeInteger(s, QStringLiteral("Errors"), o.Errors);
    ini.writeString(s, QStringLiteral("FirstError"), OneLineValue(o.FirstError));
    ini.writeString(s, QStringLiteral("LastSuccess"), TimeValue(o.LastSuccess));
    ini.writeBool(s, QStringLiteral("Scheduled"), o.Scheduled);
    ini.writeInteger(s, QStringLiteral("OverdueDays"), o.OverdueDays);
    ini.writeString(s, QStringLiteral("Notified"), o.Notified.join(u';'));
}

const SettingsFile& OutcomeFile()
{
    static const SettingsFile file(QStringLiteral("Velv_outcome.ini"), kOutcomeFileBytes);
    return file;
}

// The backups are keyed by name, which the program keeps unique.
const KeyedSections<TBackUpOutcome>& Outcomes()
{
    static const KeyedSections<TBackUpOutcome> outcomes(
        OutcomeFile(),
        {QStringLiteral("BackUp"), QStringLiteral("Name"), kLongestLine, ReadEntry, WriteEntry});
    return outcomes;
}

} // namespace

QString BackUpOutcomePath()
{
    return OutcomeFile().path();
}

TBackUpOutcome ReadBackUpOutcome(const QString& name)
{
    return Outcomes().find(name).value_or(TBackUpOutcome{});
}

bool RecordRunOutcome(const QString& name, RunOutcome outcome, int errors,
                      const QString& firstError, bool scheduled, const QDateTime& when)
{
    return Outcomes().update(name, [&](TBackUpOutcome& o) {
        o.Outcome = outcome;
        o.Time = when;
        o.Errors = errors;
        o.FirstError = OneLineValue(firstError).left(kLongestLine);
        if (outcome == RunOutcome::Succeeded) o.LastSuccess = when;
        o.Scheduled = o.Scheduled || scheduled;
    });
}

bool SetOverdueDays(const QString& name, int days)
{
    return Outcomes().update(name, [&](TBackUpOutcome& o) { o.OverdueDays = days; });
}

bool RenameBackUpOutcome(const QString& from, const QString& to)
{
    return Outcomes().rename(from, to);
}

bool HandOverOutcomeSections(const QStringList& sections,
                             const std::function<bool(const IniFile&)>& take)
{
    return OutcomeFile().update([&](IniFile& ini) {
        const bool any = std::any_of(sections.cbegin(), sections.cend(),
                                     [&](const QString& s) { return !ini.keys(s).isEmpty(); });
        if (!any || !take(ini)) return false;
        for (const QString& section : sections)
            ini.eraseSection(section);
        return true;
    });
}

int EffectiveOverdueDays(const TBackUpOutcome& o)
{
    if (o.OverdueDays >= 0) return o.OverdueDays;
    return o.Scheduled ? kDefaultOverdueDays : 0;
}

bool IsOverdue(const TBackUpOutcome& o, int lastBackUpDay, const QDateTime& now)
{
    const int days = EffectiveOverdueDays(o);
    if (days <= 0) return false;
    double last = o.LastSuccess.isValid() ? ToDateTimeNumber(o.LastSuccess) : -1;
    if (last < 0 && lastBackUpDay >= 0) last = lastBackUpDay;
    // A backup that never ran well is overdue once it has been tried that long.
    if (last < 0 && o.Time.isValid()) last = ToDateTimeNumber(o.Time);
    if (last < 0) return false;
    return ToDateTimeNumber(now) - last >= days;
}

bool ClaimDailyNotice(const QString& name, const QString& kind, const QDate& day)
{
    const QString stamp = day.toString(Qt::ISODate);
    const QString entry = stamp + u' ' + kind;
    bool claimed = false;
    const bool saved = Outcomes().update(name, [&](TBackUpOutcome& o) {
        if (o.Notified.contains(entry)) return;
        // Only today's notices matter: older ones are dropped so the line stays short.
        QStringList kept;
        for (const QString& n : std::as_const(o.Notified))
            if (n.startsWith(stamp)) kept << n;
        o.Notified = kept << entry;
        claimed = true;
    });
    return saved && claimed;
}

bool NoticeSent(const QString& name, const QString& kind, const QDate& day)
{
    return ReadBackUpOutcome(name).Notified.contains(day.toString(Qt::ISODate) + u' ' + kind);
}

RunOutcome DecideOutcome(bool unusable, int errors, bool copied, bool stopped)
{
    // A backup that could not use a folder it needed failed even when another copy kind of
    // it copied: part of what it was asked to keep safe is not. A stop is its own outcome,
    // never a success, however far the run came.
    if (unusable || (errors > 0 && !copied && !stopped)) return RunOutcome::Failed;
    if (stopped) return RunOutcome::Stopped;
    return errors > 0 ? RunOutcome::Errors : RunOutcome::Succeeded;
}

int ExitStatusOf(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::Failed:
        return 2;
    case RunOutcome::Errors:
    case RunOutcome::Stopped:
        return 1;
    case RunOutcome::Unknown:
    case RunOutcome::Succeeded:
        break;
    }
    return 0;
}

QString OutcomeKeyword(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::Succeeded:
        return QStringLiteral("succeeded");
    case RunOutcome::Errors:
        return QStringLiteral("errors");
    case RunOutcome::Failed:
        return QStringLiteral("failed");
    case RunOutcome::Stopped:
        return QStringLiteral("stopped");
    case RunOutcome::Unknown:
        break;
    }
    return {};
}

RunOutcome OutcomeOfKeyword(const QString& keyword)
{
    for (RunOutcome o :
         {RunOutcome::Succeeded, RunOutcome::Errors, RunOutcome::Failed, RunOutcome::Stopped})
        if (OutcomeKeyword(o) == keyword) return o;
    return RunOutcome::Unknown;
}

QString OutcomeText(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::Succeeded:
        return QStringLiteral("成功");
    case RunOutcome::Errors:
        return QStringLiteral("ｴﾗｰあり");
    case RunOutcome::Failed:
        return QStringLiteral("失敗");
    case RunOutcome::Stopped:
        return QStringLiteral("中止");
    case RunOutcome::Unknown:
        break;
    }
    return {};
}

} // namespace velv
