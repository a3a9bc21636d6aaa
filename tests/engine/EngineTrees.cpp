/*
 * Helpers for the engine tests' real file trees: a fixed or relative local time for files, setting
 * a path's write time, listing every entry of a folder including hidden ones, and mounting or
 * lazily unmounting a tmpfs through the mount and umount commands.
 */
#include "EngineTrees.h"

#include <QDir>
#include <QProcess>
#include <chrono>
#include <filesystem>

namespace velv::test {

QDateTime BaseTime()
{
    return QDateTime(QDate(2024, 3, 5), QTime(10, 0), Qt::LocalTime);
}

QDateTime DaysAgo(int days)
{
    return QDateTime::currentDateTime().addDays(-days);
}

void SetMTime(const QString& path, const QDateTime& time)
{
    using namespace std::chrono;
    // Qt's milliseconds since the epoch become a system-clock time point, and file_clock::from_sys
    // turns it into the clock last_write_time takes; on failure that call throws filesystem_error.
    const sys_time<milliseconds> sys{milliseconds(time.toMSecsSinceEpoch())};
    std::filesystem::last_write_time(path.toStdString(), file_clock::from_sys(sys));
}

QStringList EntryNames(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool MountTmpfs(const QString& folder, const QString& options)
{
    QDir().mkpath(folder);
    return QProcess::execute(QStringLiteral("mount"),
                             {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                              options, QStringLiteral("tmpfs"), folder}) == 0;
}

void Unmount(const QString& folder)
{
    QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), folder});
}

} // namespace velv::test
