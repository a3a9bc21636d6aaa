#pragma once
// "BackUpData.dat": the file times of one folder as the last revision walk saw them. Pairs
// of lines, name then time, the time as a date-time number; an older form wrote the time as
// the packed 16+16-bit date and time of the old file system.

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace velv {

enum class RecordTime { Found, Missing, Malformed };

// The most of a folder's record that is read: a sound record holds a name and a time for
// each file of its folder, so a record far larger than that is no record of it (a planted
// one, or one gone wrong). Room for the names of the files that went since the last walk.
qint64 RecordByteBound(const QList<FolderEntry>& entries);

class TBackUpData
{
public:
    // Reads the record of the opened folder that `entries` list, within RecordByteBound of them,
    // and keeps only what it says of their files: the walk goes on into the sub-folders
    // without the rest. A record that is missing or unreadable is empty, so every file
    // counts as new. False when a record is there but was refused (a link, a FIFO, a
    // device) or could not be read.
    bool Load(const DestFolder& folder, const QList<FolderEntry>& entries);
    // The record held more than the bound; only its lines within the bound count.
    bool WasCut() const { return mCut; }
    bool IsEmpty() const { return mLineCount == 0; }

    // The time saved for the listed file `name`, as milliseconds since 1970 UTC: the entry
    // of exactly that name, else the first entry equal without regard to case (records
    // written where names ignore case) — unless a listed file bears that entry's own name:
    // then the entry is that file's, and `name` (its case twin) has none.
    RecordTime Find(const QString& name, qint64& msecs) const;

    // The record read holds exactly `lines` (so writing them again would change nothing).
    bool Holds(const QStringList& lines) const;

private:
    struct Saved
    {
        RecordTime state = RecordTime::Missing;
        qint64 msecs = 0;
    };
    QHash<QString, Saved> mSaved; // listed file name -> what the record says of it
    QByteArray mDigest;           // of the lines read
    qsizetype mLineCount = 0;
    bool mCut = false;
};

// A time line in either form; false when it is neither.
bool ParseRecordTime(const QString& line, qint64& msecs);
// The time line written for a file time (milliseconds since 1970 UTC).
QString RecordTimeText(qint64 msecs);

} // namespace velv
