/*
 * Implements the file-list rules on a TFileList passed in: entry names are resolved against the
 * target folder, additions replace an older duplicate near the top, and lists are trimmed,
 * stable-sorted and pruned of vanished files. Names and ages are also mapped to icon numbers and
 * display text. None of the functions keeps state of its own.
 */
#include "settings/FileListModel.h"

#include "platform/DateTimeNumber.h"

#include <QFile>
#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>

namespace velv {

QString ResolvePath(const QString& tagetDir, const QString& name)
{
    // No separator is inserted, so "/home/u/" with "a.txt" gives "/home/u/a.txt".
    if (name.startsWith(u'/')) return name;
    return tagetDir + name;
}

QString EntryFileName(const QString& name)
{
    // With no slash, lastIndexOf gives -1, so mid(0) answers the whole name.
    return name.mid(name.lastIndexOf(u'/') + 1);
}

QString EntryFolder(const QString& name)
{
    const qsizetype slash = name.lastIndexOf(u'/');
    if (slash < 0) return {};
    // "/a.txt" gives "/" rather than an empty folder; "x/y/a.txt" gives "x/y".
    return slash == 0 ? QStringLiteral("/") : name.left(slash);
}

bool AddFileEntry(TFileList& list, const TFileEntry& entry)
{
    if (list.size() >= kMaxFileListEntries) return false;
    // An older duplicate beyond the first 51 entries stays in the list, and at most one entry is
    // removed.
    const qsizetype depth = std::min<qsizetype>(list.size(), kReplaceSearchDepth);
    for (qsizetype i = 0; i < depth; ++i) {
        if (list.at(i).Name.compare(entry.Name, Qt::CaseInsensitive) == 0) {
            list.removeAt(i);
            break;
        }
    }
    list.prepend(entry);
    return true;
}

void TrimFileList(TFileList& list, int maxlistc, Tsorttype2 order, bool flip)
{
    if (order != Tsorttype2::timesort || flip) return;
    // std::max turns a negative maxlistc into an empty list rather than a negative size.
    if (list.size() > maxlistc) list.resize(std::max(maxlistc, 0));
}

namespace {

int CompareNames(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive);
}

// Negative when `a` comes first in the unreversed order.
int CompareEntries(const TFileEntry& a, const TFileEntry& b, Tsorttype2 order)
{
    const int byName = CompareNames(EntryFileName(a.Name), EntryFileName(b.Name));
    switch (order) {
    case Tsorttype2::namesort:
        return byName;
    case Tsorttype2::foldersort:
        return CompareNames(a.Name, b.Name);
    case Tsorttype2::timesort:
        // Newer times come first, so the unflipped time order runs newest first, the order
        // TrimFileList cuts from.
        if (a.Time != b.Time) return a.Time > b.Time ? -1 : 1;
        return byName;
    case Tsorttype2::sizesort:
        if (a.Size != b.Size) return a.Size < b.Size ? -1 : 1;
        return byName;
    case Tsorttype2::noSort:
        break;
    }
    return 0;
}

} // namespace

void SortFileEntries(TFileList& list, Tsorttype2 order, bool flip)
{
    if (order == Tsorttype2::noSort) return;
    std::stable_sort(list.begin(), list.end(), [&](const TFileEntry& a, const TFileEntry& b) {
        const int c = CompareEntries(a, b, order);
        // Flipping swaps the comparison's sign instead of reversing the result, so stable_sort
        // still keeps equal entries in their earlier order.
        return flip ? c > 0 : c < 0;
    });
}

int DropVanishedEntries(TFileList& list, const QString& tagetDir)
{
    const qsizetype before = list.size();
    list.removeIf([&](const TFileEntry& e) {
        struct stat st
        {
        };
        const QByteArray path = QFile::encodeName(ResolvePath(tagetDir, e.Name));
        // Only ENOENT or ENOTDIR counts as gone. lstat does not follow links, so a dangling
        // symlink stays in the list.
        return ::lstat(path.constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
    });
    return int(before - list.size());
}

int FindEntryByPath(const TFileList& list, const QString& tagetDir, const QString& path)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (ResolvePath(tagetDir, list.at(i).Name).compare(path, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

int CategoryIcon(const Tfilttext& filttext, const QString& fileName)
{
    const QString lower = fileName.toLower();
    // Slot p is the outer loop, so every category's first fragment is tried before any second
    // fragment. The +2 maps category index 0 to icon 2.
    for (int p = 0; p < 3; ++p)
        for (int c = 0; c < 7; ++c) {
            const QString& text = filttext[c][p];
            if (!text.isEmpty() && lower.contains(text)) return c + 2;
        }
    return 0;
}

int AgeIcon(int lastBackUp2, int today)
{
    if (lastBackUp2 == -1) return 3;
    // Both values are day numbers, so today 45000 and last 44960 give d = 40, which yields icon 4.
    const int d = today - lastBackUp2;
    if (d < 30) return 5;
    if (d < 60) return 4;
    return 3;
}

int TodayNumber()
{
    return static_cast<int>(std::nearbyint(ToDateTimeNumber(QDateTime::currentDateTime())));
}

QString FormatEntryTime(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yy/MM/dd hh:mm"));
}

QString FormatEntrySize(qint64 size)
{
    // A number longer than ten characters is not cut.
    return QStringLiteral("%1").arg(QLocale().toString(size), 10);
}

} // namespace velv
