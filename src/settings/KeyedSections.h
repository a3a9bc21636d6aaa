#pragma once
// The small files of ours beside the backup list (the outcomes, the places of the folders,
// the run journal). Each is read whole and only up to a size far past what thousands of
// backups need; it is changed under one lock, so the worker and the window never lose each
// other's change, and written through a temporary file, so a failed save keeps the old one.
// A missing file only means that nothing is known; an unreadable one is never overwritten.

#include "platform/IniFile.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>

namespace velv {

class SettingsFile
{
public:
    // `fileName` in the settings folder.
    SettingsFile(QString fileName, qint64 maxBytes);
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    // Empty while no settings folder is set: nothing is then read or kept.
    QString path() const;
    // `read` sees the file as stored (a missing one as empty); false, and `read` not called,
    // when there is no settings folder or the file cannot be read.
    bool read(const std::function<void(const IniFile&)>& read) const;
    // `change` edits the file, which is saved when it answers true. True without a settings
    // folder; false when the file could not be read or saved.
    bool update(const std::function<bool(IniFile&)>& change) const;

private:
    QString mFileName;
    qint64 mMaxBytes;
    // A std mutex, not Qt's: a ThreadSanitizer build sees its waits, never those inside Qt.
    mutable std::mutex mMutex;
};

// The values of these files: a value is one line, and a time a date-time number (empty for
// none; one that is no number reads as none).
QString OneLineValue(QString s);
QString TimeValue(const QDateTime& t);
QDateTime TimeFromValue(const QString& text);

// "[Prefix3]" and the like: the numbered sections of a KeyedSections.
QString NumberedSection(const QString& prefix, int n);
bool IsNumberedSection(const QString& prefix, const QString& section);
// Whether `key` can be the key of an entry: a value is one line of the file.
bool IsStorableKey(const QString& key, qsizetype longestKey);

template <class T> struct Keyed
{
    QString key;
    T value;
    bool operator==(const Keyed&) const = default;
};

// Entries of a SettingsFile, one in each of the sections "<prefix>1", "<prefix>2", …, found
// by the value of their key field, compared by exact case: "/mnt/Share/" and "/mnt/share/"
// are two folders, and a backup's name is its own. The numbers run without a gap, so a
// reader stops at the first section without a key. Every other section is kept as it is.
template <class T> class KeyedSections
{
public:
    using Entries = QList<Keyed<T>>;
    struct Format
    {
        QString prefix;
        QString keyField;
        // A longer key is none of ours: its entry is passed over, and gone at the next save.
        qsizetype longestKey = 0;
        // The entry of `section`; none where it holds a value no sound file holds.
        std::function<std::optional<T>(const IniFile&, const QString& section)> read;
        std::function<void(IniFile&, const QString& section, const T&)> write;
    };

    KeyedSections(const SettingsFile& file, Format format) : mFile(file), mFormat(std::move(format))
    {}

    // The entry of `key`; none when it has none or the file cannot be read.
    std::optional<T> find(const QString& key) const
    {
        std::optional<T> found;
        mFile.read([&](const IniFile& ini) {
            const Entries entries = readEntries(ini);
            const qsizetype k = indexOf(entries, key);
            if (k >= 0) found = entries[k].value;
        });
        return found;
    }

    // Applies `change` to the entry of `key` (a default T where there is none yet) and saves
    // the file when the entry changed. False when `key` cannot be a key, or the file could
    // not be read or saved.
    bool update(const QString& key, const std::function<void(T&)>& change) const
    {
        if (!IsStorableKey(key, mFormat.longestKey)) return false;
        return mFile.update([&](IniFile& ini) {
            Entries entries = readEntries(ini);
            qsizetype k = indexOf(entries, key);
            T value = k < 0 ? T{} : entries[k].value;
            change(value);
            if (value == (k < 0 ? T{} : entries[k].value)) return false;
            if (k < 0) {
                entries.append({key, {}});
                k = entries.size() - 1;
            }
            entries[k].value = std::move(value);
            writeEntries(ini, entries);
            return true;
        });
    }

    // Applies `change` to all entries and saves the file when they changed. An entry whose
    // key cannot be a key is not kept.
    bool updateAll(const std::function<void(Entries&)>& change) const
    {
        return mFile.update([&](IniFile& ini) {
            Entries entries = readEntries(ini);
            const Entries before = entries;
            change(entries);
            if (entries == before) return false;
            writeEntries(ini, entries);
            return true;
        });
    }

    // The entry of `from` is known as `to` from now on, in place of any entry `to` had; it
    // goes where `to` cannot be a key.
    bool rename(const QString& from, const QString& to) const
    {
        if (from == to) return true;
        return updateAll([&](Entries& entries) {
            if (indexOf(entries, from) < 0) return;
            if (const qsizetype old = indexOf(entries, to); old >= 0) entries.removeAt(old);
            entries[indexOf(entries, from)].key = to;
        });
    }

    static qsizetype indexOf(const Entries& entries, const QString& key)
    {
        for (qsizetype k = 0; k < entries.size(); ++k)
            if (entries[k].key == key) return k;
        return -1;
    }

private:
    Entries readEntries(const IniFile& ini) const
    {
        Entries entries;
        for (int n = 1;; ++n) {
            const QString section = NumberedSection(mFormat.prefix, n);
            const QString key = ini.readString(section, mFormat.keyField, {});
            if (key.isEmpty()) break;
            if (key.size() > mFormat.longestKey) continue;
            if (std::optional<T> value = mFormat.read(ini, section))
                entries.append({key, std::move(*value)});
        }
        return entries;
    }

    void writeEntries(IniFile& ini, const Entries& entries) const
    {
        ini.eraseSections(
            [&](const QString& section) { return IsNumberedSection(mFormat.prefix, section); });
        int n = 0;
        for (const Keyed<T>& entry : entries) {
            if (!IsStorableKey(entry.key, mFormat.longestKey)) continue;
            const QString section = NumberedSection(mFormat.prefix, ++n);
            ini.writeString(section, mFormat.keyField, entry.key);
            mFormat.write(ini, section, entry.value);
        }
    }

    const SettingsFile& mFile;
    const Format mFormat;
};

} // namespace velv
