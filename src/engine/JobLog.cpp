#include "engine/JobLog.h"

#include "engine/BackUpJobThread.h"
#include "platform/TextFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace velv {

namespace {

QString LogName(const QString& logDir, int n)
{
    return logDir + u"VelvLog" + QString::number(n) + u".txt";
}

} // namespace

JobCounts CountsOf(const TJobCounters& c)
{
    return {c.ErrorCount.load(),          c.CopiedCount.load(),       c.DeletedFileCount.load(),
            c.DeletedFolderCount.load(),  c.RenamedCount.load(),      c.SharedRevisionCount.load(),
            c.RevisionCopiedCount.load(), c.MirrorCopiedCount.load(), c.SyncCopiedCount.load()};
}

QStringList JobSummaryLines(bool stopped, bool maintenance, const JobCounts& counts)
{
    QStringList lines{QStringLiteral("------------------------"),
                      stopped ? QStringLiteral("作業を中断しました。")
                              : QStringLiteral("作業が終了しました。")};
    if (maintenance) {
        lines << QString::number(counts.DeletedFolderCount) +
                     u"個のバックアップフォルダを削除しました。";
    } else {
        // One drawing copied by the revision copy and the mirror is two copies: where more
        // than one kind copied, the line says how many each did.
        QStringList kinds;
        const auto kind = [&kinds](int n, const char16_t* name) {
            if (n > 0) kinds << QString::fromUtf16(name) + u' ' + QString::number(n) + u'個';
        };
        kind(counts.RevisionCopiedCount, u"リビジョンコピー");
        kind(counts.MirrorCopiedCount, u"ミラー・増分コピー");
        kind(counts.SyncCopiedCount, u"同期コピー");
        lines << QString::number(counts.CopiedCount) + u"個のファイルをコピーしました" +
                     (kinds.size() > 1 ? u'(' + kinds.join(u'、') + u')' : QString()) + u'。';
        // A revision folder holds every file of its folder: the user should know when
        // those copies take no room.
        if (counts.SharedRevisionCount > 0)
            lines << u"うち" + QString::number(counts.SharedRevisionCount) +
                         u"個のリビジョンコピーは元のファイルと領域を共有しています"
                         u"(変更されるまで容量を使いません)。";
        // Only a mirror renames, and rarely: the line is left out where there is nothing to say.
        if (counts.RenamedCount > 0)
            lines << QString::number(counts.RenamedCount) +
                         u"個のフォルダ・ファイルを名前変更しました。";
        lines << QString::number(counts.DeletedFileCount) + u"個のファイルを削除しました。"
              << QString::number(counts.DeletedFolderCount) + u"個のフォルダを削除しました。";
    }
    lines << QString::number(counts.ErrorCount) + u"件のエラーが発生しました。";
    return lines;
}

LogSaveResult SaveLogFile(const QString& logDir, const QStringList& lines)
{
    if (lines.isEmpty()) return LogSaveResult::Empty;
    if (!QDir().mkpath(logDir)) return LogSaveResult::NoFolder;
    // An item may hold a CR LF of its own; the writer puts CR LF after each item, so the
    // file gets both lines.
    if (!WriteTextLinesUtf8Bom(LogName(logDir, 0), lines)) {
        QFile::remove(LogName(logDir, 0));
        return LogSaveResult::WriteFailed;
    }
    QFile::remove(LogName(logDir, 9));
    for (int n = 8; n >= 0; --n)
        if (QFile::exists(LogName(logDir, n)))
            QFile::rename(LogName(logDir, n), LogName(logDir, n + 1));
    return LogSaveResult::Saved;
}

QString LogStamp(const QString& path)
{
    // The header's time has whole minutes only; a rotation renames a log and keeps its
    // modification time, so size and time tell two runs of one minute apart.
    const QFileInfo info(path);
    if (!info.isFile()) return {};
    return QString::number(info.size()) + u'|' +
           QString::number(info.lastModified().toMSecsSinceEpoch());
}

QString FindLogByStamp(const QString& logDir, const QString& stamp)
{
    if (stamp.isEmpty()) return {};
    for (int n = 1; n <= 9; ++n)
        if (LogStamp(LogName(logDir, n)) == stamp) return LogName(logDir, n);
    return {};
}

QString KeepUnseenLog(const QString& logDir)
{
    const QString kept = logDir + u"VelvLogUnseen.txt";
    const QString part = kept + u".part";
    QFile::remove(part);
    if (!QFile::copy(LogName(logDir, 1), part)) return {};
    // Over the one kept before: one rename, so a reader never finds half a file.
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(kept).constData()) != 0) {
        QFile::remove(part);
        return {};
    }
    return kept;
}

LogLink FindLogLink(const QString& text)
{
    // An absolute path starts with a "/" that does not continue a word or a number, so
    // dates such as 2024/03/05 and relative names such as a/b.txt are no links.
    qsizetype start = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'/' && (i == 0 || !text.at(i - 1).isLetterOrNumber())) {
            start = i;
            break;
        }
    }
    if (start < 0) return {};
    const qsizetype last = text.lastIndexOf(u'/');
    return {start, last - start + 1};
}

} // namespace velv
