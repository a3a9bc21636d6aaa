/*
 * Creates folders and checks them for the folder dialogs, telling the user in a message box why a
 * folder is refused; EnsureFolderInteractive asks first, then creates through CreateFolderChecked,
 * then makes the write test.
 */
#include "engine/FolderQuestions.h"

#include "engine/FileOps.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

namespace velv {

bool CreateFolderChecked(const QString& folder)
{
    // A 0 from MakeFolderPath is not enough: the folder must also exist afterwards. An empty name
    // goes straight to the message.
    if (!folder.isEmpty() && MakeFolderPath(folder) == 0 && FolderExists(folder)) return true;
    InfoBox(folder + u'\r' + u"は作成できません。" + u'\r' +
            u"ﾌｫﾙﾀﾞ名として使えない文字を使用しているか、" + u'\r' +
            u"同名のﾌｧｲﾙが既に存在します。" + u'\r' + u'\r' + u"ﾌｫﾙﾀﾞ名に次の文字は使えません。" +
            u'\r' + u"( / およびNUL文字 )");
    return false;
}

bool EnsureFolderInteractive(const QString& folderIn, QString& folderOut)
{
    // Every false return leaves folderOut as the caller's text; only the last step swaps in the
    // slashed form.
    folderOut = folderIn;
    const QString folder = WithTrailingBackslash(folderIn);
    if (!FolderExists(folder)) {
        const QString question = folder + u'\r' + u"ﾌｫﾙﾀﾞは存在しません。新しく作成しますか？";
        if (AskYesNo(question) != Answer::Yes) return false;
        if (!CreateFolderChecked(folder)) return false;
    }
    if (!CanWriteFolder(folder, true)) return false;
    folderOut = folder;
    return true;
}

} // namespace velv
