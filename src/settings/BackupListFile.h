#pragma once
// "Velv_data.ini": the backup list. Despite its name it is no INI file: each record is a
// block of 50 lines in fixed positions, after a version line and the record count. The
// previous generation is kept beside it as "Velv_data.bak" so that an unreadable list can
// be replaced by the last good one.

#include "settings/DataRec.h"

#include <QString>
#include <QStringList>
#include <array>

namespace velv {

// Written as line 0; the main window compares what was read with it at start.
inline constexpr char16_t kDataVersionText[] = u"1.47";
// Lines per record block.
inline constexpr int kRecordLines = 50;

// The text of line 0 as read by the last LoadBackupList; empty before.
extern QString DataVersion;

// Set when loading left no backup and the recovery ran: the program must end at once,
// showing no window and saving nothing (neither settings nor lists).
extern bool EndWithoutSavingF;

// SettingsDir + "Velv_data.ini" and the same with ".bak".
QString BackupListPath();
QString BackupListBakPath();

// Appends the stored backups to the (empty) DataRecList, then reads the file lists.
// Answers false when no backup could be loaded: the recovery has run, its message has
// been shown and EndWithoutSavingF is set. Uses SystemSettings.SettingsVersion for the
// upgrade of old lists and the horizontal screen factor for the column widths.
bool LoadBackupList();

// Writes every record, keeping the previous file as ".bak", then writes the file lists.
// The caller first stores the file list's selected row and the current column widths
// (screen pixels) in the current record. Shows "Error:MA003" and answers false when the
// list could not be written; the old file is then untouched. Writes nothing while
// EndWithoutSavingF is set.
bool SaveBackupList();

// The file's text lines for the records of DataRecList (version, count, blocks).
QStringList BackupListLines();

// One colour-category row: up to three fragments between vertical bars; missing parts
// are empty and anything after a third bar is ignored. Joined always with both bars.
std::array<QString, 3> SplitFilterRow(const QString& text);
QString JoinFilterRow(const std::array<QString, 3>& row);

// The two packed flag words of a record block (line 46 and line 47).
int LinkFlagsOf(const TDataRec& rec);
int OptionFlagsOf(const TDataRec& rec);
void SetLinkFlags(TDataRec& rec, int flags);
void SetOptionFlags(TDataRec& rec, int flags);

} // namespace velv
