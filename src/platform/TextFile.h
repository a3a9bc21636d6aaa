#pragma once
// Reading and writing the program's own text files. Readers honour a byte-order mark
// (UTF-8, UTF-16 LE/BE); text without one, or with a damaged one, is UTF-8 when it is valid
// UTF-8, CP932 (the code page of the Windows installations such files come from) only when
// the whole of it reads as CP932 and it does not look like UTF-8 with a few bad bytes; what
// is neither is damaged. Lines may end in CR, LF or CR LF. Only regular files of a sensible
// size are read (platform/SafeRead.h).

#include "platform/SafeRead.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velv {

enum class ReadResult { Ok, Missing, Failed };

enum class TextDecoding {
    Utf8,
    Utf8RepairedMark, // a damaged byte-order mark before valid UTF-8, dropped
    Utf16,
    Legacy,       // CP932
    Utf8BadBytes, // a whole byte-order mark, then UTF-8 with bad bytes, replaced
    Damaged,      // neither: read as UTF-8 with the bad bytes replaced
};

QString DecodeText(const QByteArray& bytes, TextDecoding* decoding = nullptr);
// A link, FIFO, device or oversized file answers Failed.
ReadResult ReadTextLines(const QString& path, QStringList& lines, TextDecoding* decoding = nullptr);
// The lines within the first `cap` bytes of a file that may be far larger than any sound
// one of its kind: what lies beyond is not read, and `cut` says so; the line the cap went
// through is left out whole, so no half name or half number is taken for a line.
ReadResult ReadTextLinesHead(const QString& path, QStringList& lines, qint64 cap, bool& cut);
// The same for the file `name` of the folder open at `dirFd`.
ReadResult ReadTextLinesHeadIn(int dirFd, const QString& name, QStringList& lines, qint64 cap,
                               bool& cut);
QStringList SplitLines(const QString& text);

// For the files the program re-saves from what it read (settings, backup list, file lists).
// A file that is refused or cannot be read answers Failed, its reason written to standard
// error (the caller shows its own error). A damaged one has its original bytes kept as
// path + ".broken" first, so the next save never destroys the only copy of what the user
// had; when that copy cannot be made, the file answers Failed. A file that was neither
// UTF-8 nor CP932 leaves a notice for the user (TakeSettingsNotices).
ReadResult ReadSettingsLines(const QString& path, QStringList& lines,
                             qint64 maxBytes = kMaxOwnFileBytes);
// The notices left since the last call, each once; the program shows them after loading.
QStringList TakeSettingsNotices();
QString BrokenCopyPath(const QString& path);
// UTF-8 with byte-order mark, every line ended by CR LF; through a temporary file and a
// rename, so the old file stays whole when writing fails.
bool WriteTextLinesUtf8Bom(const QString& path, const QStringList& lines);

} // namespace velv
