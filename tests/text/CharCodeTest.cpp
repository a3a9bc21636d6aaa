/*
 * Tests the character-code layer: detecting a byte buffer's encoding, reading a file with an
 * automatic or a given code, encoding text back, and the legacy code page helpers. The main sample
 * table pairs each byte string with the code DetectCharCode must report, the code ReadTextFile
 * must settle on, and the text it must yield. The round-trip test then requires EncodeText and
 * WriteTextFile to reproduce the exact bytes. Later tests cover binary and ambiguous input,
 * damaged input that must still read, partial and missing reads, the choice of signature on
 * writing, and the escaping ANSI variant, each file test in its own folder from MakeTempDir.
 */
#include "text/CharCode.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

using namespace velv;
using velv::test::MakeTempDir;
using velv::test::ReadFile;
using velv::test::WriteFile;

namespace {

// Reference text that every Japanese sample must decode to. It mixes kana, kanji and full-width
// punctuation with a CRLF in the middle, so each encoding's multi-byte and line-break handling are
// exercised together.
const QString kJapanese =
    QStringLiteral("バックアップを開始します。ファイルをコピーしました。\r\nエラーはありません。");

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// One row of the round-trip table. detected and read differ only where the reader tells more than
// the detector, as for the UTF-8 signature row.
struct Sample
{
    const char* name;
    QByteArray bytes;
    TCharCode detected; // DetectCharCode on the bytes
    TCharCode read;     // ReadTextFile with cdAuto
    // What ReadTextFile must return, and also the input that EncodeText must turn back into the
    // row's bytes exactly.
    QString text;
};

QList<Sample> Samples()
{
    const QByteArray sjis =
        Hex("836f8362834e83418362837682f08a4a8e6e82b582dc82b78142837483408343838b82f08352837381"
            "5b82b582dc82b582bd81420d0a83478389815b82cd82a082e882dc82b982f18142");
    const QByteArray euc =
        Hex("a5d0a5c3a5afa5a2a5c3a5d7a4f2b3abbbcfa4b7a4dea4b9a1a3a5d5a5a1a5a4a5eba4f2a5b3a5d4a1bc"
            "a4b7a4dea4b7a4bfa1a30d0aa5a8a5e9a1bca4cfa4a2a4eaa4dea4bba4f3a1a3");
    const QByteArray jis =
        Hex("1b244225502543252f2522254325572472332b3b4f2437245e24392123255525212524256b2472253325"
            "54213c2437245e2437243f21231b28420d0a1b244225282569213c244f2422246a245e243b247321231b"
            "2842");
    // Derived from kJapanese itself, while the other encodings are given as literal bytes.
    const QByteArray utf8 = kJapanese.toUtf8();
    // UTF-16 without a signature; the signature rows below prepend FF FE or FE FF to these same
    // two arrays.
    const QByteArray le =
        Hex("d030c330af30a230c330d73092308b95cb5957307e3059300230d530a130a430eb309230b330d430fc30"
            "57307e3057305f3002300d000a00a830e930fc306f3042308a307e305b3093300230");
    const QByteArray be =
        Hex("30d030c330af30a230c330d73092958b59cb3057307e3059300230d530a130a430eb309230b330d430fc"
            "3057307e3057305f3002000d000a30a830e930fc306f3042308a307e305b30933002");
    // Pure 7-bit text, turned into bytes with toLatin1 so each character is one byte.
    const QString ascii = QStringLiteral("Backup started.\r\nNo errors.");
    return {
        {"Shift_JIS", sjis, cdSJis, cdSJis, kJapanese},
        {"EUC-JP", euc, cdEUC, cdEUC, kJapanese},
        {"ISO-2022-JP", jis, cdJIS, cdJIS, kJapanese},
        {"UTF-7",
         QByteArray("+MNAwwzCvMKIwwzDXMJKVi1nLMFcwfjBZMAIw1TChMKQw6zCSMLMw1DD8MFcwfjBXMF8wAg"
                    "\r\n+MKgw6TD8MG8wQjCKMH4wWzCTMAI-"),
         cdUTF_7, cdUTF_7, kJapanese},
        {"UTF-8", utf8, cdUTF_8, cdUTF_8, kJapanese},
        // The signature variant is only told apart by the reader.
        {"UTF-8 signature", "\xEF\xBB\xBF" + utf8, cdUTF_8, cdUTF_8_BOM, kJapanese},
        {"UTF-16LE signature", "\xFF\xFE" + le, cdUTF_16LE_BOM, cdUTF_16LE_BOM, kJapanese},
        {"UTF-16BE signature", "\xFE\xFF" + be, cdUTF_16BE_BOM, cdUTF_16BE_BOM, kJapanese},
        // Without a signature, the share of kana decides.
        {"UTF-16LE", le, cdUTF_16LE, cdUTF_16LE, kJapanese},
        {"UTF-16BE", be, cdUTF_16BE, cdUTF_16BE, kJapanese},
        // Plain 7-bit text counts as the ANSI code page.
        {"ASCII", ascii.toLatin1(), cdSJis, cdSJis, ascii},
    };
}

// For each sample, detection runs on the raw bytes first. A file read with cdAuto must then report
// the expected code and the full byte count, and encoding or writing in that code must give back
// identical bytes. SCOPED_TRACE tags each failure with the sample name.
TEST(CharCode, DetectsAndRoundTripsEverySample)
{
    const QString dir = MakeTempDir(QStringLiteral("codes"));
    for (const Sample& s : Samples()) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(DetectCharCode(s.bytes), s.detected);
        // The sample name is the file name, so every sample gets its own file in the folder.
        const QString path = dir + QString::fromLatin1(s.name) + u".txt";
        WriteFile(path, s.bytes);
        // code is in/out: cdAuto asks ReadTextFile to detect, and on return it holds the code that
        // was used.
        TCharCode code = cdAuto;
        // -1 asks for the whole file; the call replaces it with the number of bytes read.
        qint64 size = -1;
        const QString text = ReadTextFile(path, code, size);
        EXPECT_EQ(code, s.read);
        EXPECT_EQ(size, s.bytes.size());
        EXPECT_EQ(text, s.text);
        // code carries the signature variant, so EncodeText must reproduce a signature exactly
        // when the file had one.
        EXPECT_EQ(EncodeText(text, code), s.bytes);
        ASSERT_TRUE(WriteTextFile(path, text, code));
        EXPECT_EQ(ReadFile(path), s.bytes);
    }
}

