/*
 * Reads and writes text in the Japanese code page, EUC-JP, ISO-2022-JP, UTF-7, UTF-8 and UTF-16,
 * with ICU converters doing every legacy conversion. Reading runs ReadTextFile, then
 * ReadFileBytes, then a byte-order mark or DetectCharCode on the first bytes, then DecodeRead,
 * which may still turn the code into cdBIN and hands it back through the caller's reference.
 * Detection looks for marks first, then a 7-bit and UTF-7 check and ICU's charset detector, and
 * sends any answer that maps to cdSJis through a byte check that can still choose UTF-16 or
 * binary. Writing runs EncodeText and then WriteTextFile. EncodeAnsiEx and DecodeAnsiEx add a "$"
 * escape so that characters the code page lacks survive a round trip.
 */
#include "text/CharCode.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <memory>
#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

namespace velv {

namespace {

// ICU's name for the Windows Japanese code page (932).
constexpr const char* kAnsiName = "windows-31j";
constexpr const char* kEucName = "EUC-JP";
constexpr const char* kJisName = "ISO-2022-JP";
constexpr const char* kUtf7Name = "UTF-7";

// Detection looks at no more than the first 1024 bytes of a file, the binary check at bytes 1 to
// 256, and a read is tried up to four times.
constexpr int kDetectSampleBytes = 1024;
constexpr int kBinaryCheckBytes = 256;
constexpr int kReadAttempts = 4;

using ConverterPtr = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

ConverterPtr OpenConverter(const char* name)
{
    UErrorCode err = U_ZERO_ERROR;
    // A converter that ICU cannot open comes back empty, and every caller then returns a null
    // result instead of text.
    ConverterPtr cnv(ucnv_open(name, &err), &ucnv_close);
    if (U_FAILURE(err)) cnv.reset();
    return cnv;
}

// How a byte sequence that is no character of the code page is read.
enum class Undecodable {
    Replace, // U+FFFD (ICU's default substitution)
    Refuse,  // the whole decoding fails
};

// `ok` reports whether the converter could be used at all and, with Undecodable::Refuse,
// whether every byte sequence was a character. Refusing, a sequence that the end of
// `bytes` cuts off is left out unread instead: the converter is never flushed.
QString IcuDecode(const char* name, QByteArrayView bytes, bool* ok = nullptr,
                  Undecodable how = Undecodable::Replace)
{
    if (ok) *ok = false;
    ConverterPtr cnv = OpenConverter(name);
    if (!cnv) return {};
    UErrorCode err = U_ZERO_ERROR;
    if (how == Undecodable::Refuse)
        ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    if (U_FAILURE(err)) return {};
    const char* source = bytes.data();
    const char* const sourceEnd = source + bytes.size();
    // The buffer starts at one UTF-16 unit per input byte plus 16. On overflow it doubles and the
    // next call resumes at `done`, because ICU has already advanced `source` and `target` past the
    // work it finished.
    QString out(bytes.size() + 16, Qt::Uninitialized);
    qsizetype done = 0;
    do {
        if (err == U_BUFFER_OVERFLOW_ERROR) out.resize(out.size() * 2);
        err = U_ZERO_ERROR;
        auto* const begin = reinterpret_cast<UChar*>(out.data());
        UChar* target = begin + done;
        // Only the Replace mode flushes at the end. A refusing decode keeps an incomplete final
        // sequence inside the converter, so it is dropped rather than reported.
        ucnv_toUnicode(cnv.get(), &target, begin + out.size(), &source, sourceEnd, nullptr,
                       how == Undecodable::Replace, &err);
        done = target - begin;
    } while (err == U_BUFFER_OVERFLOW_ERROR);
    if (U_FAILURE(err)) return {};
    out.resize(done);
    if (ok) *ok = true;
    return out;
}

// With `stopOnLoss` a character that does not convert fails the whole conversion (the
// result is then null); otherwise it becomes `substitute`.
QByteArray IcuEncode(const char* name, QStringView text, bool stopOnLoss = false,
                     char substitute = '?')
{
    ConverterPtr cnv = OpenConverter(name);
    if (!cnv) return {};
    UErrorCode err = U_ZERO_ERROR;
    if (stopOnLoss)
        ucnv_setFromUCallBack(cnv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                              &err);
    else
        ucnv_setSubstChars(cnv.get(), &substitute, 1, &err);
    if (U_FAILURE(err)) return {};
    // Four bytes per UTF-16 unit plus 16 leaves room for any of these encodings, escape sequences
    // included. For example, three characters get a 28-byte buffer.
    QByteArray out(text.size() * 4 + 16, Qt::Uninitialized);
    for (int attempt = 0; attempt < 2; ++attempt) {
        err = U_ZERO_ERROR;
        const int32_t n = ucnv_fromUChars(cnv.get(), out.data(), int32_t(out.size()),
                                          reinterpret_cast<const UChar*>(text.data()),
                                          int32_t(text.size()), &err);
        // On overflow ICU reports the length it needs in `n`. The buffer is resized to that plus
        // one, and the converter is reset so that the second attempt starts again from the first
        // character.
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(n + 1);
            ucnv_reset(cnv.get());
            continue;
        }
        if (U_FAILURE(err)) return {};
        out.resize(n);
        // An empty text must still give a non-null array, since callers read null as a failed
        // conversion.
        if (out.isNull()) out = QByteArray("");
        return out;
    }
    return {};
}

QString Utf16Units(QByteArrayView bytes, bool bigEndian)
{
    // A trailing odd byte is ignored here: the loop only takes whole pairs.
    QString out(bytes.size() / 2, Qt::Uninitialized);
    auto* dst = out.data();
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const auto lo = uchar(bytes[i + (bigEndian ? 1 : 0)]);
        const auto hi = uchar(bytes[i + (bigEndian ? 0 : 1)]);
        *dst++ = QChar(char16_t(lo | (hi << 8)));
    }
    return out;
}

