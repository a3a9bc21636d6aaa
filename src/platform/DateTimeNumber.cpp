#include "platform/DateTimeNumber.h"

#include <QLocale>
#include <charconv>
#include <cmath>

namespace velv {

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
// The days of the years 1 to 9999.
constexpr double kFirstDay = -693593.0;
constexpr double kLastDay = 2958465.0;
} // namespace

double ToDateTimeNumber(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    const double days = static_cast<double>(kEpoch.daysTo(local.date()));
    const double ms = static_cast<double>(local.time().msecsSinceStartOfDay());
    // Before the epoch the fraction still counts forward from midnight, as the whole
    // part is negative: -1.25 is 1899-12-29 06:00.
    return days + (days < 0 ? -1.0 : 1.0) * (ms / kMsPerDay);
}

QDateTime FromDateTimeNumber(double number)
{
    // A damaged file can hold any number; beyond these years it is no time, and converting
    // it to whole days would overflow.
    if (!(number >= kFirstDay && number < kLastDay + 1.0)) return {};
    const double whole = std::trunc(number);
    const double fraction = std::fabs(number - whole);
    QDate date = kEpoch.addDays(static_cast<qint64>(whole));
    qint64 ms = std::llround(fraction * kMsPerDay);
    if (ms >= qint64(kMsPerDay)) {
        date = date.addDays(1);
        ms -= qint64(kMsPerDay);
    }
    // The fraction is the clock's time of day, not time elapsed since midnight: on the
    // days the clock is put forward or back the two differ by an hour.
    const QDateTime clock(date, QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::LocalTime);
    if (clock.isValid()) return clock;
    // A time the clock skipped: counted from midnight it lands just after the gap.
    return QDateTime(date, QTime(0, 0), Qt::LocalTime).addMSecs(ms);
}

QString FormatDateTimeNumber(double number)
{
    QString text = QString::number(number, 'g', 15);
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
