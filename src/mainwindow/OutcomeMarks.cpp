/*
 * Turns each backup's stored last outcome into a summary and into the tab, label and tray texts
 * and image names shown for it. SummaryOf reads the outcome, decides whether the backup is overdue
 * and picks one mark; every other function derives its strings from that summary. Marks rank
 * Failed, then Errors, then Overdue, while Overdue stays set beside a worse mark so that the texts
 * can mention both.
 */
#include "mainwindow/OutcomeMarks.h"

#include "settings/FileListModel.h"

namespace velv {

TOutcomeSummary SummaryOf(const TDataRec& rec, const QDateTime& now)
{
    TOutcomeSummary s;
    s.Name = rec.BackUpName;
    s.Last = ReadBackUpOutcome(rec.BackUpName);
    s.Overdue = IsOverdue(s.Last, rec.LastBackUp2, now);
    // For example, a run with errors that is also overdue gets the Errors mark, and OutcomeLine
    // still appends the overdue text.
    if (s.Last.Outcome == RunOutcome::Failed)
        s.Mark = BackUpMark::Failed;
    else if (s.Last.Outcome == RunOutcome::Errors)
        s.Mark = BackUpMark::Errors;
    else if (s.Overdue)
        s.Mark = BackUpMark::Overdue;
    return s;
}

QString MarkName(BackUpMark mark)
{
    switch (mark) {
    case BackUpMark::Failed:
        return QStringLiteral("failed");
    case BackUpMark::Errors:
        return QStringLiteral("errors");
    case BackUpMark::Overdue:
        return QStringLiteral("overdue");
    case BackUpMark::None:
        break;
    }
    return {};
}

QString AgeIconName(const TDataRec& rec, const TOutcomeSummary& s, int today)
{
    const QString age = QStringLiteral("bit%1").arg(AgeIcon(rec.LastBackUp2, today));
    // The age image name is "bit" followed by AgeIcon's number. With a mark it gains a suffix such
    // as "+errors", and with no mark it is the bare age name.
    return s.Mark == BackUpMark::None ? age : age + u'+' + MarkName(s.Mark);
}

namespace {

QString WhenText(const QDateTime& t)
{
    // An invalid time gives an empty string, so a line such as "前回失敗 " keeps only its word once
    // trimmed.
    return t.isValid() ? t.toString(QStringLiteral("MM/dd hh:mm")) : QString();
}

QString OverdueText(const TOutcomeSummary& s)
{
    return QStringLiteral("%1日以上BackUpされていません").arg(EffectiveOverdueDays(s.Last));
}

} // namespace

QString OutcomeLine(const TOutcomeSummary& s)
{
    QString line;
    switch (s.Last.Outcome) {
    case RunOutcome::Failed:
        line = QStringLiteral("前回失敗 ") + WhenText(s.Last.Time);
        break;
    case RunOutcome::Errors:
        line = QStringLiteral("前回ｴﾗｰ %1件 ").arg(s.Last.Errors) + WhenText(s.Last.Time);
        break;
    case RunOutcome::Stopped:
        line = QStringLiteral("前回中止 ") + WhenText(s.Last.Time);
        break;
    case RunOutcome::Succeeded:
    case RunOutcome::Unknown:
        break;
    }
    // "、" is added only after an outcome part. A succeeded or unknown run that is overdue shows
    // just the overdue text.
    if (s.Overdue) line += (line.isEmpty() ? QString() : QStringLiteral("、")) + OverdueText(s);
    return line.trimmed();
}

QString LastSuccessText(const TDataRec& rec, const TOutcomeSummary& s)
{
    if (s.Last.Outcome != RunOutcome::Failed && s.Last.Outcome != RunOutcome::Errors)
        return rec.LastBackUp;
    // A run with errors still marks the backup done; "最終BackUp" is the last good run all
    // the same, or none where that run's mark is all the record holds.
    if (s.Last.LastSuccess.isValid()) return LastBackUpText(s.Last.LastSuccess);
    // With no recorded good run, a LastBackUp equal to the failed run's own time is that run's
    // mark, not a success. It then gives empty, and the label reads "＜成功したBackUpなし＞".
    return s.Last.Time.isValid() && rec.LastBackUp == LastBackUpText(s.Last.Time) ? QString()
                                                                                  : rec.LastBackUp;
}

QString OutcomeLabel(const TDataRec& rec, const TOutcomeSummary& s)
{
    const QString last = LastSuccessText(rec, s);
    // A success time shows it. No LastBackUp at all means never run. A LastBackUp that held only a
    // failed run's mark means no successful run.
    QString text = !last.isEmpty()            ? QStringLiteral("最終BackUp ") + last
                   : rec.LastBackUp.isEmpty() ? QStringLiteral("＜BackUp 未実施＞")
                                              : QStringLiteral("＜成功したBackUpなし＞");
    const QString line = OutcomeLine(s);
    if (!line.isEmpty()) text += QStringLiteral("　＜") + line + QStringLiteral("＞");
    return text;
}

BackUpMark WorstMark(const QList<TOutcomeSummary>& all)
{
    BackUpMark worst = BackUpMark::None;
    for (const TOutcomeSummary& s : all)
        worst = std::max(worst, s.Mark);
    return worst;
}

QString TrayToolTip(const QList<TOutcomeSummary>& all)
{
    QString tip = QStringLiteral("Velvane");
    for (const TOutcomeSummary& s : all) {
        const QString line = OutcomeLine(s);
        // Only backups with something to report add a line under the title.
        if (!line.isEmpty()) tip += u'\n' + s.Name + QStringLiteral(": ") + line;
    }
    return tip;
}

QString TrayIconName(const QList<TOutcomeSummary>& all)
{
    const BackUpMark worst = WorstMark(all);
    // For example, the worst mark Failed names the tray image "velvane+failed".
    return worst == BackUpMark::None ? QStringLiteral("velvane")
                                     : QStringLiteral("velvane+") + MarkName(worst);
}

} // namespace velv
