#include "settings/RunJournal.h"

#include "settings/KeyedSections.h"

#include <QFileInfo>

namespace velv {

namespace {

// A few lines for each kind of job: a file far larger than thousands of backups need is not
// read at all.
constexpr qint64 kJournalFileBytes = qint64(4) << 20;

const QString kRunSection = QStringLiteral("Run");
const QString kUnseenSection = QStringLiteral("Unseen");
const QString kJobsSection = QStringLiteral("Jobs");

const SettingsFile& JournalFile()
{
    static const SettingsFile file(QStringLiteral("Velv_journal.ini"), kJournalFileBytes);
    return file;
}

// Before the journal had a file of its own, its sections stood in the outcome file. The
// first use of the journal takes them over, so that the mark of a run that died under an
// earlier version, a log not seen yet and the durations known are not lost; once taken
// they are gone from there.
void TakeOverEarlierJournal()
{
    const QString path = JournalFile().path();
    if (path.isEmpty() || QFileInfo::exists(path)) return;
    const QStringList sections{kRunSection, kUnseenSection, kJobsSection};
    HandOverOutcomeSections(sections, [&](const IniFile& earlier) {
        return JournalFile().update([&](IniFile& ini) {
            for (const QString& section : sections)
                for (const QString& key : earlier.keys(section))
                    ini.writeString(section, key, earlier.readString(section, key, {}));
            return true;
        });
    });
}

bool ReadJournal(const std::function<void(const IniFile&)>& read)
{
    TakeOverEarlierJournal();
    return JournalFile().read(read);
}

bool UpdateJournal(const std::function<bool(IniFile&)>& change)
{
    TakeOverEarlierJournal();
    return JournalFile().update(change);
}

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

TUnseenLog UnseenLogOf(const IniFile& ini)
{
    return {ini.readString(kUnseenSection, QStringLiteral("Log"), {}),
            OutcomeOfKeyword(ini.readString(kUnseenSection, QStringLiteral("Outcome"), {}))};
}

} // namespace

QString RunJournalPath()
{
    return JournalFile().path();
}

bool MarkRunStarted(const QString& job, const QDateTime& when)
{
    return UpdateJournal([&](IniFile& ini) {
        ini.writeString(kRunSection, QStringLiteral("Started"), TimeValue(when));
        ini.writeString(kRunSection, QStringLiteral("Job"), OneLineValue(job));
        return true;
    });
}

bool MarkRunEnded()
{
    return UpdateJournal([&](IniFile& ini) {
        if (!ini.hasKey(kRunSection, QStringLiteral("Started"))) return false;
        ini.eraseSection(kRunSection);
        return true;
    });
}

std::optional<TRunMark> TakeDiedRun()
{
    std::optional<TRunMark> mark;
    UpdateJournal([&](IniFile& ini) {
        if (!ini.hasKey(kRunSection, QStringLiteral("Started"))) return false;
        mark = TRunMark{TimeFromValue(ini.readString(kRunSection, QStringLiteral("Started"), {})),
                        ini.readString(kRunSection, QStringLiteral("Job"), {})};
        ini.eraseSection(kRunSection);
        return true;
    });
    return mark;
}

bool RememberUnseenLog(const TUnseenLog& log)
{
    return UpdateJournal([&](IniFile& ini) {
        ini.writeString(kUnseenSection, QStringLiteral("Log"), OneLineValue(log.Path));
        ini.writeString(kUnseenSection, QStringLiteral("Outcome"), OutcomeKeyword(log.Outcome));
        return true;
    });
}

TUnseenLog PeekUnseenLog()
{
    TUnseenLog log;
    ReadJournal([&](const IniFile& ini) { log = UnseenLogOf(ini); });
    return log;
}

TUnseenLog TakeUnseenLog()
{
    TUnseenLog log;
    UpdateJournal([&](IniFile& ini) {
        log = UnseenLogOf(ini);
        if (log.Path.isEmpty()) return false;
        ini.eraseSection(kUnseenSection);
        return true;
    });
    return log;
}

qint64 LastJobMs(const QString& jobKey)
{
    if (jobKey.isEmpty()) return 0;
    qint64 ms = 0;
    ReadJournal([&](const IniFile& ini) {
        bool ok = false;
        ms = ini.readString(kJobsSection, JobKeyText(jobKey), {}).toLongLong(&ok);
        if (!ok || ms < 0) ms = 0;
    });
    return ms;
}

bool RememberJobMs(const QString& jobKey, qint64 ms)
{
    if (jobKey.isEmpty() || ms < 0) return false;
    return UpdateJournal([&](IniFile& ini) {
        ini.writeString(kJobsSection, JobKeyText(jobKey), QString::number(ms));
        return true;
    });
}

} // namespace velv
