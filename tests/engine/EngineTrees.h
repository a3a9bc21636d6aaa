#pragma once
// Small helpers for the engine tests' real trees.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace velv::test {

// A fixed point in local time that the trees' file times are counted from.
QDateTime BaseTime();
// Now, `days` days ago: a file time that is older than any copy made during the test.
QDateTime DaysAgo(int days);
// Sets the last-write time of a file or folder.
void SetMTime(const QString& path, const QDateTime& time);
// Sorted names of the entries of a folder ("." and ".." left out).
QStringList EntryNames(const QString& folder);
// Mounts a small tmpfs on `folder` (created when missing). False when that is not possible
// (not root); Unmount undoes it.
bool MountTmpfs(const QString& folder, const QString& options);
void Unmount(const QString& folder);

} // namespace velv::test
