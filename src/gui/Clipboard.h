#pragma once
// Putting text and files on the system clipboard from a command, and taking files from it.

#include <QString>
#include <QStringList>

namespace velv {

// Puts `text` on the system clipboard as text; "Error:CLP1" when there is no clipboard,
// "Error:CLP2" when it did not take the text. False after the box.
bool PutTextOnClipboard(const QString& text);

// The program's copy of files: the copy buffer takes them, and the system clipboard too, so
// a file manager can paste them.
void CopyFiles(const QStringList& paths);

// What a paste copies: the files on the system clipboard (copied here or in a file manager),
// else the copy buffer.
QStringList PasteSources();
// Whether a paste has anything to copy; cheap enough for enabling a command.
bool CanPaste();

} // namespace velv
