/*
 * Gives the default JobHost answers and the two path checks every host shares. The checks touch
 * only the file system and hand back their error line through `line`.
 */
#include "engine/JobHost.h"

#include "platform/FileSystem.h"

namespace velv {

bool TPrintLevels::Shows(Vis level) const
{
    // StatusOrFile shows when either status or file lines are on. A value the switch does not name
    // falls through to shown.
    switch (level) {
    case Vis::Always:
        return true;
    case Vis::Status:
        return printlev1;
    case Vis::File:
        return printlev2;
    case Vis::Warning:
        return printlev3;
    case Vis::Error:
        return printlev4;
    case Vis::StatusOrFile:
        return printlev1 || printlev2;
    }
    return true;
}

TJobKinds JobHost::GetJobState(int, const TDataRec& rec, TbackUpState state)
{
    return JobKindsFor(rec, state);
}

void JobHost::CopyProgress(const TCopyProgress&) {}

Answer JobHost::AskSafeConfirm(const QString&)
{
    return Answer::No;
}

bool JobHost::CheckTagetpath_com(const TDataRec& rec, QString& line)
{
    return TagetPathCheck(rec, line);
}

bool JobHost::CheckSubcopyPath_com(const QString& path1, bool withmakefolderF, QString& line)
{
    return SubcopyPathCheck(path1, withmakefolderF, line);
}

bool TagetPathCheck(const TDataRec& r, QString& line)
{
    // An empty path would name the current folder: it is no target.
    if (!r.TagetDir.isEmpty() && FolderExists(r.TagetDir)) return true;
    // `line` is written only on failure; a found target leaves it untouched.
    line = u"Error:" + r.BackUpName + u"の対象ﾌｫﾙﾀﾞが見つかりません(022) " + r.TagetDir;
    return false;
}

bool SubcopyPathCheck(const QString& path1, bool withmakefolderF, QString& line)
{
    // An empty path fails with `line` untouched, so the worker counts no error for it.
    if (path1.isEmpty()) return false;
    if (FolderExists(path1)) return true;
    if (!withmakefolderF) {
        line = u"Error:" + path1 + u"が見つかりません(020)";
        return false;
    }
    // After creation the folder must also exist; a failed MakeFolderPath and a folder still
    // missing both give the (021) line.
    if (MakeFolderPath(path1) == 0 && FolderExists(path1)) return true;
    line = u"Error:" + path1 + u"が見つからないか、書き込みができません(021)";
    return false;
}

} // namespace velv
