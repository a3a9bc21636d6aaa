#pragma once
// Which files a walk takes and which sub-folders it enters. Every walk (revision copy,
// incremental copy and mirror, sync copy, clean-up, the browse dialog) asks these, so
// all of them agree.

#include <QString>
#include <QStringView>
#include <functional>

namespace velv {

// Receives a status line; the engine posts it at the warning display level, unlogged.
using WarningSink = std::function<void(const QString& line)>;

// Walk levels: a walk starts at its root with FolderLevel 1 when the first-level list
// names the folders taken, 0 when it names the folders excluded; every step down makes
// it 2 or more (revision walk: + 2, copy and deletion walks: | 2).
inline constexpr unsigned kLevelRootExcluded = 0;
inline constexpr unsigned kLevelRootTaken = 1;
inline unsigned RootFolderLevel(bool firstLevelTaken)
{
    return firstLevelTaken ? kLevelRootTaken : kLevelRootExcluded;
}
inline unsigned RevisionChildLevel(unsigned level)
{
    return level + 2;
}
inline unsigned CopyChildLevel(unsigned level)
{
    return level | 2;
}

// `extensions` is ".txt.doc.xls" as stored (lower case); `taken` true = the listed
// extensions are taken, false = they are excluded. An empty list takes every file.
bool MatchesFileFilter(const QString& name, const QString& extensions, bool taken);

// `firstLevel` and `deeperLevel` are "aaa|bbb" name lists, `parent` the folder holding
// `name` (with its trailing "/"). A refusal is announced through `warn` with the line
// "   ** 対象から除外 ** " + parent + name + "/".
bool MatchesFolderFilter(const QString& firstLevel, const QString& deeperLevel,
                         const QString& parent, unsigned folderLevel, const QString& name,
                         const WarningSink& warn = {});

// "BackUp 2024_03_05", "BackUp 2024_03_05_2", and a revision folder the user renamed to keep
// it ("BackUp 2024_03_05 提出版"): a folder the walks never enter, copy or mirror.
bool IsRevisionFolderName(QStringView name);
// A revision folder kept under a longer name: the name of one, then more that is not part of
// a date. Clean-up and maintenance leave it as it is.
bool IsKeptRevisionFolderName(QStringView name);
// "BackUp " + digits and "_" anywhere in the name.
bool ContainsRevisionFolderName(QStringView name);

// The folder names of another system that no walk enters ("windows", "program files", ...).
bool IsSystemFolderName(const QString& name);

// The program's own marker files, never copied or deleted by a walk.
inline constexpr char16_t kBackUpDataName[] = u"BackUpData.dat";
inline constexpr char16_t kSynchroDataName[] = u"SynchroData.dat";
// The temporary name under which one of those is being written, by any run on any
// computer sharing the folder: never copied or recorded either (MatchesFileFilter).
bool IsStateTempName(QStringView name);

} // namespace velv