TEST(CharCode, AmbiguousAndBinarySamples)
{
    // UTF-16 text without kana and without a signature: our detector recognises it (the
    // kana share alone would call it binary).
    const QByteArray en16 =
        Hex("4200610063006b0075007000200073007400610072007400650064002e000d000a004e006f0020006500"
            "720072006f00720073002e00");
    // DetectCharCode finds UTF-16LE on its own, while CheckShiftJisBytes on the same bytes answers
    // cdBIN.
    EXPECT_EQ(DetectCharCode(en16), cdUTF_16LE);
    EXPECT_EQ(CheckShiftJisBytes(en16), cdBIN);

    // Headers of a picture, a program and an archive.
    for (const char* hex : {"89504e470d0a1a0a0000000d49484452000001000000010008060000005c72a866",
                            "7f454c460201010000000000000000000300", "504b0304140000000800"})
        EXPECT_EQ(DetectCharCode(Hex(hex)), cdBIN) << hex;
    // Plain ASCII with letters after a plus sign is no UTF-7.
    for (const char* text : {"size+overhead 10", "Copy A+Programs", "Build C++abc done",
                             "total 1+12345678", "a+b=c\r\n"})
        EXPECT_EQ(DetectCharCode(QByteArray(text)), cdSJis) << text;
    // A lead byte with an acceptable trail byte passes, in contrast to the two refusals below.
    EXPECT_EQ(CheckShiftJisBytes(Hex("8140")), cdSJis);
    EXPECT_EQ(CheckShiftJisBytes(Hex("8120")), cdBIN);   // control byte as a trail byte
    EXPECT_EQ(CheckShiftJisBytes(Hex("41a041")), cdBIN); // A0 is no single byte
    // 51932 and 50221 map to their own codes, while 1252 falls to cdSJis, the same code that plain
    // 7-bit text gets.
    EXPECT_EQ(CodePageToCharCode(51932), cdEUC);
    EXPECT_EQ(CodePageToCharCode(50221), cdJIS);
    EXPECT_EQ(CodePageToCharCode(1252), cdSJis);
}