QByteArray Utf16Bytes(QStringView text, bool bigEndian)
{
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        out[2 * i + (bigEndian ? 1 : 0)] = char(u & 0xFF);
        out[2 * i + (bigEndian ? 0 : 1)] = char(u >> 8);
    }
    return out;
}

QString CutAtNul(QString text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) text.truncate(nul);
    return text;
}

QByteArrayView UpToNul(QByteArrayView bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return nul >= 0 ? bytes.first(nul) : bytes;
}

bool IsBase64Char(uchar b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '+' ||
           b == '/';
}

int Base64Value(uchar b)
{
    if (b >= 'A' && b <= 'Z') return b - 'A';
    if (b >= 'a' && b <= 'z') return b - 'a' + 26;
    if (b >= '0' && b <= '9') return b - '0' + 52;
    return b == '+' ? 62 : 63;
}

// Units a Japanese text written in UTF-7 is made of: kana, CJK ideographs and punctuation,
// full-width forms.
bool IsJapaneseUnit(quint32 u)
{
    return (u >= 0x3000 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) ||
           (u >= 0xFF00 && u <= 0xFFEF);
}

bool IsKana(quint32 u)
{
    return u >= 0x3041 && u <= 0x30FA;
}

// A shifted UTF-7 run is plausible when its bits make whole 16-bit units (the few bits
// left over are zero) and every unit is Japanese text. Letters after a plus sign in
// ordinary text ("size+overhead", "C++abc") decode to units scattered over the whole
// range instead.
bool IsPlausibleUtf7Run(QByteArrayView run, bool cutBySampleEnd, bool& kana)
{
    if (run.size() < 3) return false;
    quint32 bits = 0;
    int count = 0;
    for (char c : run) {
        // Only the low 22 bits are ever used (count stays below 22), so older bits shifted out of
        // the 32-bit word do no harm. For example, "MEI" gives 18 bits, one unit 0x3042, which
        // lies in the kana range, and 2 leftover bits that are zero.
        bits = (bits << 6) | quint32(Base64Value(uchar(c)));
        count += 6;
        if (count >= 16) {
            count -= 16;
            const quint32 unit = (bits >> count) & 0xFFFF;
            if (!IsJapaneseUnit(unit)) return false;
            kana = kana || IsKana(unit);
        }
    }
    // Fewer than 6 leftover bits, all zero, means the run ended exactly on a unit boundary. A run
    // cut off by the sample's end is let through, since its tail is unseen.
    return cutBySampleEnd || (count < 6 && (bits & ((1u << count) - 1)) == 0);
}

