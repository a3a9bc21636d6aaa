/*
 * Walks folders depth first looking for a program file. Entries are tested in listing order, and
 * the walk stops at the first hit or as soon as `keepGoing` answers false.
 */
#include "engine/ProgramSearch.h"

#include "engine/FileOps.h"
#include "platform/FileSystem.h"

namespace velv {

namespace {

// False when the search was stopped; `found` is set when the file turned up.
bool SearchFolder(const QString& folder, const QString& fileName, const QString& folderPart,
                  const std::function<bool()>& keepGoing, QString& found)
{
    QList<FolderEntry> entries;
    ListFolder(folder, entries, nullptr, nullptr, ListDetail::KindsOnly);
    for (const FolderEntry& e : std::as_const(entries)) {
        if (keepGoing && !keepGoing()) return false;
        if (e.isFile && e.name.compare(fileName, Qt::CaseInsensitive) == 0) {
            found = folder;
            return true;
        }
        // The whole path is tested, not just the name. Once a parent's path contains `folderPart`,
        // every folder below it is entered, and an empty `folderPart` enters them all.
        if (e.isDir && !e.isLink && (folder + e.name).toLower().contains(folderPart)) {
            if (!SearchFolder(folder + e.name + u'/', fileName, folderPart, keepGoing, found))
                return false;
            // A false return means the search was stopped and goes straight up; a filled `found`
            // also ends the walk.
            if (!found.isEmpty()) return true;
        }
    }
    return true;
}

} // namespace

QString FindProgramFolder(const QString& root, const QString& fileName, const QString& folderPart,
                          const std::function<bool()>& keepGoing)
{
    QString found;
    SearchFolder(WithTrailingBackslash(root), fileName, folderPart.toLower(), keepGoing, found);
    return found;
}

} // namespace velv