// HasKanaShare needs strictly more than one percent kana: 1 of 100 characters fails, and 2 of 100
// passes.
TEST(CharCode, KanaShareNeedsMoreThanOnePercent)
{
    // Empty text passes.
    EXPECT_TRUE(HasKanaShare(u""));
    const QString hundred = QString(99, u'a') + u'あ';
    EXPECT_FALSE(HasKanaShare(hundred)); // exactly 1 percent
    // 98 'a' plus one katakana and one hiragana makes 2 of 100, so both kana kinds count toward
    // the share.
    EXPECT_TRUE(HasKanaShare(QString(QString(98, u'a') + u"アあ")));
}

// ReadTextFile's detection calls a file binary only for a control byte after the first byte and
// within the first 257 bytes; tab, CR and LF never count.
TEST(CharCode, ControlBytesNearTheStartMakeShiftJisBinary)
{
    const QString dir = MakeTempDir(QStringLiteral("bin"));
    const struct
    {
        QByteArray bytes;
        TCharCode code;
    } cases[] = {
        {"ab\x1A"
         "cd",
         cdBIN}, // within the first 257 bytes
        {"\x1A"
         "abcd",
         cdSJis},                                // the very first byte is not looked at
        {QByteArray(300, 'a') + "\x1A", cdSJis}, // beyond the examined bytes
        {"a\tb\r\nc", cdSJis},                   // tab, CR and LF are text
    };
    // Each case rewrites the same file, so every read sees only that case's bytes.
    for (const auto& c : cases) {
        WriteFile(dir + u"f.txt", c.bytes);
        TCharCode code = cdAuto;
        qint64 size = -1;
        const QString text = ReadTextFile(dir + u"f.txt", code, size);
        EXPECT_EQ(code, c.code) << c.bytes.left(8).toHex().constData();
        // Even when the code comes out cdBIN, the content is still returned as text.
        EXPECT_FALSE(text.isEmpty());
    }
}

// Damaged, truncated or degenerate input must read without crashing. It must settle on a concrete
// code, report the full size and give text that can be written back in that code.
TEST(CharCode, BadInputNeverCrashesAndIsReplaced)
{
    const QString dir = MakeTempDir(QStringLiteral("bad"));
    const struct
    {
        const char* name;
        QByteArray bytes;
        // cdAuto rows test detection on degenerate input; the other rows force a decoder onto
        // bytes it cannot fully decode.
        TCharCode code;
    } cases[] = {
        {"empty", "", cdAuto},
        {"one byte", "a", cdAuto},
        {"one high byte", "\x82", cdAuto},
        {"truncated Shift_JIS", "abc\x82", cdSJis},
        {"truncated UTF-8", "abc\xE3\x81", cdUTF_8},
        {"lone surrogate LE", Hex("fffe00d8410042"), cdAuto},
        {"bad ISO-2022-JP escape", "\x1B$Zabc\x1B(B", cdJIS},
        {"truncated ISO-2022-JP", "\x1B$B$\"", cdJIS},
        {"bad UTF-7", "+\xFF\xFE-", cdUTF_7},
        {"EUC-JP broken pair", "\xA4\x41", cdEUC},
        {"long line", QByteArray(200000, 'x'), cdAuto},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir + u"f.txt", c.bytes);
        TCharCode code = c.code;
        qint64 size = -1;
        const QString text = ReadTextFile(dir + u"f.txt", code, size);
        // cdAuto must always be resolved, and cdNull, the missing-file result, never appears for a
        // file that exists.
        EXPECT_NE(code, cdAuto);
        EXPECT_NE(code, cdNull);
        EXPECT_EQ(size, c.bytes.size());
        // Bounds the output at one character per byte plus one, so replacement characters cannot
        // multiply the text.
        EXPECT_LE(text.size(), c.bytes.size() + 1);
        // Whatever was read can be written back in the same code.
        EXPECT_TRUE(WriteTextFile(dir + u"g.txt", text, code));
    }
    // f.txt still holds the 200000-byte line from the last case; read as cdSJis it must come back
    // whole, one character per byte.
    TCharCode code = cdSJis;
    qint64 size = -1;
    EXPECT_EQ(ReadTextFile(dir + u"f.txt", code, size).size(), 200000);

    code = cdUTF_8;
    size = -1;
    // A UTF-8 sequence cut off at the end gives U+FFFD after the intact prefix.
    WriteFile(dir + u"t.txt", "ab\xE3\x81");
    const QString replaced = ReadTextFile(dir + u"t.txt", code, size);
    EXPECT_TRUE(replaced.startsWith(u"ab") && replaced.endsWith(QChar(0xFFFD)));
    code = cdSJis;
    size = -1;
    // For a Shift_JIS lead byte left at the end, only the prefix before it is checked.
    WriteFile(dir + u"t.txt", "ab\x82");
    EXPECT_TRUE(ReadTextFile(dir + u"t.txt", code, size).startsWith(u"ab"));
}

