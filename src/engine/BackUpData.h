#pragma once
// "BackUpData.dat": the file times of one folder as the last revision walk saw them. Pairs
// of lines, name then time, the time as a date-time number; an older form wrote the time as
// the packed 16+16-bit date and time of the old file system.

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

namespace velv {

enum class RecordTime { Found, Missing, Malformed };

class TBackUpData
{
public:
    // Reads the record of a folder; a record that is missing or unreadable is empty, so
    // every file counts as new. False when a record is there but was refused (a link, a
    // FIFO, a device, an oversized file) or could not be read.
    bool Load(const QString& path);
    bool IsEmpty() const { return mLines.isEmpty(); }
    const QStringList& Lines() const { return mLines; }

    // The time saved for `name`, as milliseconds since 1970 UTC: the entry of exactly that
    // name, else the first entry equal without regard to case (records written where names
    // ignore case) — unless `listed` says a file of the folder bears that entry's own name:
    // then the entry is that file's, and `name` (its case twin) has none.
    RecordTime Find(const QString& name, qint64& msecs,
                    const std::function<bool(const QString&)>& listed = {}) const;

private:
    QStringList mLines;
    QHash<QString, qsizetype> mExact;          // name -> line of its time
    mutable QHash<QString, qsizetype> mFolded; // case-folded name -> line of its time
};

// A time line in either form; false when it is neither.
bool ParseRecordTime(const QString& line, qint64& msecs);
// The time line written for a file time (milliseconds since 1970 UTC).
QString RecordTimeText(qint64 msecs);

} // namespace velv