// 7-bit text whose shifted runs are all plausible and hold kana somewhere.
bool LooksLikeUtf7(QByteArrayView sample)
{
    bool found = false;
    bool kana = false;
    for (qsizetype i = 0; i < sample.size(); ++i) {
        if (sample[i] != '+') continue;
        qsizetype end = i + 1;
        // A run ends at the first byte outside the base64 alphabet or at the next plus sign.
        while (end < sample.size() && IsBase64Char(uchar(sample[end])) && sample[end] != '+')
            ++end;
        const qsizetype len = end - i - 1;
        if (len == 0) continue; // "+-" is a plain plus sign
        if (!IsPlausibleUtf7Run(sample.sliced(i + 1, len), end == sample.size(), kana))
            return false;
        found = true;
        // The outer loop's increment then lands on the byte that ended the run.
        i = end - 1;
    }
    return found && kana;
}

int IcuDetectorCodePage(QByteArrayView sample)
{
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> det(ucsdet_open(&err),
                                                                   &ucsdet_close);
    // Every failure, and every name missing from the table below, answers 1252.
    if (U_FAILURE(err)) return 1252;
    ucsdet_setText(det.get(), sample.data(), int32_t(sample.size()), &err);
    const UCharsetMatch* match = ucsdet_detect(det.get(), &err);
    if (U_FAILURE(err) || !match) return 1252;
    const char* name = ucsdet_getName(match, &err);
    if (U_FAILURE(err) || !name) return 1252;
    static const struct
    {
        const char* name;
        int codePage;
    } kNames[] = {
        {"UTF-8", 65001},    {"UTF-16LE", 1200},     {"UTF-16BE", 1201},    {"Shift_JIS", 932},
        {"EUC-JP", 20932},   {"ISO-2022-JP", 50220}, {"ISO-8859-1", 28591}, {"windows-1252", 1252},
        {"EUC-KR", 51949},   {"GB18030", 54936},     {"Big5", 950},         {"UTF-32LE", 12000},
        {"UTF-32BE", 12001},
    };
    for (const auto& entry : kNames)
        if (qstrcmp(entry.name, name) == 0) return entry.codePage;
    return 1252;
}

bool ReadFileBytes(const QString& path, qint64 size, QByteArray& bytes)
{
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        if (attempt > 0) {
            if (!QFileInfo(path).isFile()) return false; // a vanished file does not come back
            // A failed open or read is retried after 200 ms, as long as the path is still a
            // regular file.
            QThread::msleep(200);
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        // A size of 0 reads nothing but still gives an empty, non-null array. A file that grew
        // since `size` was taken is cut at `size` bytes.
        bytes = size > 0 ? file.read(size) : QByteArray("");
        if (file.error() == QFileDevice::NoError) return true;
    }
    return false;
}

bool HasControlBytesNearStart(QByteArrayView bytes)
{
    // Byte 0 is skipped, and tab, LF and CR are allowed. ESC counts as a control byte. For an
    // empty input, `last` is -1 and nothing is checked.
    const qsizetype last = std::min<qsizetype>(kBinaryCheckBytes, bytes.size() - 1);
    for (qsizetype i = 1; i <= last; ++i) {
        const auto b = uchar(bytes[i]);
        if (b <= 0x08 || b == 0x0B || b == 0x0C || (b >= 0x0E && b <= 0x1F)) return true;
    }
    return false;
}

