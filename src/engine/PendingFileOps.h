#pragma once
// Stand-ins for the selection rules and file operations until their real modules are in
// place; kept private to the engine's job code and removed then.

#include <QList>
#include <QString>

namespace velv::pending {

struct FolderEntry
{
    QString name;
    bool isDir = false; // a real folder; a link to a folder is not one
    qint64 size = 0;
    qint64 mtimeNs = 0; // last-write time, nanoseconds since 1970 UTC
};

enum class ListStatus { Ok, Missing, Failed };

ListStatus ListFolder(const QString& folder, QList<FolderEntry>& out);

bool MatchesFileFilter(const QString& name, const QString& list, bool taken);
bool MatchesFolderFilter(const QString& firstLevel, const QString& deeper, const QString& parent,
                         unsigned level, const QString& name);
bool IsRevisionFolderName(const QString& name);

// On failure `error` receives the system error code of the failed step.
bool CopyFileOverwrite(const QString& source, const QString& destination, int& error);
int ClassifyError(int error);
bool DeleteFileOrRecycle(const QString& path, bool recycle);
bool DeleteFolderOrRecycle(const QString& path, bool recycle);
bool CanWriteFolder(const QString& folder);
QString RelativePath(const QString& path, const QString& root);

} // namespace velv::pending
