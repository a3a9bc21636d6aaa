/*
 * Checks the settings and text file layer together with the day-number clock. IniFile loads, looks
 * up keys without regard to case, edits in place and saves, keeping comments and unknown sections.
 * A file written again gets the mode the umask gives, never the one found on disk, unless that one
 * is tighter. Text files are decoded by their mark or by guessing, and are written with a mark and
 * CRLF line ends. Day numbers convert to and from date-times and parse from text, and the fast
 * per-day conversions and the formatting must match the general ones in several time zones.
 */
#include "platform/IniFile.h"

#include "common/TestSupport.h"
#include "platform/DateTimeNumber.h"
#include "platform/TextFile.h"

#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <ctime>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace velv;
using velv::test::MakeTempDir;
using velv::test::ReadFile;
using velv::test::WriteFile;

namespace {

TEST(IniFile, KeepsUnknownContentAndFindsKeysWithoutCase)
{
    const QString path = MakeTempDir(QStringLiteral("ini")) + u"Velv.ini";
    // The input uses CRLF line ends and a value that itself holds '=', which must come back whole
    // as "a=b".
    WriteFile(path, "; note\r\n[Other]\r\nx=1\r\n[System]\r\nTop=5\r\nName=a=b\r\n");
    IniFile ini(path);
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.readInteger(QStringLiteral("system"), QStringLiteral("top"), 0), 5);
    EXPECT_EQ(ini.readString(QStringLiteral("System"), QStringLiteral("Name"), {}), u"a=b");
    // The key exists as "Top", so the value is replaced where it stands and the stored spelling is
    // kept.
    ini.writeInteger(QStringLiteral("System"), QStringLiteral("TOP"), 7);
    ini.writeString(QStringLiteral("New"), QStringLiteral("k"), QStringLiteral("日本語"));
    ASSERT_TRUE(ini.save());
    // The saved text has LF line ends and no mark, keeps the comment and the unrelated section as
    // they were, and puts the new section last.
    EXPECT_EQ(ReadFile(path),
              QStringLiteral("; note\n[Other]\nx=1\n[System]\nTop=7\nName=a=b\n[New]\nk=日本語\n")
                  .toUtf8());
}