QString DecodeRead(QByteArrayView bytes, qsizetype skip, TCharCode& code, bool detecting)
{
    switch (code) {
    case cdBIN:
        return {};
    case cdUTF_8_BOM:
    case cdUTF_8:
        // For the Unicode codes only, `skip` passes over the byte-order mark. UTF-8 is cut at the
        // first NUL before decoding, UTF-16 after it, since a UTF-16 text holds zero bytes inside
        // ordinary characters.
        return QString::fromUtf8(UpToNul(bytes.sliced(skip)));
    case cdUTF_16LE_BOM:
    case cdUTF_16LE:
    case cdUTF_16BE_BOM:
    case cdUTF_16BE: {
        QByteArray units = bytes.sliced(skip).toByteArray();
        if (units.size() % 2) units.append('\0'); // the odd last byte gets a zero high byte
        const bool big = code == cdUTF_16BE_BOM || code == cdUTF_16BE;
        return CutAtNul(Utf16Units(units, big));
    }
    default:
        break;
    }
    // The legacy codes decode from the first byte up to the first NUL; `skip` plays no part here.
    const QByteArrayView text = UpToNul(bytes);
    bool ok = true;
    QString out;
    if (code == cdUTF_7) {
        out = IcuDecode(kUtf7Name, text, &ok);
    } else if (code == cdJIS) {
        out = IcuDecode(kJisName, text, &ok);
    } else if (code == cdEUC) {
        out = IcuDecode(kEucName, text, &ok);
    } else {
        // Every other code, cdAuto and cdSJis included, is read in the code page and reported as
        // cdSJis. While detecting, a control byte near the start marks the file binary, but the
        // decoded text is still returned.
        code = cdSJis;
        out = IcuDecode(kAnsiName, text, &ok);
        if (detecting && HasControlBytesNearStart(bytes)) code = cdBIN;
    }
    if (!ok) {
        code = cdBIN;
        // With substitution on, `ok` is false only when the converter could not be opened or
        // failed outright.
        return UnreadableText();
    }
    return out;
}

bool IsUnicodeCode(TCharCode code)
{
    // A code counts as Unicode when its enum value lies from cdUTF_16LE_BOM through cdUTF_8.
    return code >= cdUTF_16LE_BOM && code <= cdUTF_8;
}

} // namespace

QString EolString(TEOLCode eol)
{
    if (eol == nlCR) return QStringLiteral("\r");
    if (eol == nlLF) return QStringLiteral("\n");
    // Any value other than nlCR and nlLF gives CR LF.
    return QStringLiteral("\r\n");
}

QString UnreadableText()
{
    return QStringLiteral("（判読できません）");
}

TCharCode CodePageToCharCode(int codePage)
{
    switch (codePage) {
    case 1200:
        return cdUTF_16LE;
    case 1201:
        return cdUTF_16BE;
    case 20932:
    case 51932:
    case 51936:
    case 51949:
        return cdEUC;
    case 50220:
    case 50221:
    case 50222:
    case 50225:
    case 50227:
        return cdJIS;
    case 65000:
        return cdUTF_7;
    case 65001:
        return cdUTF_8;
    // Every code page not listed, including the 7-bit answer 20127 and 1252, becomes cdSJis, and
    // so goes on to the Shift-JIS byte check.
    default:
        return cdSJis;
    }
}

