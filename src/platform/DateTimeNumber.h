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

// The same conversions for a time in milliseconds since 1970 UTC, as a walk makes them for
// every file of a record: a day whose offset from UTC stays the same converts with one
// addition. Results are exactly those of the conversions above.
double MsecsToDateTimeNumber(qint64 msecs);
// False where FromDateTimeNumber gives an invalid time.
bool DateTimeNumberToMsecs(double number, qint64& msecs);
bool ParseDateTimeNumber(const QString& text, double& number);

// Call once at start, before any thread: without TZ the C library looks at /etc/localtime
// again for every local-time conversion, and a walk converts a time for each file it sees.
void KeepTimeZoneLoaded();

} // namespace velv