TEST(CharCode, MissingFileAndPartialRead)
{
    const QString dir = MakeTempDir(QStringLiteral("missing"));
    TCharCode code = cdAuto;
    qint64 size = -1;
    EXPECT_TRUE(ReadTextFile(dir + u"none.txt", code, size).isEmpty());
    // A missing file gives empty text and sets code to cdNull.
    EXPECT_EQ(code, cdNull);

    WriteFile(dir + u"f.txt", "abcdef");
    code = cdAuto;
    // A positive size caps the bytes read: 3 of the 6 bytes give "abc", and size reports 3.
    size = 3;
    EXPECT_EQ(ReadTextFile(dir + u"f.txt", code, size), u"abc");
    EXPECT_EQ(size, 3);
    // A folder has no size of its own.
    code = cdAuto;
    size = -1;
    EXPECT_TRUE(ReadTextFile(dir, code, size).isEmpty());
}

// Covers EncodeText's choice of signature, the automatic choice of code, unmappable characters and
// precomposition.
TEST(CharCode, WritingChoosesTheSignature)
{
    EXPECT_EQ(EncodeText(u"abc", cdUTF_8_BOM), QByteArray("\xEF\xBB\xBF"
                                                          "abc"));
    // With cdAuto, text that fits CP932 is written in it without a signature, so ASCII stays byte
    // for byte.
    EXPECT_EQ(EncodeText(u"abc", cdAuto), QByteArray("abc"));
    EXPECT_EQ(EncodeText(u"日本", cdAuto), Hex("93fa967b"));
    // A character outside CP932 makes the automatic choice UTF-8 with signature.
    EXPECT_EQ(EncodeText(u"a\u00E9\U0001F600", cdAuto),
              QByteArray("\xEF\xBB\xBF") + QStringLiteral("a\u00E9\U0001F600").toUtf8());
    // A text's own U+FEFF never doubles the signature.
    EXPECT_EQ(EncodeText(u"\uFEFFa", cdUTF_16LE_BOM), Hex("fffe6100"));
    // In a code without a signature, a leading U+FEFF is dropped rather than written.
    EXPECT_EQ(EncodeText(u"\uFEFFa", cdUTF_8), QByteArray("a"));
    // What CP932 cannot hold becomes its default character.
    EXPECT_EQ(EncodeText(u"a\u00E9", cdSJis), QByteArray("a?"));
    // Composite characters are precomposed first: か + combining dakuten is が.
    EXPECT_EQ(EncodeText(u"\u304B\u3099", cdSJis), Hex("82aa"));
    // cdBIN still encodes, and ASCII comes through unchanged.
    EXPECT_EQ(EncodeText(u"a", cdBIN), QByteArray("a"));
}

// DecodeBytes takes bytes, an offset, a count and a code. A signature at the offset overrides the
// given code, decoding stops at the first NUL character, and count is clamped to the bytes
// available.
TEST(CharCode, DecodeBytesHonoursSignatureAndStopsAtNul)
{
    // The UTF-8 signature wins over cdSJis and is not part of the text.
    EXPECT_EQ(DecodeBytes(Hex("efbbbf61"), 0, 4, cdSJis), u"a");
    // A big-endian signature overrides the cdUTF_16LE argument.
    EXPECT_EQ(DecodeBytes(Hex("feff00610062"), 0, 6, cdUTF_16LE), u"ab");
    // The NUL code unit after "ab" ends the text, so the later 'c' is dropped.
    EXPECT_EQ(DecodeBytes(Hex("6100620000006300"), 0, 8, cdUTF_16LE), u"ab");
    // Offset 1 with count 2 picks "bc"; the trailing NUL lies outside the range.
    EXPECT_EQ(DecodeBytes(Hex("61626300"), 1, 2, cdUTF_8), u"bc");
    EXPECT_EQ(DecodeBytes(Hex("6100"), 0, 5, cdUTF_16LE), u"a"); // count clamped
    // cdBIN decodes to nothing.
    EXPECT_TRUE(DecodeBytes(Hex("6162"), 0, 2, cdBIN).isEmpty());
}

