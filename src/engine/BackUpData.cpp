#include "engine/BackUpData.h"

#include "engine/SelectionRules.h"
#include "platform/DateTimeNumber.h"
#include "platform/TextFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QSet>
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

QByteArray DigestOf(const QStringList& lines)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& line : lines) {
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(line.constData()),
                                    line.size() * qsizetype(sizeof(QChar))));
        // A separator no line holds, so two lines never read as one.
        constexpr char16_t kEnd = u'\n';
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&kEnd), sizeof kEnd));
    }
    return hash.result();
}

// Far more than the record of a folder's lost files ever needs, far less than would hurt.
constexpr qint64 kRecordSlackBytes = qint64(256) << 10;
// A name and a time line with their line ends: at most 3 bytes for each UTF-16 unit of the
// name (UTF-8; a UTF-16 record takes 2) and a few dozen for the time and the line ends.
constexpr qint64 kRecordEntryBytes = 128;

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

qint64 RecordByteBound(const QList<FolderEntry>& entries)
{
    qint64 bound = kRecordSlackBytes;
    for (const FolderEntry& e : entries)
        bound += 3 * qint64(e.name.size()) + kRecordEntryBytes;
    return bound;
}

bool TBackUpData::Load(const DestFolder& folder, const QList<FolderEntry>& entries)
{
    mSaved.clear();
    mDigest.clear();
    mLineCount = 0;
    mCut = false;
    QStringList lines;
    const ReadResult read = ReadTextLinesHeadIn(folder.fd(), QString::fromUtf16(kBackUpDataName),
                                                lines, RecordByteBound(entries), mCut);
    if (read != ReadResult::Ok) lines.clear();
    // A trailing empty line is the end of the last CR LF, not a name.
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    mLineCount = lines.size();
    mDigest = DigestOf(lines);
    if (!lines.isEmpty()) {
        QHash<QString, qsizetype> exact, folded;
        IndexNames(lines, exact, [](const QString& name) { return name; });
        QSet<QString> listed;
        const auto at = [&](qsizetype k) {
            Saved s;
            s.state = k < lines.size() && ParseRecordTime(lines[k], s.msecs)
                          ? RecordTime::Found
                          : RecordTime::Malformed;
            return s;
        };
        for (const FolderEntry& e : entries) {
            if (e.isDir) continue;
            const auto it = exact.constFind(e.name);
            if (it != exact.constEnd()) {
                mSaved.insert(e.name, at(it.value()));
                continue;
            }
            // Names found only by case are rare: their tables are made on the first one.
            if (folded.isEmpty()) {
                IndexNames(lines, folded, [](const QString& name) { return name.toCaseFolded(); });
                for (const FolderEntry& f : entries)
                    listed.insert(f.name);
            }
            const auto twin = folded.constFind(e.name.toCaseFolded());
            if (twin != folded.constEnd() && !listed.contains(lines[twin.value() - 1]))
                mSaved.insert(e.name, at(twin.value()));
        }
    }
    return read != ReadResult::Failed;
}

RecordTime TBackUpData::Find(const QString& name, qint64& msecs) const
{
    const auto it = mSaved.constFind(name);
    if (it == mSaved.constEnd()) return RecordTime::Missing;
    if (it->state == RecordTime::Found) msecs = it->msecs;
    return it->state;
}

bool TBackUpData::Holds(const QStringList& lines) const
{
    return lines.size() == mLineCount && DigestOf(lines) == mDigest;
}

} // namespace velv
