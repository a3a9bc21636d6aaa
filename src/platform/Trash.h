#pragma once
// The freedesktop.org Trash: an item on the home file system goes to the home trash
// ($XDG_DATA_HOME/Trash), an item elsewhere to its file system's $topdir/.Trash/$uid
// (when an administrator made that folder) or $topdir/.Trash-$uid. Each item gets its
// info/<name>.trashinfo, so the desktop's trash can show and restore it.

#include <QString>

namespace velv {

// Moves the file, folder or link at `path` into the trash, silently; 0 or errno. A link is
// moved as a link; its target is never touched.
// `trashed`, when given, receives where the item now lies (in the trash's files/ folder).
int MoveToTrash(const QString& path, QString* trashed = nullptr);

class DestFolder;
// The same for the entry `name` of an opened folder, moved from there (a folder put in its
// place by a link is never followed); `path` is where the user knows it from, for the trash's
// own record and the choice of trash.
int MoveToTrashFrom(const DestFolder& folder, const QString& name, const QString& path,
                    QString* trashed = nullptr);

// Puts an item MoveToTrash moved to `trashed` back at `path`, where nothing may stand, and
// drops its info file; 0 or errno.
int PutBackFromTrash(const QString& trashed, const QString& path);
// The same at the name `name` of an opened folder.
int PutBackFromTrashInto(const QString& trashed, const DestFolder& folder, const QString& name);

// The home trash folder ($XDG_DATA_HOME/Trash/, default ~/.local/share/Trash/).
QString HomeTrashDir();

} // namespace velv
