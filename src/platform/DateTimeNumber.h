#pragma once
// Date-time numbers: days since 1899-12-30 00:00 local time, the time of day as the
// fraction. Written with up to 15 significant digits; read with "." or "," as decimal
// separator so a file survives a change of locale.

#include <QDateTime>
#include <QString>

namespace velv {

double ToDateTimeNumber(const QDateTime& time);
// Invalid for a number outside the years 1 to 9999.
QDateTime FromDateTimeNumber(double number);
QString FormatDateTimeNumber(double number);
bool ParseDateTimeNumber(const QString& text, double& number);

// Call once at start, before any thread: without TZ the C library looks at /etc/localtime
// again for every local-time conversion, and a walk converts a time for each file it sees.
void KeepTimeZoneLoaded();

} // namespace velv
