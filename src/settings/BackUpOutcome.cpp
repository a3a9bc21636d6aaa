#include "settings/BackUpOutcome.h"

#include "platform/DateTimeNumber.h"
#include "platform/IniFile.h"
#include "platform/StandardFolders.h"

#include <QMutex>
#include <cmath>
#include <mutex>

namespace velv {

namespace {

// The worker records outcomes while the main thread may read them or mark a notice.
// A std mutex, not Qt's: a ThreadSanitizer build sees its waits, never those inside Qt.
std::mutex gOutcomeMutex;

// A few lines for each backup and each kind of job: a file far larger than thousands of
// backups need is not read at all.
constexpr qint64 kOutcomeFileBytes = qint64(4) << 20;
// A first error line names a file (a path of at most PATH_MAX bytes) and says what failed.
constexpr qsizetype kLongestLine = 8192;
// A backup is announced at most once a day for each of a few outcomes.
constexpr qsizetype kMostNotices = 16;

const QString kRunSection = QStringLiteral("Run");
const QString kUnseenSection = QStringLiteral("Unseen");
const QString kJobsSection = QStringLiteral("Jobs");

// A key of the file ends at its first '=' and loses the spaces around it; a backup's name
// may hold either, so those are written as code points.
QString JobKeyText(const QString& jobKey)
{
    QString key;
    for (const QChar c : jobKey) {
        if (c.isSpace() || c == u'=' || c == u'%')
            key += u'%' + QString::number(c.unicode(), 16).rightJustified(4, u'0');
        else
            key += c;
    }
    return key;
}

QString SectionName(int n)
{
    return QStringLiteral("BackUp") + QString::number(n);
}

QString TimeText(const QDateTime& t)
{
    return t.isValid() ? FormatDateTimeNumber(ToDateTimeNumber(t)) : QString();
}

QDateTime TimeOf(const QString& text)
{
    double number = 0;
    return !text.isEmpty() && ParseDateTimeNumber(text, number) ? FromDateTimeNumber(number)
                                                                : QDateTime();
}

// A value is one line of the file.
QString OneLine(QString s)
{
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(u'\n', u' ').replace(u'\r', u' ');
    return s;
}

RunOutcome OutcomeOf(const QString& keyword)
{
    for (RunOutcome o :
         {RunOutcome::Succeeded, RunOutcome::Errors, RunOutcome::Failed, RunOutcome::Stopped})
        if (OutcomeKeyword(o) == keyword) return o;
    return RunOutcome::Unknown;
}

struct Entry
{
    QString name;
    TBackUpOutcome o;
};

bool IsEntrySection(const QString& name)
{
    const QString prefix = QStringLiteral("BackUp");
    if (!name.startsWith(prefix, Qt::CaseInsensitive) || name.size() == prefix.size()) return false;
    for (qsizetype k = prefix.size(); k < name.size(); ++k)
        if (!name[k].isDigit()) return false;
    return true;
}

QList<Entry> ReadEntries(const IniFile& ini)
{
    QList<Entry> entries;
    for (int n = 1;; ++n) {
        const QString s = SectionName(n);
        const QString name = ini.readString(s, QStringLiteral("Name"), {});
        if (name.isEmpty()) break;
        // No backup bears such a name: the entry is of no backup, and goes at the next save.
        if (name.size() > kLongestLine) continue;
        TBackUpOutcome o;
        o.Outcome = OutcomeOf(ini.readString(s, QStringLiteral("Outcome"), {}));
        o.Time = TimeOf(ini.readString(s, QStringLiteral("Time"), {}).left(kLongestLine));
        o.Errors = ini.readInteger(s, QStringLiteral("Errors"), 0);
        o.FirstError = ini.readString(s, QStringLiteral("FirstError"), {}).left(kLongestLine);
        o.LastSuccess =
            TimeOf(ini.readString(s, QStringLiteral("LastSuccess"), {}).left(kLongestLine));
        o.Scheduled = ini.readBool(s, QStringLiteral("Scheduled"), false);
        o.OverdueDays = ini.readInteger(s, QStringLiteral("OverdueDays"), -1);
        // Only the day's few notices matter; what is beyond them is no list of ours.
        for (const QString& notice : ini.readString(s, QStringLiteral("Notified"), {})
                                         .left(kLongestLine)
                                         .split(u';', Qt::SkipEmptyParts)) {
            if (o.Notified.size() == kMostNotices) break;
            o.Notified.append(notice);
        }
        entries.append({name, o});
    }
    return entries;
}

// Sections stay numbered without a gap, so a reader stops at the first missing one.
void WriteEntries(IniFile& ini, const QList<Entry>& entries)
{
    ini.eraseSections(IsEntrySection);
    for (int n = 0; n < entries.size(); ++n) {
        const QString s = SectionName(n + 1);
        const TBackUpOutcome& o = entries[n].o;
        ini.writeString(s, QStringLiteral("Name"), entries[n].name);
        ini.writeString(s, QStringLiteral("Outcome"), OutcomeKeyword(o.Outcome));
        ini.writeString(s, QStringLiteral("Time"), TimeText(o.Time));
        ini.writeInteger(s, QStringLiteral("Errors"), o.Errors);
        ini.writeString(s, QStringLiteral("FirstError"), OneLine(o.FirstError));
        ini.writeString(s, QStringLiteral("LastSuccess"), TimeText(o.LastSuccess));
        ini.writeBool(s, QStringLiteral("Scheduled"), o.Scheduled);
        ini.writeInteger(s, QStringLiteral("OverdueDays"), o.OverdueDays);
        ini.writeString(s, QStringLiteral("Notified"), o.Notified.join(u';'));
    }
}

qsizetype IndexOf(const QList<Entry>& entries, const QString& name)
{
    for (qsizetype k = 0; k < entries.size(); ++k)
        if (entries[k].name == name) return k;
    return -1;
}

// Applies `change` to the stored file and saves it. A name holding a line break cannot be
// a key of the file: nothing is kept for it.
template <class Change> bool UpdateFile(Change change)
{
    IniFile ini(BackUpOutcomePath(), kOutcomeFileBytes);
    if (ini.path().isEmpty()) return true;
    if (!ini.load()) return false;
    if (!change(ini)) return true;
    return ini.save();
}

// Answers whether the file holds the change (true when there was nothing to change);
// `changed` receives whether `change` changed anything.
template <class Change>
bool UpdateEntry(const QString& name, Change change, bool* changedOut = nullptr)
{
    if (name.isEmpty() || OneLine(name) != name || name.size() > kLongestLine) return false;
    QMutexLocker lock(&gOutcomeMutex);
    bool changed = true;
    const bool saved = UpdateFile([&](IniFile& ini) {
        QList<Entry> entries = ReadEntries(ini);
        qsizetype k = IndexOf(entries, name);
        if (k < 0) {
            entries.append({name, {}});
            k = entries.size() - 1;
        }
        changed = change(entries[k].o);
        if (changed) WriteEntries(ini, entries);
        return changed;
    });
    if (changedOut) *changedOut = changed;
    return saved;
}

} // namespace

QString BackUpOutcomePath()
{
    return SettingsDir.isEmpty() ? QString() : SettingsDir + u"Velv_outcome.ini";
}

TBackUpOutcome ReadBackUpOutcome(const QString& name)
{
    QMutexLocker lock(&gOutcomeMutex);
    IniFile ini(BackUpOutcomePath(), kOutcomeFileBytes);
    if (ini.path().isEmpty() || !ini.load()) return {};
    const QList<Entry> entries = ReadEntries(ini);
    const qsizetype k = IndexOf(entries, name);
    return k < 0 ? TBackUpOutcome{} : entries[k].o;
}

bool RecordRunOutcome(const QString& name, RunOutcome outcome, int errors,
                      const QString& firstError, bool scheduled, const QDateTime& when)
{
    return UpdateEntry(name, [&](TBackUpOutcome& o) {
        o.Outcome = outcome;
        o.Time = when;
        o.Errors = errors;
        o.FirstError = OneLine(firstError).left(kLongestLine);
        if (outcome == RunOutcome::Succeeded) o.LastSuccess = when;
        o.Scheduled = o.Scheduled || scheduled;
        return true;
    });
}

bool SetOverdueDays(const QString& name, int days)
{
    return UpdateEntry(name, [&](TBackUpOutcome& o) {
        if (o.OverdueDays == days) return false;
        o.OverdueDays = days;
        return true;
    });
}

bool RenameBackUpOutcome(const QString& from, const QString& to)
{
    if (from == to) return true;
    QMutexLocker lock(&gOutcomeMutex);
    return UpdateFile([&](IniFile& ini) {
        QList<Entry> entries = ReadEntries(ini);
        const qsizetype k = IndexOf(entries, from);
        if (k < 0) return false;
        const qsizetype old = IndexOf(entries, to);
        if (to.isEmpty() || OneLine(to) != to)
            entries.removeAt(k);
        else
            entries[k].name = to;
        if (old >= 0) entries.removeAt(old);
        WriteEntries(ini, entries);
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
    bool claimed = false;
    const bool saved = UpdateEntry(
        name,
        [&](TBackUpOutcome& o) {
            const QString entry = stamp + u' ' + kind;
            if (o.Notified.contains(entry)) return false;
            // Only today's notices matter: older ones are dropped so the line stays short.
            QStringList kept;
            for (const QString& n : std::as_const(o.Notified))
                if (n.startsWith(stamp)) kept << n;
            o.Notified = kept << entry;
            return true;
        },
        &claimed);
    return saved && claimed;
}

bool NoticeSent(const QString& name, const QString& kind, const QDate& day)
{
    return ReadBackUpOutcome(name).Notified.contains(day.toString(Qt::ISODate) + u' ' + kind);
}

bool MarkRunStarted(const QString& job, const QDateTime& when)
{
    QMutexLocker lock(&gOutcomeMutex);
    return UpdateFile([&](IniFile& ini) {
        ini.writeString(kRunSection, QStringLiteral("Started"), TimeText(when));
        ini.writeString(kRunSection, QStringLiteral("Job"), OneLine(job));
        return true;
    });
}

bool MarkRunEnded()
{
    QMutexLocker lock(&gOutcomeMutex);
    return UpdateFile([&](IniFile& ini) {
        if (!ini.hasKey(kRunSection, QStringLiteral("Started"))) return false;
        ini.eraseSection(kRunSection);
        return true;
    });
}

std::optional<TRunMark> TakeDiedRun()
{
    std::optional<TRunMark> mark;
    {
        QMutexLocker lock(&gOutcomeMutex);
        IniFile ini(BackUpOutcomePath(), kOutcomeFileBytes);
        if (ini.path().isEmpty() || !ini.load() ||
            !ini.hasKey(kRunSection, QStringLiteral("Started")))
            return {};
        mark = TRunMark{TimeOf(ini.readString(kRunSection, QStringLiteral("Started"), {})),
                        ini.readString(kRunSection, QStringLiteral("Job"), {})};
    }
    MarkRunEnded();
    return mark;
}

bool RememberUnseenLog(const TUnseenLog& log)
{
    QMutexLocker lock(&gOutcomeMutex);
    return UpdateFile([&](IniFile& ini) {
        ini.writeString(kUnseenSection, QStringLiteral("Log"), OneLine(log.Path));
        ini.writeString(kUnseenSection, QStringLiteral("Outcome"), OutcomeKeyword(log.Outcome));
        return true;
    });
}

TUnseenLog PeekUnseenLog()
{
    QMutexLocker lock(&gOutcomeMutex);
    IniFile ini(BackUpOutcomePath());
    TUnseenLog log;
    if (BackUpOutcomePath().isEmpty() || !ini.load()) return log;
    log.Path = ini.readString(kUnseenSection, QStringLiteral("Log"), {});
    log.Outcome = OutcomeOf(ini.readString(kUnseenSection, QStringLiteral("Outcome"), {}));
    return log;
}

TUnseenLog TakeUnseenLog()
{
    QMutexLocker lock(&gOutcomeMutex);
    TUnseenLog log;
    UpdateFile([&](IniFile& ini) {
        log.Path = ini.readString(kUnseenSection, QStringLiteral("Log"), {});
        log.Outcome = OutcomeOf(ini.readString(kUnseenSection, QStringLiteral("Outcome"), {}));
        if (log.Path.isEmpty()) return false;
        ini.eraseSection(kUnseenSection);
        return true;
    });
    return log;
}

qint64 LastJobMs(const QString& jobKey)
{
    if (jobKey.isEmpty()) return 0;
    QMutexLocker lock(&gOutcomeMutex);
    IniFile ini(BackUpOutcomePath(), kOutcomeFileBytes);
    if (ini.path().isEmpty() || !ini.load()) return 0;
    bool ok = false;
    const qint64 ms = ini.readString(kJobsSection, JobKeyText(jobKey), {}).toLongLong(&ok);
    return ok && ms > 0 ? ms : 0;
}

bool RememberJobMs(const QString& jobKey, qint64 ms)
{
    if (jobKey.isEmpty() || ms < 0) return false;
    QMutexLocker lock(&gOutcomeMutex);
    return UpdateFile([&](IniFile& ini) {
        ini.writeString(kJobsSection, JobKeyText(jobKey), QString::number(ms));
        return true;
    });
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