int DetectCodePage(QByteArrayView sample)
{
    bool high = false;
    bool escOrNul = false;
    for (char c : sample) {
        const auto b = uchar(c);
        high = high || b >= 0x80;
        escOrNul = escOrNul || b == 0x1B || b == 0x00;
    }
    // Pure 7-bit text without ESC or NUL never reaches ICU. It is either UTF-7 (65000) or 20127.
    if (!high && !escOrNul) return LooksLikeUtf7(sample) ? 65000 : 20127;
    const int codePage = IcuDetectorCodePage(sample);
    // Without a single high byte, only the wide and the escape-based encodings have
    // evidence; any 8-bit answer is a guess about 7-bit text.
    const bool plausible = high || codePage == 1200 || codePage == 1201 || codePage == 12000 ||
                           codePage == 12001 || codePage == 50220;
    return plausible ? codePage : 20127;
}

TCharCode CheckShiftJisBytes(QByteArrayView sample)
{
    bool pending = false;
    bool valid = true;
    bool hasNul = false;
    for (char c : sample) {
        const auto b = uchar(c);
        const bool lead =
            (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF) || (b >= 0xFA && b <= 0xFC);
        if (lead) {
            // A lead-range byte toggles `pending`, so two such bytes in a row read as one lead
            // byte and its trail byte.
            pending = !pending;
            continue;
        }
        if (b == 0x00) {
            hasNul = true;
            valid = false;
        } else if (b == 0x7F || b >= 0xFD) {
            valid = false;
        } else if (b <= 0x3F) {
            // Bytes up to 0x3F cannot follow a lead byte; 0x80, 0xA0 and 0xF0 to 0xF9 are accepted
            // only right after one.
            if (pending) valid = false;
        } else if (b == 0x80 || b == 0xA0 || (b >= 0xF0 && b <= 0xF9)) {
            if (!pending) valid = false;
        }
        pending = false;
    }
    // A NUL byte always makes `valid` false. A sample with NULs is tried as little-endian UTF-16
    // first, then big-endian, and each must pass the kana share.
    if (hasNul && !valid) {
        if (HasKanaShare(DecodeBytes(sample, 0, sample.size(), cdUTF_16LE))) return cdUTF_16LE;
        if (HasKanaShare(DecodeBytes(sample, 0, sample.size(), cdUTF_16BE))) return cdUTF_16BE;
        return cdBIN;
    }
    return valid ? cdSJis : cdBIN;
}

bool HasKanaShare(QStringView text)
{
    // An empty text passes. Otherwise more than one character in a hundred must be hiragana or
    // katakana; for example, 150 characters need at least 2.
    if (text.isEmpty()) return true;
    qsizetype kana = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3041 && u <= 0x3093) || (u >= 0x30A1 && u <= 0x30F6)) ++kana;
    }
    return kana * 100 > text.size();
}

TCharCode DetectCharCode(QByteArrayView sample)
{
    // A UTF-8 mark answers cdUTF_8, not cdUTF_8_BOM. ReadTextFile tests the marks itself before it
    // calls this.
    if (sample.startsWith("\xEF\xBB\xBF")) return cdUTF_8;
    if (sample.startsWith("\xFF\xFE")) return cdUTF_16LE_BOM;
    if (sample.startsWith("\xFE\xFF")) return cdUTF_16BE_BOM;
    const TCharCode code = CodePageToCharCode(DetectCodePage(sample));
    if (code != cdSJis) return code;
    return CheckShiftJisBytes(sample);
}

