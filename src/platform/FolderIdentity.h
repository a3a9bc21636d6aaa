#pragma once
// Which folder a path names: a share or drive that is mounted again keeps its mount, but a
// folder someone else replaced on the same drive — by a link to another folder, or by a
// new folder after renaming the old one aside — is no longer the folder the user chose.

#include <QString>

namespace velv {

struct FolderIdentity
{
    bool exists = false;
    quint64 device = 0, inode = 0; // of the folder the path reaches, links followed
    // The path itself or one of its parents is a symbolic link.
    bool throughLink = false;
    bool operator==(const FolderIdentity&) const = default;
};

// What `folder` names now. A folder that does not exist (yet) still tells whether the part
// of its path that exists passes through a link.
FolderIdentity FolderIdentityOf(const QString& folder);

// Whether a file system of `type` (as the mount table names it) gives a folder the same
// inode number for as long as the folder exists. FAT and exFAT drives, FUSE file systems
// and SMB clients number folders as they are looked at, so there a new number says nothing.
bool KeepsInodeNumbers(const QString& type);

} // namespace velv