mode_t ModeOf(const QString& path)
{
    struct stat st
    {
    };
    // lstat gives the mode of the path itself and not of any link target. Masking with 07777 keeps
    // the permission bits and the set-ID and sticky bits, and a failed lstat gives 0, which
    // matches no expected mode.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A file the program writes again may have been put there by someone else, open to all:
// the new one takes the program's own mode, as a new file would, and a
// file the user closed further stays that closed.
TEST(IniFile, AFileWrittenAgainTakesTheProgramsOwnModeNotAPlantedOne)
{
    // With umask 022 a new file gets 0666 & ~022 = 0644, the mode each looser case must end at.
    // The old mask is put back after the loop.
    const mode_t oldMask = ::umask(022);
    const QString folder = MakeTempDir(QStringLiteral("modes"));
    struct Case
    {
        mode_t before, after;
    };
    // 0666, 0777 and 04755 (which has the set-user-ID bit) all come out as 0644, while 0600 and
    // 0640, already tighter than 0644, stay as they are.
    for (const Case c : {Case{0666, 0644}, Case{0777, 0644}, Case{04755, 0644}, Case{0600, 0600},
                         Case{0640, 0640}}) {
        SCOPED_TRACE(c.before);
        const QString ini = folder + u"Velv.ini", list = folder + u"Velv_data.ini";
        // Each pass writes both files and then forces the planted mode before the program writes
        // them again.
        for (const QString& path : {ini, list}) {
            WriteFile(path, "[System]\n");
            ::chmod(QFile::encodeName(path).constData(), c.before);
        }
        IniFile file(ini);
        ASSERT_TRUE(file.load());
        file.writeInteger(QStringLiteral("System"), QStringLiteral("Config1"), 1);
        ASSERT_TRUE(file.save());
        EXPECT_EQ(ModeOf(ini), c.after);
        // The list file goes through WriteTextLinesUtf8Bom, the other way of writing, which must
        // follow the same rule.
        ASSERT_TRUE(WriteTextLinesUtf8Bom(list, {QStringLiteral("[1]")}));
        EXPECT_EQ(ModeOf(list), c.after);
    }
    ::umask(oldMask);
}

TEST(IniFile, MissingFileIsEmptyAndIntegersFallBack)
{
    IniFile ini(MakeTempDir(QStringLiteral("ini2")) + u"none.ini");
    // A file that does not exist loads as empty and counts as success.
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.readInteger(QStringLiteral("S"), QStringLiteral("k"), 42), 42);
    // Blanks around the number and the "$" and "0x" hex prefixes are accepted. "$FFFFFFFF" is
    // taken as a 32-bit pattern and reads as -1, while decimals beyond int range, fractions,
    // letters and empty text are refused.
    const struct
    {
        const char* text;
        bool ok;
        int value;
    } cases[] = {{"12", true, 12},   {" -3 ", true, -3},      {"$ff", true, 255},
                 {"0x10", true, 16}, {"$FFFFFFFF", true, -1}, {"abc", false, 0},
                 {"", false, 0},     {"1.5", false, 0},       {"99999999999", false, 0}};
    for (const auto& c : cases) {
        int value = 0;
        EXPECT_EQ(ParseIntegerText(QString::fromLatin1(c.text), value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(TextFile, DecodesByMarkOrGuessesUtf8ThenCp932)
{
    // The first three inputs carry a mark that settles the encoding. The fourth has none but is
    // valid UTF-8, and the last is not, so it falls back to CP932.
    EXPECT_EQ(DecodeText("\xEF\xBB\xBF\xE6\x97\xA5"), u"日");
    EXPECT_EQ(DecodeText(QByteArray("\xFF\xFE\xE5\x65", 4)), u"日");
    EXPECT_EQ(DecodeText(QByteArray("\xFE\xFF\x65\xE5", 4)), u"日");
    EXPECT_EQ(DecodeText("\xE6\x97\xA5"), u"日");
    EXPECT_EQ(DecodeText("\x93\xfa"), u"日"); // CP932
    // CR, LF and CRLF each end one line, so CRLF yields no empty line in between.
    EXPECT_EQ(SplitLines(QStringLiteral("a\rb\nc\r\nd")),
              QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                           QStringLiteral("d")}));
}

TEST(TextFile, WritesUtf8WithMarkAndCrLf)
{
    const QString path = MakeTempDir(QStringLiteral("txt")) + u"a.txt";
    // The empty second line still gets its own CRLF, so the file ends with two of them.
    ASSERT_TRUE(WriteTextLinesUtf8Bom(path, {QStringLiteral("日"), QString()}));
    EXPECT_EQ(ReadFile(path), QByteArray("\xEF\xBB\xBF\xE6\x97\xA5\r\n\r\n"));
}

// A first line that itself begins with the mark's character (a file's name can) keeps it.
TEST(TextFile, AMarkCharacterAfterTheMarkIsText)
{
    const QString path = MakeTempDir(QStringLiteral("txt")) + u"a.txt";
    const QStringList lines{QStringLiteral("\uFEFFbom.txt"), QStringLiteral("45356.25")};
    ASSERT_TRUE(WriteTextLinesUtf8Bom(path, lines));
    QStringList read;
    // Reading must strip exactly one mark, the one the writer added, and leave the first line's
    // own mark character.
    ASSERT_EQ(ReadTextLines(path, read), ReadResult::Ok);
    // Only the first two lines are compared, whatever reading gives after the last line end.
    EXPECT_EQ(read.mid(0, 2), lines);
}

TEST(DateTimeNumber, RoundTripsAndAcceptsEitherSeparator)
{
    // 06:00 is a quarter of a day, so 2024-03-05 06:00 is day 45356 plus 0.25.
    const QDateTime t(QDate(2024, 3, 5), QTime(6, 0));
    EXPECT_DOUBLE_EQ(ToDateTimeNumber(t), 45356.25);
    EXPECT_EQ(FromDateTimeNumber(45356.25), t);
    double n = 0;
    ASSERT_TRUE(ParseDateTimeNumber(QStringLiteral("45356,5"), n));
    EXPECT_DOUBLE_EQ(n, 45356.5);
    EXPECT_FALSE(ParseDateTimeNumber(QStringLiteral("x"), n));
}

TEST(DateTimeNumber, DaysBeyondTheYears1To9999AreNoTime)
{
    // These are the first and last times still accepted: day -693593 is 0001-01-01 and 2958465.5
    // is noon on 9999-12-31.
    EXPECT_EQ(FromDateTimeNumber(-693593.0), QDateTime(QDate(1, 1, 1), QTime(0, 0)));
    EXPECT_EQ(FromDateTimeNumber(2958465.5), QDateTime(QDate(9999, 12, 31), QTime(12, 0)));
    for (const double number : {-693594.0, 2958466.0, 4.6e20, -4.6e20, 1e308})
        EXPECT_FALSE(FromDateTimeNumber(number).isValid()) << number;
}

TEST(DateTimeNumber, ClockTimesRoundTripOnTheDaysTheClockChanges)
{
    // A zone given by its rule alone, so no zone files are needed.
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    // tzset makes the C library read TZ again, so local-time conversions follow the new rule.
    tzset();
    for (const QDateTime& t :
         {QDateTime(QDate(2024, 3, 31), QTime(12, 0), Qt::LocalTime),
          QDateTime(QDate(2024, 10, 27), QTime(12, 0), Qt::LocalTime),
          QDateTime(QDate(2024, 10, 27), QTime(23, 59, 59, 500), Qt::LocalTime)}) {
        EXPECT_EQ(FromDateTimeNumber(ToDateTimeNumber(t)), t) << t.toString().toStdString();
    }
    // Noon on the day the clock moves forward lies after the change, so it converts straight to
    // 12:00.
    EXPECT_EQ(FromDateTimeNumber(45382.5).time(), QTime(12, 0)); // 2024-03-31 12:00
    qputenv("TZ", saved);
    tzset();
}

TEST(DateTimeNumber, ParsesWholeNumbersOnly)
{
    // Either decimal separator, surrounding blanks, a sign and an exponent are accepted.
    // Full-width digits, trailing text, hex, inf, nan and an exponent that overflows are refused.
    const struct
    {
        const char16_t* text;
        bool ok;
        double value;
    } cases[] = {
        {u"45356.2516782407", true, 45356.2516782407},
        {u" 45356,5\t", true, 45356.5},
        {u"-1.25", true, -1.25},
        {u"+2.5", true, 2.5},
        {u"1e3", true, 1000},
        {u"２.５", false, 0}, // full-width digits are no number here
        {u"", false, 0},
        {u"1.5x", false, 0},
        {u"1.5 2", false, 0},
        {u"0x10", false, 0},
        {u"inf", false, 0},
        {u"nan", false, 0},
        {u"1e999", false, 0},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        // n starts at -7, so a parse that succeeds must write it; after a failure it is not
        // checked.
        double n = -7;
        EXPECT_EQ(ParseDateTimeNumber(text, n), c.ok) << text.toStdString();
        if (c.ok) {
            EXPECT_DOUBLE_EQ(n, c.value) << text.toStdString();
        }
    }
}

} // namespace

QString Formatted(double number)
{
    // The expected text: 15 significant digits, with the locale's decimal point.
    return QString::number(number, 'g', 15).replace(u'.', QLocale().decimalPoint());
}

// The per-day conversions a walk uses give exactly what the general ones give, on the days
// the clock changes (by an hour or by half an hour, north and south) and on every other day,
// and for times the fast way does not take (before 1971, after 2099).
TEST(DateTimeNumber, DayConversionsAgreeWithTheGeneralOnesInEveryZone)
{
    const QByteArray saved = qgetenv("TZ");
    // The fixed seed gives the same random times on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (const char* zone :
         {"UTC0", "JST-9", "CET-1CEST,M3.5.0,M10.5.0/3", "NST3:30NDT,M3.2.0,M11.1.0",
          "LHST-10:30LHDT-11,M10.1.0,M4.1.0", "AEST-10AEDT,M10.1.0,M4.1.0/3"}) {
        qputenv("TZ", zone);
        tzset();
        QList<qint64> times;
        // Every 10 minutes and a few odd milliseconds through 2024 around each change of clock.
        for (const QDate day : {QDate(2024, 3, 10), QDate(2024, 3, 31), QDate(2024, 4, 7),
                                QDate(2024, 10, 6), QDate(2024, 10, 27), QDate(2024, 11, 3)}) {
            const qint64 start =
                QDateTime(day.addDays(-1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
            // Each step is 10 minutes and 7 ms, so the milliseconds drift across the three days
            // around each change.
            for (qint64 ms = start; ms < start + 3 * 86400000LL; ms += 600000 + 7)
                times.append(ms);
        }
        for (int k = 0; k < 20000; ++k) // 1960 to 2110
            times.append(random.bounded(-315619200000LL, 4417977600000LL));
        for (const qint64 ms : std::as_const(times)) {
            const double general = ToDateTimeNumber(QDateTime::fromMSecsSinceEpoch(ms));
            // ASSERT stops at the first mismatch, so a broken zone reports one time instead of
            // thousands.
            ASSERT_EQ(MsecsToDateTimeNumber(ms), general) << zone << " " << ms;
            ASSERT_EQ(FormatDateTimeNumber(general), Formatted(general)) << ms;
            const QDateTime back = FromDateTimeNumber(general);
            qint64 fast = 0;
            ASSERT_TRUE(DateTimeNumberToMsecs(general, fast)) << zone << " " << ms;
            ASSERT_EQ(fast, back.toMSecsSinceEpoch()) << zone << " " << ms;
        }
        // Clock times the change skips or repeats, given as numbers.
        for (double number = 45380.0; number < 45600.0; number += 1.0 / 96 + 1e-9) {
            qint64 fast = 0;
            const QDateTime general = FromDateTimeNumber(number);
            // When a number names a clock time the change skips, the general conversion gives no
            // valid time, and the fast one must then return false too.
            ASSERT_EQ(DateTimeNumberToMsecs(number, fast), general.isValid()) << zone << number;
            if (general.isValid()) {
                ASSERT_EQ(fast, general.toMSecsSinceEpoch()) << zone << number;
            }
        }
    }
    qint64 ignored = 0;
    // A number far beyond the day range must be refused.
    EXPECT_FALSE(DateTimeNumberToMsecs(4.6e20, ignored));
    // The edge cases for formatting are negative numbers, zero, a tiny fraction, large numbers,
    // and fractions that need all 15 digits.
    for (const double number : {-693593.5, -1.25, -0.5, 0.0, 1e-5, 0.75, 1.0, 9999999.5, 1e7,
                                2958465.999988426, 45382.123456789012, 45382.0})
        EXPECT_EQ(FormatDateTimeNumber(number), Formatted(number)) << number;
    qputenv("TZ", saved);
    tzset();
}
