/*
 * Helpers for the folder dialogs. They pick the folder where a chooser or the browser starts and
 * check a typed folder. They also keep a sub-folder selection as a "|"-separated list of names
 * that each click on a direct child of either base folder switches on or off.
 */
#include "engine/FolderChoice.h"

#include "engine/FileOps.h"
#include "engine/FolderQuestions.h"
#include "engine/SelectionRules.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "settings/FileListModel.h"

namespace velv {

QString ChooserStartFolder(const QString& path)
{
    const QString folder = WithTrailingBackslash(path);
    // CheckFolderOfPath shows its box when the folder fails; the chooser then starts at "/".
    if (!folder.isEmpty() && CheckFolderOfPath(folder, true)) return folder;
    return QStringLiteral("/");
}

bool AcceptChosenFolder(QString& text)
{
    if (text.isEmpty()) {
        InfoBox(QStringLiteral("ﾌｫﾙﾀﾞ名を入力してください。"));
        return false;
    }
    // The text gains its trailing "/" in place, and the caller sees this even when the folder is
    // refused.
    text = WithTrailingBackslash(text);
    QString folder;
    if (EnsureFolderInteractive(text, folder)) return true;
    InfoBox(QStringLiteral("ﾌｧｲﾙかﾌｫﾙﾀﾞが存在しないか、名前の指定が間違っています。"));
    return false;
}

QString BrowserStartFolder(const TDataRec& rec, const QString& entryName)
{
    if (entryName.isEmpty()) return rec.TagetDir;
    const QString path = ResolvePath(rec.TagetDir, entryName);
    // This is the folder part of the resolved entry; the backup's target is used when that folder
    // is missing.
    const QString folder = path.left(path.lastIndexOf(u'/') + 1);
    return FolderExists(folder) ? folder : rec.TagetDir;
}

QString CleanFolderList(QString list)
{
    // Example: "||a|||b|" becomes "a|b".
    while (list.contains(u"||"))
        list.replace(QStringLiteral("||"), QStringLiteral("|"));
    if (list.startsWith(u'|')) list.remove(0, 1);
    if (list.endsWith(u'|')) list.chop(1);
    return list;
}

bool IsDirectChildFolder(const QString& folder, const QString& base)
{
    // Example: with base "/t/", "/t/x/" leaves rest "x" and is accepted. "/t/x/y/" leaves "x/y"
    // and is refused, and "/t/" itself is refused by the size test.
    if (base.isEmpty() || folder.size() <= base.size()) return false;
    if (folder.left(base.size()).compare(base, Qt::CaseInsensitive) != 0) return false;
    QString rest = folder.mid(base.size());
    if (rest.endsWith(u'/')) rest.chop(1);
    return !rest.isEmpty() && !rest.contains(u'/');
}

namespace {

QString LastFolderName(QString folder)
{
    if (folder.endsWith(u'/')) folder.chop(1);
    return folder.mid(folder.lastIndexOf(u'/') + 1);
}

} // namespace

SubFolderClick ToggleSubFolder(QString& list, const QString& folder, const QString& base1,
                               const QString& base2, bool freeSelect)
{
    const QString clicked = WithTrailingBackslash(folder);
    const bool allowed = freeSelect || IsDirectChildFolder(clicked, WithTrailingBackslash(base1)) ||
                         IsDirectChildFolder(clicked, WithTrailingBackslash(base2));
    if (!allowed) {
        InfoBox(QStringLiteral("対象の直下以外は選択できません。"));
        return SubFolderClick::Refused;
    }
    const QString name = LastFolderName(clicked);
    if (name.isEmpty() || IsRevisionFolderName(name)) return SubFolderClick::Ignored;

    list = CleanFolderList(list);
    // Both the list and the name are wrapped in "|" so that only whole names match, case ignored.
    // At is then the index of the name's leading "|" in the wrapped list.
    const qsizetype at = (u'|' + list + u'|').toLower().indexOf((u'|' + name + u'|').toLower());
    // An added name goes to the front. For a removal from "a|b|c", "b" is found at 2, and removing
    // "|b" from index 1 leaves "a|c". At index 0, the name and its following "|" go, and a lone
    // "b" leaves "".
    if (at < 0)
        list = list.isEmpty() ? name : name + u'|' + list;
    else if (at == 0)
        list.remove(0, name.size() + 1);
    else
        list.remove(at - 1, name.size() + 1);
    return SubFolderClick::Toggled;
}

} // namespace velv
