#pragma once
// Reading the program's own small files (settings, file lists, the records it leaves in
// folders). Such a file may sit on someone else's USB stick or in a folder another user can
// write, so it is read only when it is what it claims to be: a regular file of a sensible
// size. A link, a FIFO, a device or a socket under one of our names is refused without
// being followed, waited on or read.

#include <QByteArray>
#include <QString>

namespace velv {

enum class OwnFileRead { Ok, Missing, NotRegular, TooLarge, Failed };

// Far above any real settings file or folder record (a record of a million files is
// some 100 MB), far below what would exhaust memory once decoded.
inline constexpr qint64 kMaxOwnFileBytes = qint64(256) << 20;

// The whole content of `path` when it is a regular file of at most `cap` bytes. The last
// component is not followed; the open does not block, so a FIFO cannot stall the caller.
OwnFileRead ReadOwnFile(const QString& path, QByteArray& bytes, qint64 cap = kMaxOwnFileBytes);
// The same for a file of which only the first `cap` bytes are of use: a larger one is read
// that far (never further) and `cut` says so. Ok then holds what was read.
OwnFileRead ReadOwnFileHead(const QString& path, QByteArray& bytes, qint64 cap, bool& cut);
// The same for the file `name` of the folder open at `dirFd`.
OwnFileRead ReadOwnFileHeadIn(int dirFd, const QString& name, QByteArray& bytes, qint64 cap,
                              bool& cut);

// The user's message for a refused or unreadable file; empty for Ok and Missing.
QString OwnFileProblemText(const QString& path, OwnFileRead result);

} // namespace velv
