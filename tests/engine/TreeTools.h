#pragma once
// Real trees for the engine tests: a seeded random tree, its listing (names, sizes,
// permission bits, nanosecond mtimes) and small file helpers.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace velv::test {

struct TreeEntry
{
    QString name; // relative, "/" after folders
    qint64 size = 0;
    unsigned mode = 0;   // permission bits
    int64_t mtimeNs = 0; // files only; folders get 0

    friend bool operator==(const TreeEntry&, const TreeEntry&) = default;
};

// Every entry below `root` (with trailing "/"), sorted by name; symbolic links are listed,
// never followed.
QList<TreeEntry> ListTree(const QString& root);
QString DescribeTree(const QList<TreeEntry>& tree);

// Sets a file's mtime to `secondsAgo` before now, with the given nanoseconds.
void SetMtime(const QString& path, int64_t secondsAgo, long nanoseconds = 0);
int64_t MtimeNs(const QString& path);

// A deterministic tree of folders and files below `root`: Japanese and blank-holding
// names, empty and larger files, several permission bits, nanosecond mtimes, an empty
// folder. Nothing the selection rules exclude.
void GenerateTree(const QString& root, unsigned seed, int files);

// Changes a generated tree as a user would between runs: edits (newer mtimes), new files
// and folders, deleted files and a deleted folder with content.
void ChangeTree(const QString& root, unsigned seed);

} // namespace velv::test