// Half-width katakana, voiced marks included, must come out as full-width ISO-2022-JP rather than
// '?'. Decoding gives the full-width form, so this round trip is deliberately not exact.
TEST(CharCode, JisWritesHalfWidthKatakanaInFullWidth)
{
    const QByteArray jis = EncodeText(u"ﾊﾞｯｸｱｯﾌﾟ ok", cdJIS);
    EXPECT_FALSE(jis.contains('?')) << jis.toHex().toStdString();
    EXPECT_EQ(DecodeBytes(jis, 0, jis.size(), cdJIS), u"バックアップ ok");
}

// The exact reading is the settings files' test of "is this the legacy code page": any byte
// it would have to replace answers false, but a file cut short after a lead byte still reads.
TEST(CharCode, ExactAnsiRefusesWhatReplacingReads)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool ok;
        QString text;
    } cases[] = {
        {"empty", "", true, u""_qs},
        {"kanji and half-width kana", Hex("907d96caca"), true, u"図面ﾊ"_qs},
        {"user-defined area", Hex("f040f9fc"), true, u"\uE000\uE757"_qs},
        {"NUL is a character", QByteArray("a\0b", 3), true, u"a\0b"_qs},
        {"lead byte cut off by the end", Hex("907d90"), true, u"図"_qs},
        {"lead byte before a control", Hex("8120"), false, {}},
        {"unassigned byte", Hex("6180"), false, {}},
        {"unassigned byte at the end", Hex("61a0"), false, {}},
        {"byte outside the code page", Hex("fd"), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString text;
        // text is compared only when the exact reading succeeds; after a refusal its content is
        // not checked.
        EXPECT_EQ(DecodeAnsiExact(c.bytes, text), c.ok);
        if (c.ok) {
            EXPECT_EQ(text, c.text);
        }
        // The replacing reading never refuses.
        EXPECT_EQ(DecodeAnsi(c.bytes).isEmpty(), c.bytes.isEmpty());
    }
}

// EncodeAnsiEx writes CP932 and escapes any other character, and '$' itself, as '$' plus four
// lowercase hex digits. DecodeAnsiEx accepts either case of hex and leaves a '$' without four hex
// digits after it as it is.
TEST(CharCode, AnsiExEscapesWhatCp932CannotHold)
{
    EXPECT_EQ(EncodeAnsiEx(u"a$b"), QByteArray("a$0024b"));
    EXPECT_EQ(EncodeAnsiEx(u"日本"), Hex("93fa967b"));
    EXPECT_EQ(EncodeAnsiEx(u"a\u00E9"), QByteArray("a$00e9"));
    EXPECT_EQ(DecodeAnsiEx("$zz"), u"$zz");
    EXPECT_EQ(DecodeAnsiEx("a$00E9$"), u"a\u00E9$");
    // These round trips include a literal "$0041" that must survive as text, a character beyond
    // the BMP, a trailing '$' and an empty string.
    const QString texts[] = {QStringLiteral("x$0041y"), QStringLiteral("表\u00E9\U0001F600$"),
                             QStringLiteral("\u2460①"), QString()};
    for (const QString& t : texts)
        EXPECT_EQ(DecodeAnsiEx(EncodeAnsiEx(t)), t);
    // AnsiByteLength counts CP932 bytes in the first n characters. 'a' plus 'あ' gives 1 + 2 = 3,
    // and a count past the end covers all three characters, 1 + 2 + 1 = 4.
    EXPECT_EQ(AnsiByteLength(u"aあb", 2), 3);
    EXPECT_EQ(AnsiByteLength(u"aあb", 10), 4);
}

} // namespace
