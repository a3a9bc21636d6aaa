#pragma once
// The rules of a file list, the main window's and the dialogs': entry names, the fixed
// limits, sorting, trimming and the colour categories. Plain functions on a TFileList, so
// the rules can be checked without any widget.

#include "settings/DataRec.h"

#include <QString>

namespace velv {

enum class Tsorttype2 { sizesort, namesort, foldersort, timesort, noSort };
enum class Tchgstate { delList, Rename, Listupdate, Addlist };

inline constexpr int kMaxFileListEntries = 1000; // additions beyond are dropped
inline constexpr int kMaxShownRows = 300;        // rows the view shows
inline constexpr int kReplaceSearchDepth = 51;   // entries searched for an older duplicate

// The full path of an entry: an absolute name stays as it is, else it follows the target
// folder directly.
QString ResolvePath(const QString& tagetDir, const QString& name);
// The entry name of a file is RelativePath(path, TagetDir) (engine/FileOps.h).
// File-name part and folder part of an entry name; a root keeps its "/".
QString EntryFileName(const QString& name);
QString EntryFolder(const QString& name);

// Puts `entry` at the top, removing an older entry of the same name among the first 51.
// False (nothing changed) when the list already holds 1000 entries.
bool AddFileEntry(TFileList& list, const TFileEntry& entry);
// Removes entries from the end down to `maxlistc`, only while the list runs newest first
// (time order, not reversed): another order has no "oldest end" to cut.
void TrimFileList(TFileList& list, int maxlistc, Tsorttype2 order, bool flip);
void SortFileEntries(TFileList& list, Tsorttype2 order, bool flip);

// Removes the entries whose file is gone: renamed, moved or deleted since it was listed.
// An entry that cannot be looked at (a denied folder, a share that does not answer) stays.
// Answers how many went.
int DropVanishedEntries(TFileList& list, const QString& tagetDir);

// Index of the first entry whose resolved path equals `path` ignoring case, or -1.
int FindEntryByPath(const TFileList& list, const QString& tagetDir, const QString& path);

// The icon number of a file name: 2 to 8 for colour categories 1 to 7, 0 for none.
int CategoryIcon(const Tfilttext& filttext, const QString& fileName);
// The age icon number: 5 (green) under 30 days since the last backup, 4 (yellow) under
// 60, else 3 (red); 3 when there was none (-1).
int AgeIcon(int lastBackUp2, int today);
// Today's rounded day number, the form of TDataRec::LastBackUp2.
int TodayNumber();

// "yy/MM/dd hh:mm" in local time, and the size with thousands separators right-aligned
// in ten characters.
QString FormatEntryTime(const QDateTime& time);
QString FormatEntrySize(qint64 size);

} // namespace velv
