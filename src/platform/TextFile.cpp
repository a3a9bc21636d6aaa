#include "platform/TextFile.h"

#include "platform/FileSystem.h"
#include "platform/SafeRead.h"
#include "text/CharCode.h"

#include <QMutex>
#include <QStringDecoder>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <utility>

namespace velv {

namespace {

struct Utf8Tally
{
    qsizetype multiByte = 0; // well-formed sequences of two or more bytes
    qsizetype bad = 0;       // bytes that start no well-formed sequence
};

// Length of the well-formed UTF-8 sequence at `i`, 0 when there is none.
int SequenceLength(const QByteArray& b, qsizetype i)
{
    const auto at = [&b](qsizetype k) { return static_cast<unsigned char>(b[k]); };
    const unsigned char c = at(i);
    if (c < 0x80) return 1;
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > b.size()) return 0;
    if (at(i + 1) < low || at(i + 1) > high) return 0;
    for (int k = 2; k < length; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
    return length;
}

Utf8Tally TallyUtf8(const QByteArray& bytes)
{
    Utf8Tally tally;
    for (qsizetype i = 0; i < bytes.size();) {
        const int length = SequenceLength(bytes, i);
        if (length == 0) {
            ++tally.bad;
            ++i;
            continue;
        }
        if (length > 1) ++tally.multiByte;
        i += length;
    }
    return tally;
}

bool DecodesCleanly(QStringDecoder&& decoder, const QByteArray& bytes, QString& text)
{
    if (!decoder.isValid()) return false;
    text = decoder(bytes);
    return !decoder.hasError();
}

// The text after a byte-order mark that lost, changed or gained a few bytes: the fewest
// leading bytes whose removal leaves valid UTF-8. False when the text does not start with
// what is left of a mark, or no such cut exists.
bool TextAfterDamagedMark(const QByteArray& b, QString& text)
{
    const auto at = [&b](qsizetype k) {
        return k < b.size() ? static_cast<unsigned char>(b[k]) : 0;
    };
    const bool looksLikeMark =
        at(0) == 0xEF || (at(0) == 0xBB && at(1) == 0xBF) || (at(1) == 0xBB && at(2) == 0xBF);
    if (!looksLikeMark) return false;
    constexpr qsizetype kMarkReach = 8;
    for (qsizetype cut = 1; cut <= kMarkReach && cut <= b.size(); ++cut)
        if (DecodesCleanly(QStringDecoder(QStringDecoder::Utf8), b.mid(cut), text)) return true;
    return false;
}

QString Decoded(QString text, TextDecoding how, TextDecoding* decoding)
{
    if (decoding) *decoding = how;
    return text;
}

} // namespace

QString DecodeText(const QByteArray& bytes, TextDecoding* decoding)
{
    if (bytes.startsWith("\xFF\xFE"))
        return Decoded(QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2)), TextDecoding::Utf16,
                       decoding);
    if (bytes.startsWith("\xFE\xFF"))
        return Decoded(QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2)), TextDecoding::Utf16,
                       decoding);
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        // The mark is gone; a second one is text, such as a file name that begins with it in
        // the first line of a record, and must stay.
        const QByteArray body = bytes.mid(3);
        if (DecodesCleanly(
                QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom), body,
                text))
            return Decoded(text, TextDecoding::Utf8, decoding);
        return Decoded(QString::fromUtf8(body), TextDecoding::Utf8BadBytes, decoding);
    }
    if (DecodesCleanly(QStringDecoder(QStringDecoder::Utf8), bytes, text)) {
        // A mark that went through a converter that did not know it.
        if (text.startsWith(QChar::ReplacementCharacter))
            return Decoded(text.mid(1), TextDecoding::Utf8RepairedMark, decoding);
        return Decoded(text, TextDecoding::Utf8, decoding);
    }
    if (TextAfterDamagedMark(bytes, text))
        return Decoded(text, TextDecoding::Utf8RepairedMark, decoding);
    // CP932 text has few byte pairs that happen to be well-formed UTF-8; UTF-8 text with a
    // stray byte has many. Such a file is damaged UTF-8, never a legacy file to guess at.
    const Utf8Tally tally = TallyUtf8(bytes);
    if (tally.multiByte <= tally.bad && DecodeAnsiExact(bytes, text))
        return Decoded(text, TextDecoding::Legacy, decoding);
    return Decoded(QString::fromUtf8(bytes), TextDecoding::Damaged, decoding);
}

QStringList SplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n') continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) lines.append(text.mid(start));
    return lines;
}

namespace {

// A refused file (a link, a FIFO, a device, one too large) reads as one that failed.
ReadResult ResultOf(OwnFileRead read)
{
    switch (read) {
    case OwnFileRead::Ok:
        return ReadResult::Ok;
    case OwnFileRead::Missing:
        return ReadResult::Missing;
    case OwnFileRead::NotRegular:
    case OwnFileRead::TooLarge:
    case OwnFileRead::Failed:
        break;
    }
    return ReadResult::Failed;
}

} // namespace

