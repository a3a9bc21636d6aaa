#pragma once
// Character codes of the text files the text view reads and writes: detection,
// decoding to UTF-16 and encoding back, line-end kinds, and the "ANSI-ex" escaping that
// keeps characters outside the ANSI code page (CP932) through an 8-bit string.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>

namespace velv {

enum TCharCode : std::uint8_t {
    cdAuto = 0,
    cdSJis = 1,
    cdUTF_16LE_BOM = 2,
    cdUTF_16LE = 3,
    cdUTF_16BE_BOM = 4,
    cdUTF_16BE = 5,
    cdUTF_8_BOM = 6,
    cdUTF_8 = 7,
    cdUTF_7 = 8,
    cdJIS = 9,
    cdEUC = 10,
    cdBIN = 11,
    cdNull = 12,
};

enum TEOLCode : std::uint8_t { nlCRLF = 0, nlCR = 1, nlLF = 2 };

// "\r", "\n", or "\r\n" for every other value.
QString EolString(TEOLCode eol);

// The text shown in place of a file whose bytes could not be decoded.
QString UnreadableText();

// Windows code page numbers name the encodings on the detector's side.
TCharCode CodePageToCharCode(int codePage);
// Best code page of a sample as the encoding detector sees it (ICU's detector, plus the
// two cases it does not cover: plain 7-bit text and UTF-7).
int DetectCodePage(QByteArrayView sample);
TCharCode CheckShiftJisBytes(QByteArrayView sample);
// More than 1 percent of the characters are hiragana or katakana (or the text is empty).
bool HasKanaShare(QStringView text);
// Never answers cdAuto or cdNull.
TCharCode DetectCharCode(QByteArrayView sample);

// A signature at the start overrides `code`; the result ends before its first U+0000.
QString DecodeBytes(QByteArrayView bytes, qsizetype start, qsizetype count, TCharCode code);
// The bytes WriteTextFile writes for `text` (cdAuto chooses CP932 or UTF-8 with signature).
QByteArray EncodeText(QStringView text, TCharCode code);

// `code` in: cdAuto to detect, else the code to use; out: the code used, cdBIN or cdNull.
// `size` in: bytes to read, -1 for the whole file; out: bytes read.
QString ReadTextFile(const QString& path, TCharCode& code, qint64& size);
bool WriteTextFile(const QString& path, QStringView text, TCharCode code);

QByteArray EncodeAnsiEx(QStringView text);
QString DecodeAnsiEx(QByteArrayView bytes);
// CP932 bytes of the first n characters of `text`.
qsizetype AnsiByteLength(QStringView text, qsizetype n);

// CP932 conversions with the code page's default character for what does not convert.
QString DecodeAnsi(QByteArrayView bytes);
// CP932 that refuses instead: false when a byte sequence is no character of the code page.
// A lead byte at the very end, its second byte missing (a file cut short), is left out
// rather than failing the whole text.
bool DecodeAnsiExact(QByteArrayView bytes, QString& text);
QByteArray EncodeAnsi(QStringView text);

} // namespace velv
