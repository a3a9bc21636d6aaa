#include "engine/BackUpData.h"

#include "platform/DateTimeNumber.h"
#include "platform/TextFile.h"

#include <QDateTime>
#include <cmath>

namespace velv {

namespace {

// The smallest packed value: 1980-01-01 00:00:00 in the high word. Whole numbers below it
// are date-time numbers of a file time at exactly midnight (written without a fraction),
// not packed values, whose date word is never 0.
constexpr double kFirstPackedValue = double((0 << 9 | 1 << 5 | 1) << 16);

bool UnpackTime(quint32 packed, qint64& msecs)
{
    const quint32 d = packed >> 16;
    const quint32 t = packed & 0xFFFF;
    const QDate date(int(d >> 9) + 1980, int(d >> 5 & 0xF), int(d & 0x1F));
    const QTime time(int(t >> 11), int(t >> 5 & 0x3F), int(t & 0x1F) * 2);
    if (!date.isValid() || !time.isValid()) return false;
    msecs = QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch();
    return true;
}

// Each name of the record's lines (the even ones) by `key` to the line of its time; the
// first of equal entries counts, as it always did: inserted last, from the end.
template <class Key>
void IndexNames(const QStringList& lines, QHash<QString, qsizetype>& index, Key key)
{
    index.reserve(lines.size() / 2);
    for (qsizetype k = (lines.size() - 1) & ~qsizetype(1); k >= 0; k -= 2)
        index.insert(key(lines[k]), k + 1);
}

} // namespace

bool ParseRecordTime(const QString& line, qint64& msecs)
{
    double number = 0;
    if (!ParseDateTimeNumber(line, number)) return false;
    if (number == std::trunc(number) && number >= kFirstPackedValue) {
        if (number > double(0xFFFFFFFFu)) return false;
        return UnpackTime(quint32(number), msecs);
    }
    return DateTimeNumberToMsecs(number, msecs);
}

QString RecordTimeText(qint64 msecs)
{
    return FormatDateTimeNumber(MsecsToDateTimeNumber(msecs));
}

bool TBackUpData::Load(const QString& path)
{
    mLines.clear();
    mExact.clear();
    mFolded.clear();
    const ReadResult read = ReadTextLines(path, mLines);
    if (read != ReadResult::Ok) mLines.clear();
    // A trailing empty line is the end of the last CR LF, not a name.
    while (!mLines.isEmpty() && mLines.constLast().isEmpty())
        mLines.removeLast();
    IndexNames(mLines, mExact, [](const QString& name) { return name; });
    return read != ReadResult::Failed;
}

RecordTime TBackUpData::Find(const QString& name, qint64& msecs,
                             const std::function<bool(const QString&)>& listed) const
{
    auto it = mExact.constFind(name);
    if (it == mExact.constEnd()) {
        // Names found only by case are rare: their table is made on the first one asked.
        if (mFolded.isEmpty())
            IndexNames(mLines, mFolded, [](const QString& name) { return name.toCaseFolded(); });
        it = mFolded.constFind(name.toCaseFolded());
        if (it == mFolded.constEnd()) return RecordTime::Missing;
        if (listed && listed(mLines[it.value() - 1])) return RecordTime::Missing;
    }
    if (it.value() >= mLines.size() || !ParseRecordTime(mLines[it.value()], msecs))
        return RecordTime::Malformed;
    return RecordTime::Found;
}

} // namespace velv
