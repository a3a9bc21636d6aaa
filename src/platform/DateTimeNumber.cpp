#include "platform/DateTimeNumber.h"

#include <QLocale>
#include <cmath>

namespace velv {

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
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
    const double whole = std::trunc(number);
    const double fraction = std::fabs(number - whole);
    const QDate date = kEpoch.addDays(static_cast<qint64>(whole));
    const qint64 ms = std::llround(fraction * kMsPerDay);
    return QDateTime(date, QTime(0, 0), Qt::LocalTime).addMSecs(ms);
}

QString FormatDateTimeNumber(double number)
{
    QString text = QString::number(number, 'g', 15);
    const QString point = QLocale().decimalPoint();
    if (point != QStringLiteral(".")) text.replace(u'.', point);
    return text;
}

bool ParseDateTimeNumber(const QString& text, double& number)
{
    QString t = text.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    number = QLocale::c().toDouble(t, &ok);
    return ok && std::isfinite(number);
}

} // namespace velv
