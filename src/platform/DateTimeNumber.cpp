#include "platform/DateTimeNumber.h"

#include <QHash>
#include <QLocale>
#include <charconv>
#include <climits>
#include <cmath>
#include <ctime>

namespace velv {

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
// The days of the years 1 to 9999.
constexpr double kFirstDay = -693593.0;
constexpr double kLastDay = 2958465.0;

// The number of the clock's time `msOfDay` on `day` (days since 1899-12-30).
double NumberOf(qint64 day, qint64 msOfDay)
{
    const double days = static_cast<double>(day);
    // Before the epoch the fraction still counts forward from midnight, as the whole
    // part is negative: -1.25 is 1899-12-29 06:00.
    return days + (days < 0 ? -1.0 : 1.0) * (static_cast<double>(msOfDay) / kMsPerDay);
}

// The day (since 1899-12-30) and the clock's milliseconds into it of a number within the
// years 1 to 9999; a fraction that rounds to a whole day is the next day's midnight.
void SplitNumber(double number, qint64& day, qint64& msOfDay)
{
    const double whole = std::trunc(number);
    day = static_cast<qint64>(whole);
    msOfDay = std::llround(std::fabs(number - whole) * kMsPerDay);
    if (msOfDay >= qint64(kMsPerDay)) {
        ++day;
        msOfDay -= qint64(kMsPerDay);
    }
}

} // namespace

double ToDateTimeNumber(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    return NumberOf(kEpoch.daysTo(local.date()), local.time().msecsSinceStartOfDay());
}

QDateTime FromDateTimeNumber(double number)
{
    // A damaged file can hold any number; beyond these years it is no time, and converting
    // it to whole days would overflow.
    if (!(number >= kFirstDay && number < kLastDay + 1.0)) return {};
    qint64 day = 0, ms = 0;
    SplitNumber(number, day, ms);
    const QDate date = kEpoch.addDays(day);
    // The fraction is the clock's time of day, not time elapsed since midnight: on the
    // days the clock is put forward or back the two differ by an hour.
    const QDateTime clock(date, QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::LocalTime);
    if (clock.isValid()) return clock;
    // A time the clock skipped: counted from midnight it lands just after the gap.
    return QDateTime(date, QTime(0, 0), Qt::LocalTime).addMSecs(ms);
}

namespace {

constexpr qint64 kSecondsPerDay = 86400;
constexpr qint64 kEpochToUnix = 25569; // days from 1899-12-30 to 1970-01-01
// Days 1971 to 2099: well inside the C library's range and the checks' three-day windows.
constexpr qint64 kFastFirstDay = 365, kFastLastDay = 47480;
constexpr int kChanging = INT_MIN;

qint64 FloorDiv(qint64 a, qint64 b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

int OffsetAt(qint64 seconds)
{
    const time_t t = time_t(seconds);
    tm parts{};
    return localtime_r(&t, &parts) ? int(parts.tm_gmtoff) : kChanging;
}

// The offset from UTC of the UTC day `day` (days since 1970) and the days either side of it,
// or kChanging when the clock is changed within them. The local day of the same number lies
// within those three days in every zone (offsets stay within a day). A zone does not change
// its clock and change it back within three days, so equal offsets at both ends of the
// window mean one offset throughout. Kept per thread and per zone setting.
int SteadyOffset(qint64 day)
{
    // The zone as the C library last set it up (tzset): the cache serves one zone only.
    struct Zone
    {
        const char* standard = nullptr;
        const char* summer = nullptr;
        long west = 0;
        bool operator==(const Zone&) const = default;
    };
    thread_local Zone zone;
    thread_local QHash<qint64, int> offsets;
    thread_local qint64 lastDay = LLONG_MIN;
    thread_local int lastOffset = kChanging;
    const Zone now{tzname[0], tzname[1], timezone};
    if (!(now == zone)) {
        zone = now;
        offsets.clear();
        lastDay = LLONG_MIN;
    }
    if (day == lastDay) return lastOffset;
    auto it = offsets.constFind(day);
    if (it == offsets.constEnd()) {
        const int first = OffsetAt((day - 1) * kSecondsPerDay);
        const int last = OffsetAt((day + 2) * kSecondsPerDay - 1);
        it = offsets.insert(day, first == last ? first : kChanging);
    }
    lastDay = day;
    lastOffset = it.value();
    return lastOffset;
}

} // namespace

double MsecsToDateTimeNumber(qint64 msecs)
{
    const qint64 day = FloorDiv(msecs, kSecondsPerDay * 1000);
    const int offset = day >= kFastFirstDay && day <= kFastLastDay ? SteadyOffset(day) : kChanging;
    if (offset == kChanging) return ToDateTimeNumber(QDateTime::fromMSecsSinceEpoch(msecs));
    const qint64 local = msecs + qint64(offset) * 1000;
    const qint64 localDay = FloorDiv(local, kSecondsPerDay * 1000);
    return NumberOf(localDay + kEpochToUnix, local - localDay * kSecondsPerDay * 1000);
}

bool DateTimeNumberToMsecs(double number, qint64& msecs)
{
    if (number >= double(kFastFirstDay + kEpochToUnix) &&
        number < double(kFastLastDay + kEpochToUnix)) {
        qint64 day = 0, ms = 0;
        SplitNumber(number, day, ms);
        const qint64 localDay = day - kEpochToUnix;
        const int offset = SteadyOffset(localDay);
        if (offset != kChanging) {
            msecs = (localDay * kSecondsPerDay - offset) * 1000 + ms;
            return true;
        }
    }
    const QDateTime time = FromDateTimeNumber(number);
    if (!time.isValid()) return false;
    msecs = time.toMSecsSinceEpoch();
    return true;
}

namespace {

// QString::number(number, 'g', 15) for the numbers of file times, without its general
// machinery: from 1 to below 10^7 both write the same shortest fixed form of 15 digits.
QString FifteenDigits(double number)
{
    if (!(std::fabs(number) >= 1.0 && std::fabs(number) < 1e7))
        return QString::number(number, 'g', 15);
    char buffer[32];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 15);
    return QString::fromLatin1(buffer, ec == std::errc() ? end - buffer : 0);
}

} // namespace

QString FormatDateTimeNumber(double number)
{
    QString text = FifteenDigits(number);
    const QString point = QLocale().decimalPoint();
    if (point != QStringLiteral(".")) text.replace(u'.', point);
    return text;
}

namespace {

// The common case, a plain number in ASCII, without QLocale: a revision walk parses one
// time per file, and QLocale's parser costs some ten times as much. Answers false for
// anything it does not take whole, which then goes the general way.
bool ParsePlainNumber(QStringView t, double& number)
{
    char buffer[64];
    if (t.isEmpty() || t.size() >= qsizetype(sizeof buffer)) return false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c >= 0x80) return false;
        buffer[i] = c == u',' ? '.' : char(c);
    }
    const char* end = buffer + t.size();
    const auto [ptr, ec] = std::from_chars(buffer, end, number);
    return ec == std::errc() && ptr == end;
}

} // namespace

bool ParseDateTimeNumber(const QString& text, double& number)
{
    const QStringView trimmed = QStringView(text).trimmed();
    if (!ParsePlainNumber(trimmed, number)) {
        QString t = trimmed.toString();
        t.replace(u',', u'.');
        bool ok = false;
        number = QLocale::c().toDouble(t, &ok);
        if (!ok) return false;
    }
    return std::isfinite(number);
}

void KeepTimeZoneLoaded()
{
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
}

} // namespace velv
