#pragma once
// Path boxes take what the system takes. A character count (the 200 of older forms) would
// cut a pasted path silently, and the cut path would then be created and backed up; here
// the limit is the system's path limit in bytes of the file-name encoding, and text that
// does not fit is refused whole, with a message.

#include <QString>

class QLineEdit;

namespace velv {

// Bytes a folder path may take: the system's limit less the closing NUL.
qsizetype PathByteLimit();
// `path` with the "/" a folder path is kept with fits within PathByteLimit().
bool PathFits(const QString& path);
// "パスが長すぎます。…" for a path that does not fit.
QString PathTooLongText(const QString& path);
// Gives `box` the system's limit: an edit or paste that would not fit is refused (the box
// keeps its text) and PathTooLongText is shown.
void SetPathLimit(QLineEdit* box);

} // namespace velv
