#pragma once
// "BackUpFileList.ini" in the settings folder: the file lists of all backups, read right
// after the backup list and written right after it.

namespace velv {

// Fills each record's FileList; false when the file could not be read (message shown).
bool LoadFileLists();
// Writes every record's FileList; false when writing failed (message shown).
bool SaveFileLists();

} // namespace velv
