/*
 * Backs the keyed sections: a settings file read or changed under its lock and loaded afresh on
 * every call, plus the value and section-name helpers.
 */
#include "settings/KeyedSections.h"

#include "platform/DateTimeNumber.h"
#include "platform/StandardFolders.h"

namespace velv {

SettingsFile::SettingsFile(QString fileName, qint64 maxBytes)
    : mFileName(std::move(fileName)), mMaxBytes(maxBytes)
{}

QString SettingsFile::path() const
{
    // Without a settings folder (a front end that keeps no settings) nothing is written
    // beside whatever the current folder is.
    return SettingsDir.isEmpty() ? QString() : SettingsDir + mFileName;
}

bool SettingsFile::read(const std::function<void(const IniFile&)>& read) const
{
    const std::lock_guard lock(mMutex);
    IniFile ini(path(), mMaxBytes);
    // An empty path means no settings folder: false, and `read` is never called.
    if (ini.path().isEmpty() || !ini.load()) return false;
    read(ini);
    return true;
}

bool SettingsFile::update(const std::function<bool(IniFile&)>& change) const
{
    const std::lock_guard lock(mMutex);
    IniFile ini(path(), mMaxBytes);
    // No settings folder counts as success; a file that fails to load is never saved over.
    if (ini.path().isEmpty()) return true;
    if (!ini.load()) return false;
    // A change answering false skips the save and still succeeds.
    return !change(ini) || ini.save();
}

QString OneLineValue(QString s)
{
    // "\r\n" goes first so a Windows line break becomes one space, not two.
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(u'\n', u' ').replace(u'\r', u' ');
    return s;
}

QString TimeValue(const QDateTime& t)
{
    return t.isValid() ? FormatDateTimeNumber(ToDateTimeNumber(t)) : QString();
}

QDateTime TimeFromValue(const QString& text)
{
    double number = 0;
    return !text.isEmpty() && ParseDateTimeNumber(text, number) ? FromDateTimeNumber(number)
                                                                : QDateTime();
}

QString NumberedSection(const QString& prefix, int n)
{
    return prefix + QString::number(n);
}

bool IsNumberedSection(const QString& prefix, const QString& section)
{
    // The prefix matches in any case and must be followed by digits only: "Folder" is not
    // numbered, "folder12" is.
    if (!section.startsWith(prefix, Qt::CaseInsensitive) || section.size() == prefix.size())
        return false;
    for (qsizetype k = prefix.size(); k < section.size(); ++k)
        if (!section[k].isDigit()) return false;
    return true;
}

bool IsStorableKey(const QString& key, qsizetype longestKey)
{
    return !key.isEmpty() && key.size() <= longestKey && !key.contains(u'\n') &&
           !key.contains(u'\r');
}

} // namespace velv
