#pragma once
// Reading and writing the program's own text files. Readers honour a byte-order mark
// (UTF-8, UTF-16 LE/BE); text without one is UTF-8 when it is valid UTF-8, else CP932,
// the code page of the Windows installations such files come from. Lines may end in
// CR, LF or CR LF.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velv {

enum class ReadResult { Ok, Missing, Failed };

QString DecodeText(const QByteArray& bytes);
ReadResult ReadTextLines(const QString& path, QStringList& lines);
QStringList SplitLines(const QString& text);

// UTF-8 with byte-order mark, every line ended by CR LF; through a temporary file and a
// rename, so the old file stays whole when writing fails.
bool WriteTextLinesUtf8Bom(const QString& path, const QStringList& lines);

} // namespace velv
