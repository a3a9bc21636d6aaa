#pragma once
// Date-time numbers: days since 1899-12-30 00:00 local time, the time of day as the
// fraction. Written with up to 15 significant digits; read with "." or "," as decimal
// separator so a file survives a change of locale.

#include <QDateTime>
#include <QString>

namespace velv {

double ToDateTimeNumber(const QDateTime& time);
QDateTime FromDateTimeNumber(double number);
QString FormatDateTimeNumber(double number);
bool ParseDateTimeNumber(const QString& text, double& number);

} // namespace velv
