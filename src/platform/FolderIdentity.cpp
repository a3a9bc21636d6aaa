/*
 * Tells which folder a path reaches now: stat, with links followed, gives the folder's device and
 * inode, while a separate lstat walk over each existing part of the path tells whether any part is
 * a link. KeepsInodeNumbers judges by mount type whether an inode number can be trusted.
 */
#include "platform/FolderIdentity.h"

#include "platform/FileSystem.h"

#include <sys/stat.h>

namespace velv {

namespace {

// Looks at each existing part of the path without following it, the last one included.
bool PassesThroughLink(const QString& folder)
{
    const QString path = WithoutTrailingSlash(folder);
    // Prefixes up to each "/" after the first character, then the whole path: "/mnt/x" checks
    // "/mnt", then "/mnt/x"; the first part that cannot be looked at ends the walk with false.
    for (qsizetype end = path.indexOf(u'/', 1);; end = path.indexOf(u'/', end + 1)) {
        struct stat st;
        if (::lstat(NativePath(end < 0 ? path : path.left(end)).constData(), &st) != 0)
            return false;
        if (S_ISLNK(st.st_mode)) return true;
        if (end < 0) return false;
    }
}

} // namespace

FolderIdentity FolderIdentityOf(const QString& folder)
{
    FolderIdentity id;
    if (folder.isEmpty()) return id;
    id.throughLink = PassesThroughLink(folder);
    struct stat st;
    if (::stat(NativePath(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        id.exists = true;
        id.device = quint64(st.st_dev);
        id.inode = quint64(st.st_ino);
    }
    return id;
}

bool KeepsInodeNumbers(const QString& type)
{
    if (type.startsWith(u"fuse.")) return false;
    for (const char16_t* madeUp :
         {u"fuse", u"fuseblk", u"vfat", u"msdos", u"exfat", u"cifs", u"smb3", u"smbfs"})
        if (type == QStringView(madeUp)) return false;
    return true;
}

} // namespace velv
