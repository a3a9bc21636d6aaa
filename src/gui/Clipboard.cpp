#include "gui/Clipboard.h"

#include "platform/MessageBox.h"

#include <QClipboard>
#include <QGuiApplication>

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

} // namespace velv