QString DecodeBytes(QByteArrayView bytes, qsizetype start, qsizetype count, TCharCode code)
{
    // Both `start` and `count` are clamped into the array, so out-of-range arguments give a
    // shorter or empty slice instead of failing.
    start = std::clamp<qsizetype>(start, 0, bytes.size());
    count = std::clamp<qsizetype>(count, 0, bytes.size() - start);
    QByteArrayView b = bytes.sliced(start, count);
    // A byte-order mark at the slice's start overrides `code` and is skipped.
    if (b.startsWith("\xEF\xBB\xBF")) {
        code = cdUTF_8;
        b = b.sliced(3);
    } else if (b.startsWith("\xFF\xFE")) {
        code = cdUTF_16LE;
        b = b.sliced(2);
    } else if (b.startsWith("\xFE\xFF")) {
        code = cdUTF_16BE;
        b = b.sliced(2);
    }
    switch (code) {
    case cdSJis:
        return CutAtNul(IcuDecode(kAnsiName, b));
    case cdUTF_16LE_BOM:
    case cdUTF_16LE:
        return CutAtNul(Utf16Units(b, false));
    case cdUTF_16BE_BOM:
    case cdUTF_16BE:
        return CutAtNul(Utf16Units(b, true));
    case cdUTF_8_BOM:
    case cdUTF_8:
        return CutAtNul(QString::fromUtf8(b));
    case cdUTF_7:
        return CutAtNul(IcuDecode(kUtf7Name, b));
    case cdJIS:
        return CutAtNul(IcuDecode(kJisName, b));
    case cdEUC:
        return CutAtNul(IcuDecode(kEucName, b));
    // cdBIN, cdAuto and any other code give an empty string.
    default:
        return {};
    }
}

namespace {

// ISO-2022-JP has no half-width katakana; they are written in their full-width forms, a
// sound mark joined to its letter ("ﾊﾞ" becomes "バ"), instead of as "?".
QString WideKatakana(QStringView text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype end = i;
        // Only runs of half-width forms (U+FF61 to U+FF9F) are normalized, so NFKC never touches
        // other characters, for example full-width letters or ordinary compatibility characters.
        while (end < text.size() && text[end].unicode() >= 0xFF61 && text[end].unicode() <= 0xFF9F)
            ++end;
        if (end == i) {
            out += text[i++];
            continue;
        }
        out += text.sliced(i, end - i).toString().normalized(QString::NormalizationForm_KC);
        i = end;
    }
    return out;
}

} // namespace

QByteArray EncodeText(QStringView text, TCharCode code)
{
    // A leading U+FEFF is dropped for the Unicode codes, so the mark written below is never
    // doubled.
    if (IsUnicodeCode(code) && text.startsWith(QChar(0xFEFF))) text = text.sliced(1);
    switch (code) {
    case cdAuto: {
        // cdAuto writes the code page when every character converts, and UTF-8 with a mark
        // otherwise.
        const QByteArray ansi = IcuEncode(kAnsiName, text, true);
        if (!ansi.isNull()) return ansi;
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    }
    case cdUTF_16LE_BOM:
        return QByteArray("\xFF\xFE") + Utf16Bytes(text, false);
    case cdUTF_16LE:
        return Utf16Bytes(text, false);
    case cdUTF_16BE_BOM:
        return QByteArray("\xFE\xFF") + Utf16Bytes(text, true);
    case cdUTF_16BE:
        return Utf16Bytes(text, true);
    case cdUTF_8_BOM:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case cdUTF_8:
        return text.toUtf8();
    case cdUTF_7:
        return IcuEncode(kUtf7Name, text);
    case cdJIS:
        return IcuEncode(kJisName, WideKatakana(text));
    case cdEUC:
        // NFC composes a letter and its combining mark into one character, which the legacy code
        // page is more likely to hold.
        return IcuEncode(kEucName, text.toString().normalized(QString::NormalizationForm_C));
    default:
        // Characters the code page lacks become "?".
        return EncodeAnsi(text.toString().normalized(QString::NormalizationForm_C));
    }
}

