/*
 * Gives the text component its clipboard, version, product-name and message services, answering
 * from the running Qt application rather than from any file resource. Clipboard text goes through
 * NormalizeToCrLf before it is returned, so callers get CR LF breaks only. A string-list failure
 * becomes one fixed message per TListError kind, and that message is shown through ShowAppMessage.
 */
#include "textview/AppServices.h"

#include "platform/MessageBox.h"
#include "text/JUStrings.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>

namespace velv {

QString NormalizeToCrLf(const QString& text)
{
    QString out;
    // Reserves one extra character per 16 for lone CR or LF that grow into two; a 160-character
    // text reserves 170.
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            out += u"\r\n";
            // A CR directly followed by LF is one break, so the LF is skipped and "a\r\nb" yields
            // one CR LF, not two.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

QString ReadClipboardText()
{
    // Without a GUI application there is no clipboard to ask, so a console instance answers empty.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) return {};
    return NormalizeToCrLf(data->text());
}

bool ReadFileVersionInfo(const QString& path, TMyFileVersionInfo& info)
{
    info = {};
    const QString self = QCoreApplication::applicationFilePath();
    // Canonical paths compare the files themselves, so a link or relative path to the running
    // program still matches; a missing file canonicalises to empty and does not match.
    if (self.isEmpty() ||
        QFileInfo(path).canonicalFilePath() != QFileInfo(self).canonicalFilePath())
        return false;
    info.CompanyName = QCoreApplication::organizationName();
    info.ProductName = QCoreApplication::applicationName();
    info.FileVersion = QCoreApplication::applicationVersion();
    info.ProductVersion = info.FileVersion;
    info.OriginalFilename = QFileInfo(self).fileName();
    info.InternalName = QFileInfo(self).completeBaseName();
    return true;
}

QString GetAppProductName()
{
    const QString name = QCoreApplication::applicationName();
    if (!name.isEmpty()) return name;
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void ShowAppMessage(const QString& text)
{
    InfoBox(text);
}

void ShowListError(TListError error)
{
    switch (error) {
    case TListError::None:
        return;
    case TListError::Duplicate:
        ShowAppMessage(QStringLiteral("文字列リストは重複を許しません"));
        return;
    case TListError::TooLarge:
        ShowAppMessage(QStringLiteral("データが大きすぎて操作が完了できませんでした"));
        return;
    case TListError::Failed:
        ShowAppMessage(QStringLiteral("操作が完了できませんでした"));
        return;
    }
}

} // namespace velv