ReadResult ReadTextLines(const QString& path, QStringList& lines, TextDecoding* decoding)
{
    lines.clear();
    QByteArray bytes;
    const ReadResult result = ResultOf(ReadOwnFile(path, bytes));
    if (result == ReadResult::Ok) lines = SplitLines(DecodeText(bytes, decoding));
    return result;
}

namespace {

// `bytes` up to the end of its last whole line. In UTF-8 and CP932 a line end byte is never
// part of a longer character; in UTF-16 a line end is a whole unit.
void KeepWholeLines(QByteArray& bytes)
{
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (!utf16) {
        qsizetype end = bytes.size();
        while (end > 0 && bytes[end - 1] != '\n' && bytes[end - 1] != '\r')
            --end;
        bytes.truncate(end);
        return;
    }
    const bool little = bytes[0] == '\xFF';
    qsizetype end = bytes.size() & ~qsizetype(1);
    for (; end > 2; end -= 2) {
        const char low = little ? bytes[end - 2] : bytes[end - 1];
        const char high = little ? bytes[end - 1] : bytes[end - 2];
        if (high == 0 && (low == '\n' || low == '\r')) break;
    }
    bytes.truncate(std::max<qsizetype>(end, 2));
}

} // namespace

ReadResult ReadTextLinesHead(const QString& path, QStringList& lines, qint64 cap, bool& cut)
{
    return ReadTextLinesHeadIn(AT_FDCWD, path, lines, cap, cut);
}

ReadResult ReadTextLinesHeadIn(int dirFd, const QString& name, QStringList& lines, qint64 cap,
                               bool& cut)
{
    lines.clear();
    QByteArray bytes;
    const ReadResult result = ResultOf(ReadOwnFileHeadIn(dirFd, name, bytes, cap, cut));
    if (result != ReadResult::Ok) return result;
    if (cut) KeepWholeLines(bytes);
    lines = SplitLines(DecodeText(bytes));
    return result;
}

QString BrokenCopyPath(const QString& path)
{
    return path + u".broken";
}

namespace {

bool KeepBrokenOriginal(const QString& path, const QByteArray& bytes)
{
    const QString broken = BrokenCopyPath(path);
    QByteArray kept;
    if (ReadOwnFile(broken, kept) == OwnFileRead::Ok && kept == bytes) return true;
    return WriteFileReplacing(broken, bytes) == 0;
}

// A std mutex, not Qt's: a ThreadSanitizer build sees its waits, never those inside Qt.
std::mutex gNoticeMutex;
QStringList gNotices;

void LeaveNotice(const QString& text)
{
    QMutexLocker lock(&gNoticeMutex);
    if (!gNotices.contains(text)) gNotices.append(text);
}

void NoteOnStandardError(const QString& text)
{
    QString line = text;
    line.replace(u'\r', u' ');
    std::fputs((line + u'\n').toLocal8Bit().constData(), stderr);
}

} // namespace

ReadResult ReadSettingsLines(const QString& path, QStringList& lines, qint64 maxBytes)
{
    lines.clear();
    QByteArray bytes;
    const OwnFileRead read = ReadOwnFile(path, bytes, maxBytes);
    if (read == OwnFileRead::Missing) return ReadResult::Missing;
    if (read != OwnFileRead::Ok) {
        NoteOnStandardError(OwnFileProblemText(path, read));
        return ReadResult::Failed;
    }
    TextDecoding decoding = TextDecoding::Utf8;
    const QString text = DecodeText(bytes, &decoding);
    if (decoding == TextDecoding::Damaged || decoding == TextDecoding::Utf8BadBytes ||
        decoding == TextDecoding::Utf8RepairedMark) {
        // Without a copy of the original, the save that follows would be the end of it.
        if (!KeepBrokenOriginal(path, bytes)) {
            NoteOnStandardError(path + u"\rは文字ｺｰﾄﾞが壊れていて、元のﾌｧｲﾙを" +
                                BrokenCopyPath(path) + u"に保存できませんでした。");
            return ReadResult::Failed;
        }
        const QString told = path +
                             u"\rは文字ｺｰﾄﾞが壊れています。読めない文字は置き換えて読み込みました。"
                             u"元のﾌｧｲﾙは\r" +
                             BrokenCopyPath(path) + u"\rに保存しました。";
        // UTF-8 with a damaged mark or a few bad bytes keeps its code; only those bytes are
        // lost, and the copy holds them. A file that is neither UTF-8 nor CP932 was a
        // guess: the user is told.
        NoteOnStandardError(told);
        if (decoding == TextDecoding::Damaged) LeaveNotice(told);
    }
    lines = SplitLines(text);
    return ReadResult::Ok;
}

QStringList TakeSettingsNotices()
{
    QMutexLocker lock(&gNoticeMutex);
    return std::exchange(gNotices, {});
}

bool WriteTextLinesUtf8Bom(const QString& path, const QStringList& lines)
{
    QByteArray out("\xEF\xBB\xBF");
    for (const QString& line : lines) {
        out += line.toUtf8();
        out += "\r\n";
    }
    // Through a temporary file renamed over the name, relative to the folder: a link at the
    // name is replaced, never written through (a save file follows it).
    return WriteFileReplacing(path, out) == 0;
}

} // namespace velv
