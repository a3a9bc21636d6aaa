#include "settings/FileListFile.h"

#include "platform/DateTimeNumber.h"
#include "platform/MessageBox.h"
#include "platform/StandardFolders.h"
#include "platform/TextFile.h"
#include "settings/DataRec.h"

#include <QFile>
#include <QStringList>
#include <exception>

namespace velv {

namespace {

QString FileListPath()
{
    return SettingsDir + QStringLiteral("BackUpFileList.ini");
}

// The high word holds the date (years since 1980, month, day), the low word the time
// (hours, minutes, seconds / 2).
QDateTime FromDosDateTime(quint32 packed)
{
    const quint32 date = packed >> 16;
    const quint32 time = packed & 0xFFFF;
    const QDate d(static_cast<int>(1980 + (date >> 9)), static_cast<int>((date >> 5) & 0x0F),
                  static_cast<int>(date & 0x1F));
    const QTime t(static_cast<int>(time >> 11), static_cast<int>((time >> 5) & 0x3F),
                  static_cast<int>((time & 0x1F) * 2));
    if (!d.isValid() || !t.isValid()) return {};
    return QDateTime(d, t, Qt::LocalTime);
}

// The section headers, found by walking the blocks from the top until a count line cannot
// be read (`brokenAt`). So an entry name equal to a backup's name is never taken for it.
struct Sections
{
    QList<qsizetype> headers;
    qsizetype brokenAt = 0;
};

Sections FindSections(const QStringList& lines)
{
    Sections s;
    qsizetype pos = 0;
    while (pos + 1 < lines.size()) {
        bool ok = false;
        const qint64 n = lines.at(pos + 1).trimmed().toLongLong(&ok);
        if (!ok || n < 0 || n > lines.size()) break;
        s.headers.append(pos);
        pos += 2 + 3 * n;
    }
    s.brokenAt = pos;
    return s;
}

// The header of `name`: its well-formed section, else the first line equal to it in the
// part of the file whose structure could not be followed.
qsizetype FindSection(const QStringList& lines, const Sections& sections, const QString& name)
{
    for (qsizetype h : sections.headers)
        if (lines.at(h).compare(name, Qt::CaseInsensitive) == 0) return h;
    for (qsizetype i = sections.brokenAt; i < lines.size(); ++i)
        if (lines.at(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void ReportReadError(const QString& name, const QString& step, qsizetype line)
{
    InfoBox(name + QStringLiteral(" のﾌｧｲﾙﾘｽﾄ読み込み中にｴﾗｰが発生しました。") + u'_' + step +
            QString::number(line));
}

bool ReadEntry(const QStringList& lines, qsizetype at, TFileEntry& entry)
{
    if (at + 2 >= lines.size()) return false;
    entry.Name = lines.at(at);
    entry.Time = ParseEntryTime(lines.at(at + 1));
    bool ok = false;
    entry.Size = lines.at(at + 2).trimmed().toLongLong(&ok);
    return ok && entry.Time.isValid();
}

// Reads the section of one record into `list`; reports what is wrong with it and answers
// false when the section is damaged.
bool ReadSection(const QStringList& lines, const Sections& sections, const QString& name,
                 TFileList& list, QString& step)
{
    step = QStringLiteral("011");
    const qsizetype k = FindSection(lines, sections, name);
    if (k < 0) {
        InfoBox(name + QStringLiteral(" のﾃﾞｰﾀが存在しません。"));
        return true;
    }
    bool ok = false;
    qint64 n = k + 1 < lines.size() ? lines.at(k + 1).trimmed().toLongLong(&ok) : 0;
    if (!ok || n < 0) {
        ReportReadError(name, step, k + 1);
        return false;
    }
    step = QStringLiteral("012");
    for (qint64 i = 0; i < n; ++i) {
        const qsizetype at = k + 2 + 3 * i;
        TFileEntry entry;
        if (!ReadEntry(lines, at, entry)) {
            ReportReadError(name, step, at);
            return false;
        }
        list.append(entry);
    }
    return true;
}

// The next save rewrites the file from what could be read; a damaged file is kept beside
// it first, so entries that could not be read are not lost for good.
void KeepDamagedFile()
{
    const QString copy = FileListPath() + QStringLiteral(".bak");
    QFile::remove(copy);
    QFile::copy(FileListPath(), copy);
}

} // namespace

QDateTime ParseEntryTime(const QString& text)
{
    const QString t = text.trimmed();
    bool whole = false;
    const qint64 packed = t.toLongLong(&whole);
    // A whole number below 65536 has no DOS date part: it is a date-time number of a
    // midnight, which the float-to-text conversion writes without a fraction.
    if (whole && packed >= 0x10000 && packed <= 0xFFFFFFFFLL) {
        const QDateTime dos = FromDosDateTime(static_cast<quint32>(packed));
        if (dos.isValid()) return dos;
    }
    double number = 0;
    if (!ParseDateTimeNumber(t, number)) return {};
    return FromDateTimeNumber(number);
}

bool LoadFileLists()
{
    QString step = QStringLiteral("010");
    try {
        if (DataRecList.count() == 0) return true;
        QStringList lines;
        const ReadResult result = ReadSettingsLines(FileListPath(), lines);
        if (result == ReadResult::Missing) return true;
        if (result == ReadResult::Failed) {
            InfoBox(QStringLiteral("Error:MA002_") + step);
            return false;
        }
        const Sections sections = FindSections(lines);
        bool damaged = false;
        for (int i = 0; i < DataRecList.count(); ++i) {
            TFileList scratch;
            const QString name = DataRecList.at(i).BackUpName;
            damaged |= !ReadSection(lines, sections, name, scratch, step);
            DataRecList.update(i, [&](TDataRec& rec) { *rec.FileList = std::move(scratch); });
        }
        if (damaged) KeepDamagedFile();
        return true;
    } catch (const std::exception&) {
        InfoBox(QStringLiteral("Error:MA002_") + step);
        return false;
    }
}

bool SaveFileLists()
{
    QStringList lines;
    {
        QMutexLocker lock(&DataRecList.mutex());
        for (int i = 0; i < DataRecList.count(); ++i) {
            const TDataRec rec = DataRecList.at(i);
            lines.append(rec.BackUpName);
            const qsizetype countLine = lines.size();
            lines.append(QString());
            qsizetype written = 0;
            for (const TFileEntry& e : *rec.FileList) {
                // A name with a line break cannot be one line of the file; written as it is,
                // it would cost this entry and every one after it on the next load.
                if (e.Name.contains(u'\r') || e.Name.contains(u'\n')) continue;
                ++written;
                lines.append(e.Name);
                lines.append(FormatDateTimeNumber(ToDateTimeNumber(e.Time)));
                lines.append(QString::number(e.Size));
            }
            lines[countLine] = QString::number(written);
        }
    }
    if (!WriteTextLinesUtf8Bom(FileListPath(), lines)) {
        InfoBox(QStringLiteral("Error:MA004"));
        return false;
    }
    return true;
}

} // namespace velv
