#pragma once
// Whether a destination keeps two names that differ only in case apart. FAT and exFAT
// drives, SMB shares and case-folding ext4 folders take "case.txt" and "CASE.txt" for one
// file, so copying both there would leave one of them, holding the other's content.

#include <QHash>
#include <QString>

namespace velv {

class DestFolder;

// Looked at by asking for a name the folder holds in another case, or, in an empty folder,
// for a file made there; where neither works, judged by the kind of file system and the
// folder's case-folding flag.
bool FoldsCase(const DestFolder& folder);

// Whether each destination folder the user chose folds case, probed once per job: the
// probe writes a file, which is not worth doing for every folder of a walk.
class CaseFoldingCache
{
public:
    // A root that cannot be opened yet (not made so far) counts as keeping case apart and
    // is probed again when asked next.
    bool Folds(const QString& root);

private:
    QHash<QString, bool> mFolds;
};

} // namespace velv