QString ReadTextFile(const QString& path, TCharCode& code, qint64& size)
{
    if (size < 0) {
        const QFileInfo info(path);
        // A negative `size` means unknown and is taken from the file. A missing path or a folder
        // gets 0.
        size = info.exists() && !info.isDir() ? info.size() : 0;
    }
    QByteArray bytes;
    if (!ReadFileBytes(path, size, bytes)) {
        // On a failed read, `code` becomes cdNull and `size` becomes 0, so callers can tell it
        // apart from an empty file.
        code = cdNull;
        size = 0;
        return {};
    }
    // The reported size is what was actually read, which can be less than asked.
    size = bytes.size();
    const bool detecting = code == cdAuto;
    qsizetype skip = 0;
    if (detecting) {
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            code = cdUTF_8_BOM;
            skip = 3;
        } else if (bytes.startsWith("\xFF\xFE")) {
            code = cdUTF_16LE_BOM;
            skip = 2;
        } else if (bytes.startsWith("\xFE\xFF")) {
            code = cdUTF_16BE_BOM;
            skip = 2;
        } else {
            code = DetectCharCode(
                QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), kDetectSampleBytes)));
        }
    } else if (code == cdUTF_16LE_BOM || code == cdUTF_16BE_BOM) {
        // With a BOM code given by the caller, the mark's length is skipped without checking the
        // bytes.
        skip = 2;
    } else if (code == cdUTF_8_BOM) {
        skip = 3;
    }
    // A file shorter than its mark still slices safely.
    skip = std::min(skip, bytes.size());
    return DecodeRead(bytes, skip, code, detecting);
}

bool WriteTextFile(const QString& path, QStringView text, TCharCode code)
{
    const QByteArray bytes = EncodeText(text, code);
    // Written beside the file and renamed over it, so a failed write leaves the old file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) return false;
    return file.commit();
}

QString DecodeAnsi(QByteArrayView bytes)
{
    return IcuDecode(kAnsiName, bytes);
}

bool DecodeAnsiExact(QByteArrayView bytes, QString& text)
{
    bool ok = false;
    text = IcuDecode(kAnsiName, bytes, &ok, Undecodable::Refuse);
    return ok;
}

QByteArray EncodeAnsi(QStringView text)
{
    return IcuEncode(kAnsiName, text);
}

QByteArray EncodeAnsiEx(QStringView text)
{
    const QByteArray whole = IcuEncode(kAnsiName, text, true);
    // Text with no "$" that converts whole is written as it is, so "$" in the output always starts
    // an escape.
    if (!whole.isNull() && !whole.contains('$')) return whole;
    // Character by character, so that an escape always names the character it replaces.
    QByteArray out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2
                                                                                             : 1;
        const QStringView ch = text.sliced(i, len);
        const QByteArray bytes = IcuEncode(kAnsiName, ch, true);
        // A character the code page lacks, or "$" itself, becomes "$" and four lowercase hex
        // digits per UTF-16 unit. For example, "$" becomes "$0024", and a surrogate pair becomes
        // two escapes.
        if (bytes.isNull() || bytes == "$") {
            for (QChar unit : ch)
                out +=
                    QByteArray("$") + QByteArray::number(unit.unicode(), 16).rightJustified(4, '0');
        } else {
            out += bytes;
        }
        i += len;
    }
    return out;
}

QString DecodeAnsiEx(QByteArrayView bytes)
{
    const QString text = DecodeAnsi(bytes);
    if (!text.contains(u'$')) return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape needs four more characters after the "$"; `i + 4` is the index of the last hex
        // digit.
        if (text[i] == u'$' && i + 4 < text.size()) {
            bool ok = false;
            const uint code = text.sliced(i + 1, 4).toUInt(&ok, 16);
            const auto isHex = [](QChar c) {
                return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') ||
                       (c >= u'A' && c <= u'F');
            };
            // All four characters must be hex digits, so a "$" followed by text that is not four
            // hex digits stays as it is.
            if (ok && std::all_of(text.begin() + i + 1, text.begin() + i + 5, isHex)) {
                out += QChar(char16_t(code));
                i += 4;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

qsizetype AnsiByteLength(QStringView text, qsizetype n)
{
    n = std::clamp<qsizetype>(n, 0, text.size());
    // An unmappable character counts as its one "?" byte. `n` is clamped, so a negative or too
    // large count measures nothing or the whole text.
    return EncodeAnsi(text.first(n)).size();
}

} // namespace velv
