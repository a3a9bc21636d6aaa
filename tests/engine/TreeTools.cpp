/*
 * Builds, changes and lists real folder trees for the engine tests. GenerateTree and ChangeTree
 * draw every name, size, permission and mtime from a QRandomGenerator seeded by the caller.
 * Folders and Files sort what they find before anything is picked from them, so one seed gives the
 * same tree on each run. ListTree and DescribeTree turn a tree into sorted entries and text that
 * can be compared. Every root must end in "/", since paths are built by appending to it.
 */
#include "TreeTools.h"

#include "common/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace velv::test {

// Names are cut after root's length, so with root "/t/" the file "/t/a/b.txt" becomes "a/b.txt";
// an entry whose lstat fails is skipped.
QList<TreeEntry> ListTree(const QString& root)
{
    QList<TreeEntry> out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st
        {
        };
        if (lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
        TreeEntry e;
        e.name = path.mid(root.size());
        // Keeps the permission bits plus setuid, setgid and sticky, and drops the file type bits.
        e.mode = st.st_mode & 07777;
        if (S_ISDIR(st.st_mode)) {
            e.name += u'/';
        } else {
            e.size = st.st_size;
            // Whole nanoseconds since the epoch: 1700000000 s and 5 ns give 1700000000000000005.
            e.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        }
        out.append(e);
    }
    // Sorted by name, so two listings of equal trees compare equal whatever order the iterator
    // walks in.
    std::sort(out.begin(), out.end(),
              [](const TreeEntry& a, const TreeEntry& b) { return a.name < b.name; });
    return out;
}

// One line per entry: name, size, octal mode and mtime in ns, e.g. "a.txt 3 644
// 1700000000000000005".
QString DescribeTree(const QList<TreeEntry>& tree)
{
    QString text;
    for (const TreeEntry& e : tree)
        text += QStringLiteral("%1 %2 %3 %4\n")
                    .arg(e.name)
                    .arg(e.size)
                    .arg(e.mode, 0, 8)
                    .arg(e.mtimeNs);
    return text;
}

void SetMtime(const QString& path, int64_t secondsAgo, long nanoseconds)
{
    timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time as it is; only the modification time is set.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = std::time(nullptr) - secondsAgo;
    times[1].tv_nsec = nanoseconds;
    // Flag 0 follows a symbolic link, unlike the lstat readers; the result is not checked.
    utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

int64_t MtimeNs(const QString& path)
{
    struct stat st
    {
    };
    // -1 when the path cannot be read.
    if (lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

namespace {

const QStringList kFolderNames = {QStringLiteral("図面"), QStringLiteral("parts"),
                                  QStringLiteral("old drafts"), QStringLiteral("資料 2024"),
                                  QStringLiteral("sub")};
const QStringList kExtensions = {QStringLiteral(".txt"), QStringLiteral(".dwg"),
                                 QStringLiteral(".xlsx"), QStringLiteral(""),
                                 QStringLiteral(".SLDPRT")};
const unsigned kModes[] = {0644, 0600, 0755, 0444, 0640};

QByteArray Content(QRandomGenerator& rng)
{
    const int pick = rng.bounded(10);
    // One draw in ten gives an empty file, seven give 1 to 4999 bytes, two give 100000 to 399999
    // bytes (upper bounds excluded).
    const qsizetype size = pick == 0  ? 0
                           : pick < 8 ? rng.bounded(1, 5000)
                                      : rng.bounded(100000, 400000);
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char(rng.bounded(256));
    return data;
}

void WriteRandomFile(const QString& path, QRandomGenerator& rng)
{
    // Gives the owner read and write first, so a file left at 0444 by an earlier pass can be
    // rewritten.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    WriteFile(path, Content(rng));
    chmod(QFile::encodeName(path).constData(), kModes[rng.bounded(5)]);
    // Between 100 and 999999 seconds old; ChangeTree's edits use 0 to 49 seconds, so edited files
    // come out newer.
    SetMtime(path, rng.bounded(100, 1000000), long(rng.bounded(1000000000)));
}

// Root itself, then each folder below it with a trailing "/", sorted so an index drawn from the
// generator lands on the same folder each run.
QStringList Folders(const QString& root)
{
    QStringList folders{root};
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders.append(it.next() + u'/');
    std::sort(folders.begin(), folders.end());
    return folders;
}

QStringList Files(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

void GenerateTree(const QString& root, unsigned seed, int files)
{
    QRandomGenerator rng(seed);
    QDir().mkpath(root);
    QStringList folders{root};
    for (int i = 0; i < 8; ++i) {
        const QString parent = folders.at(rng.bounded(int(folders.size())));
        // Skips a parent three levels below root: "/t/" has two slashes and "/t/a0/b1/c2/" five,
        // so 5 - 2 = 3 and nothing is made there.
        if (parent.count(u'/') - root.count(u'/') >= 3) continue;
        // The loop index in the name keeps folders apart even when the same name is drawn twice.
        const QString folder = parent + kFolderNames.at(rng.bounded(int(kFolderNames.size()))) +
                               QString::number(i) + u'/';
        QDir().mkpath(folder);
        folders.append(folder);
    }
    // Made after the folder list is complete, so no generated file lands in it.
    QDir().mkpath(root + u"empty folder/");
    for (int i = 0; i < files; ++i) {
        const QString folder = folders.at(rng.bounded(int(folders.size())));
        // Multiples of 7 get the Japanese name and other multiples of 11 a hidden one: 0 and 77
        // take the first, 11 and 22 the second.
        const QString base = i % 7 == 0    ? QStringLiteral("製図 %1").arg(i)
                             : i % 11 == 0 ? QStringLiteral(".hidden%1").arg(i)
                                           : QStringLiteral("file%1").arg(i);
        WriteRandomFile(folder + base + kExtensions.at(rng.bounded(int(kExtensions.size()))), rng);
    }
}

void ChangeTree(const QString& root, unsigned seed)
{
    QRandomGenerator rng(seed);
    const QStringList files = Files(root);
    for (int i = 0; i < files.size(); ++i) {
        // Each file is deleted with chance 1/6, rewritten with chance 1/6, and otherwise left
        // alone.
        const int action = rng.bounded(6);
        if (action == 0) {
            QFile::setPermissions(files[i], QFile::ReadOwner | QFile::WriteOwner);
            QFile::remove(files[i]);
        } else if (action == 1) {
            WriteRandomFile(files[i], rng);
            // Replaces the old mtime that WriteRandomFile just set with one under 50 seconds ago.
            SetMtime(files[i], rng.bounded(0, 50), long(rng.bounded(1000000000)));
        }
    }
    QStringList folders = Folders(root);
    folders.removeAll(root);
    // Drops root from the choice, so one subfolder goes together with all its content.
    if (!folders.isEmpty()) QDir(folders.at(rng.bounded(int(folders.size())))).removeRecursively();
    // Listed again so no new file is placed in the removed folder; root stays in the list, so it
    // is never empty.
    folders = Folders(root);
    for (int i = 0; i < 5; ++i)
        WriteRandomFile(
            folders.at(rng.bounded(int(folders.size()))) + QStringLiteral("new%1.txt").arg(i), rng);
    QDir().mkpath(root + u"added/deeper/");
    WriteRandomFile(root + u"added/deeper/n.dwg", rng);
}

} // namespace velv::test
