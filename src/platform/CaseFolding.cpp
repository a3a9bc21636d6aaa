#include "platform/CaseFolding.h"

#include "platform/FileSystem.h"

#include <QSet>
#include <cerrno>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>

namespace velv {

namespace {

enum class Probe { Folds, Keeps, Unknown };

// `name` with the case of its ASCII letters turned around: every file system that folds
// case at all folds those alike.
QString OtherCase(const QString& name)
{
    QString out = name;
    for (QChar& c : out) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
        else if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return out;
}

// Asked of a name the folder already holds, so nothing is written: writing would change
// the folder's stamp and cost the listings kept of it (ListingCache).
Probe ByExistingName(const DestFolder& folder)
{
    QList<FolderEntry> entries;
    if (ListFolder(folder, entries, nullptr, nullptr, ListDetail::KindsOnly) == ListStatus::Failed)
        return Probe::Unknown;
    QSet<QString> names;
    for (const FolderEntry& e : std::as_const(entries))
        names.insert(e.name);
    for (const FolderEntry& e : std::as_const(entries)) {
        const QString other = OtherCase(e.name);
        if (other == e.name) continue;
        if (names.contains(other)) return Probe::Keeps; // both spellings are there
        FolderEntry found;
        const int err = StatIn(folder, other, found);
        if (err == 0) return Probe::Folds;
        if (err == ENOENT) return Probe::Keeps;
    }
    return Probe::Unknown;
}

// An empty folder: a file is made there and asked for in the other case.
Probe ByNewName(const DestFolder& folder)
{
    QString probe;
    if (CreateTempIn(folder, QStringLiteral("case"), probe) != 0) return Probe::Unknown;
    // The name is new and random: found in the other case, it can only be the same file.
    FolderEntry found;
    const int err = StatIn(folder, OtherCase(probe), found);
    RemoveFileIn(folder, probe);
    return err == 0 ? Probe::Folds : err == ENOENT ? Probe::Keeps : Probe::Unknown;
}

// For a folder that can be neither read nor written, where a wrong guess costs nothing: no
// copy lands there anyway. FUSE mounts tell nothing of the file system behind them.
bool ByKind(int fd)
{
    struct statfs fs;
    if (::fstatfs(fd, &fs) == 0) {
        switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x4D44:     // FAT
        case 0x2011BAB0: // exFAT
        case 0xFF534D42: // CIFS
        case 0xFE534D42: // SMB2
        case 0x517B:     // SMB
            return true;
        default:
            break;
        }
    }
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
}

} // namespace

bool FoldsCase(const DestFolder& folder)
{
    Probe answer = ByExistingName(folder);
    if (answer == Probe::Unknown) answer = ByNewName(folder);
    if (answer == Probe::Unknown) return ByKind(folder.fd());
    return answer == Probe::Folds;
}

bool CaseFoldingCache::Folds(const QString& root)
{
    const auto it = mFolds.constFind(root);
    if (it != mFolds.constEnd()) return it.value();
    DestFolder folder;
    if (OpenFolderBelow(root, {}, folder, false) != 0) return false;
    const bool folds = FoldsCase(folder);
    mFolds.insert(root, folds);
    return folds;
}

} // namespace velv
