#include "settings/ThinRule.h"

#include "settings/KeyedSections.h"

#include <algorithm>

namespace velv {

namespace {

// A dozen short values per backup: a file far larger than thousands of backups need is not
// read at all.
constexpr qint64 kThinningFileBytes = qint64(1) << 20;
// A backup's name is one line of the backup list.
constexpr qsizetype kLongestName = 4096;
// No drive holds more than a few centuries of revisions; larger counts read as "for ever".
constexpr int kLongestCount = 99999;

using Rules = KeyedSections<TThinRule>;

struct CountKey
{
    const char16_t* key;
    int TThinRule::*field;
};

constexpr CountKey kCounts[] = {
    {u"KeepAllDays", &TThinRule::KeepAllDays},
    {u"Days", &TThinRule::Days},
    {u"Weeks", &TThinRule::Weeks},
    {u"Months", &TThinRule::Months},
    {u"Years", &TThinRule::Years},
    {u"DeletedDays", &TThinRule::DeletedDays},
};

std::optional<TThinRule> ReadRule(const IniFile& ini, const QString& section)
{
    TThinRule rule;
    rule.Enabled = ini.readBool(section, QStringLiteral("Thinning"), false);
    for (const CountKey& c : kCounts) {
        const int value = ini.readInteger(section, QString::fromUtf16(c.key), TThinRule{}.*c.field);
        rule.*c.field = value < 0 || value > kLongestCount ? kForEver : value;
    }
    rule.FloorPercent =
        std::clamp(ini.readInteger(section, QStringLiteral("FloorPercent"), 5), 0, 100);
    rule.FloorMiB =
        std::clamp(ini.readInteger(section, QStringLiteral("FloorMiB"), 2048), 0, 1 << 30);
    return rule;
}

void WriteRule(IniFile& ini, const QString& section, const TThinRule& rule)
{
    ini.writeBool(section, QStringLiteral("Thinning"), rule.Enabled);
    for (const CountKey& c : kCounts)
        ini.writeInteger(section, QString::fromUtf16(c.key), rule.*c.field);
    ini.writeInteger(section, QStringLiteral("FloorPercent"), rule.FloorPercent);
    ini.writeInteger(section, QStringLiteral("FloorMiB"), rule.FloorMiB);
}

const SettingsFile& ThinningFile()
{
    static const SettingsFile file(QStringLiteral("Velv_thinning.ini"), kThinningFileBytes);
    return file;
}

const Rules& StoredRules()
{
    static const Rules rules(ThinningFile(), {QStringLiteral("BackUp"), QStringLiteral("Name"),
                                              kLongestName, ReadRule, WriteRule});
    return rules;
}

} // namespace

qint64 TThinRule::FloorBytes(qint64 totalBytes) const
{
    const qint64 share = totalBytes / 100 * FloorPercent;
    const qint64 fixed = qint64(FloorMiB) << 20;
    return std::max<qint64>(0, std::min(share, fixed));
}

QString ThinRulesPath()
{
    return ThinningFile().path();
}

QList<TThinRule> ReadThinRules(const QStringList& names)
{
    QList<TThinRule> rules;
    rules.reserve(names.size());
    for (const QString& name : names)
        rules.append(StoredRules().find(name).value_or(TThinRule{}));
    return rules;
}

bool WriteThinRules(const QStringList& names, const QList<TThinRule>& rules)
{
    return StoredRules().updateAll([&](Rules::Entries& entries) {
        Rules::Entries kept;
        for (qsizetype k = 0; k < names.size() && k < rules.size(); ++k) {
            // A backup that never left the old rule needs no entry.
            if (rules[k] == TThinRule{} || Rules::indexOf(kept, names[k]) >= 0) continue;
            kept.append({names[k], rules[k]});
        }
        entries = kept;
    });
}

} // namespace velv
