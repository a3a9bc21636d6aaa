#include "gui/Clipboard.h"

#include "engine/FileActions.h"
#include "platform/MessageBox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace velv {

bool PutTextOnClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        InfoBox(QStringLiteral("Error:CLP1"));
        return false;
    }
    clipboard->setText(text);
    // Another program may own the clipboard and refuse: read back what it holds now.
    if (clipboard->text() != text) {
        InfoBox(QStringLiteral("Error:CLP2"));
        return false;
    }
    return true;
}

void CopyFiles(const QStringList& paths)
{
    CopiedFileList().assign(paths);
    // Without a clipboard the copy buffer still serves a paste inside the program.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setMimeData(CopiedFilesMimeData(paths));
}

QStringList PasteSources()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QStringList offered = clipboard ? CopiedFilesOf(clipboard->mimeData()) : QStringList();
    return offered.isEmpty() ? CopiedFileList().paths() : offered;
}

bool CanPaste()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return !CopiedFileList().isEmpty() || (clipboard && OffersCopiedFiles(clipboard->mimeData()));
}

} // namespace velv
