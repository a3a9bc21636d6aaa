#pragma once
// Whether a destination keeps two names that differ only in case apart. FAT and exFAT
// drives, SMB shares and case-folding ext4 folders take "case.txt" and "CASE.txt" for one
// file, so copying both there would leave one of them, holding the other's content.

namespace velv {

class DestFolder;

// Looked at by asking for a name the folder holds in another case, or, in an empty folder,
// for a file made there; where neither works, judged by the kind of file system and the
// folder's case-folding flag.
bool FoldsCase(const DestFolder& folder);

} // namespace velv
