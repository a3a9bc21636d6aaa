#pragma once
// "BackUpFileList.ini" in the settings folder: the file lists of all backups, read right
// after the backup list and written right after it.
//
// Layout, one value per line, for every backup in list order: its name, the number of
// entries n, then n groups of entry name, last-write time (date-time number) and size.

#include <QDateTime>
#include <QString>

namespace velv {

// Fills each record's FileList; false when the file could not be read (message shown).
// A backup missing from the file, a bad count or a bad entry is reported and loading goes
// on with the next backup; entries read before a bad one stay.
bool LoadFileLists();
// Writes every record's FileList; false when writing failed ("Error:MA004" shown, the old
// file left whole).
bool SaveFileLists();

// The time of one entry line: a date-time number, or — for a whole number that is a valid
// packed DOS date-time — that DOS value. Answers an invalid QDateTime for bad text.
QDateTime ParseEntryTime(const QString& text);

} // namespace velv
