#include "settings/BackupListFile.h"

#include "platform/DateTimeNumber.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/SafeRead.h"
#include "platform/ScreenScale.h"
#include "platform/StandardFolders.h"
#include "platform/TextFile.h"
#include "settings/FileListFile.h"
#include "settings/FlagBits.h"
#include "settings/SystemSettings.h"
#include "settings/ThinRule.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace velv {

QString DataVersion;
bool EndWithoutSavingF = false;

namespace {

// Where each text field sits in a record block (k = 1 … 50).
struct TextLine
{
    int k;
    QString TDataRec::*field;
};

constexpr TextLine kTextLines[] = {
    {1, &TDataRec::BackUpName},
    {2, &TDataRec::TagetDir},
    {3, &TDataRec::CopyExt},
    {4, &TDataRec::MirrorPath},
    {5, &TDataRec::RejectPath},
    {6, &TDataRec::LastBackUp},
    {7, &TDataRec::SubcopyPath1_1},
    {8, &TDataRec::SubcopyPath1_2},
    {9, &TDataRec::SubcopyPath2_1},
    {10, &TDataRec::SubcopyPath2_2},
    {11, &TDataRec::SubcopyRejPath1},
    {12, &TDataRec::SubcopyRejPath2},
    {13, &TDataRec::SubCopyExt1},
    {14, &TDataRec::SubCopyExt2},
    {30, &TDataRec::RevisionPath},
    {31, &TDataRec::SycCopy1Name},
    {32, &TDataRec::SycCopy2Name},
    {33, &TDataRec::AllRejectPath},
    {34, &TDataRec::allSubcopyRejPath1},
    {35, &TDataRec::allSubcopyRejPath2},
};

constexpr int kFilterFirstLine = 15; // rows 1 … 7 on lines 15 … 21
constexpr int kAutodelDayLine = 25;
constexpr int kSelectFileItemLine = 26;
constexpr int kMaxListLine = 27;
constexpr int kLastBackUp2Line = 28;
constexpr int kLinkFlagsLine = 46;
constexpr int kOptionFlagsLine = 47;

// Column widths at 96 DPI on lines 48 … 50, with the text an empty line stands for.
struct WidthLine
{
    int k;
    int TDataRec::*field;
    const char16_t* emptyText;
};

constexpr WidthLine kWidthLines[] = {
    {48, &TDataRec::ColumnWidth1, u"250"},
    {49, &TDataRec::ColumnWidth2, u"200"},
    {50, &TDataRec::ColumnWidth4, u"150"},
};

constexpr FlagBit<TDataRec> kOptionBits[] = {
    {0x40000, &TDataRec::Subcopy2UpdateListF},
    {0x20000, &TDataRec::Subcopy1UpdateListF},
    {0x10000, &TDataRec::AddcopyUpdateF},
    {0x8000, &TDataRec::UpdateListF},
    {0x4000, &TDataRec::subcopy2FoldertaisyoF},
    {0x2000, &TDataRec::subcopy2ExttaisyoF},
    {0x1000, &TDataRec::subcopy1FoldertaisyoF},
    {0x800, &TDataRec::subcopy1ExttaisyoF},
    {0x400, &TDataRec::FoldertaisyoF},
    {0x200, &TDataRec::ExttaisyoF},
    {0x100, &TDataRec::MirrorDelF},
    {0x80, &TDataRec::MirroringF},
    {0x40, &TDataRec::RevisionCopyF},
    {0x8, &TDataRec::SubFoldercopyop2},
    {0x4, &TDataRec::SubFoldercopyop1},
    {0x2, &TDataRec::AutodelF},
    {0x1, &TDataRec::SubFoldercopyF},
};

constexpr FlagBit<TDataRec> kLinkBits[] = {
    {0x200000, &TDataRec::TaskSycF_C2}, {0x100000, &TDataRec::TaskSycF_C1},
    {0x80000, &TDataRec::TaskSycF_m},   {0x40000, &TDataRec::TaskSycF_r},
    {0x20000, &TDataRec::CloseSycF_C2}, {0x10000, &TDataRec::CloseSycF_C1},
    {0x8000, &TDataRec::CloseSycF_m},   {0x4000, &TDataRec::CloseSycF_r},
    {0x2000, &TDataRec::OpenSycF_C2},   {0x1000, &TDataRec::OpenSycF_C1},
    {0x800, &TDataRec::OpenSycF_m},     {0x400, &TDataRec::OpenSycF_r},
    {0x200, &TDataRec::BackUpSycF_C2},  {0x100, &TDataRec::BackUpSycF_C1},
    {0x80, &TDataRec::BackUpSycF_m},    {0x40, &TDataRec::BackUpSycF_r},
    {0x20, &TDataRec::AllSycF_C2},      {0x10, &TDataRec::AllSycF_C1},
    {0x8, &TDataRec::AllSycF_m},        {0x4, &TDataRec::AllSycF_r},
    {0x2, &TDataRec::subcopy2F},        {0x1, &TDataRec::subcopy1F},
};

// Lists of old versions predate the three list-update options; they are switched on.
constexpr int kListUpdateOptions = 0x68000;
constexpr int kListUpdateMigrationVersion = 1261;
// Lists of old versions may lack the linkage word: every linkage but the scheduled task
// of the two sync copies.
constexpr int kLinkMigrationVersion = 1271;
const QString kOldDefaultLinks = QStringLiteral("$fffff");

// Thrown inside the loader only: a line that is missing or holds no valid number.
struct BadBlock
{
};

// The lines of one record block, addressed as k = 1 … 50.
class Block
{
public:
    Block(QStringList& lines, qsizetype start) : mLines(lines), mStart(start) {}

    QString& line(int k)
    {
        const qsizetype at = mStart + k;
        if (at >= mLines.size()) throw BadBlock{};
        return mLines[at];
    }

    int integer(int k)
    {
        int value = 0;
        if (!ParseIntegerText(line(k), value)) throw BadBlock{};
        return value;
    }

private:
    QStringList& mLines;
    qsizetype mStart;
};

int TodayDayNumber()
{
    const double now = ToDateTimeNumber(QDateTime::currentDateTime());
    return static_cast<int>(std::nearbyint(now));
}

// Step codes of the loader, shown after the load error message.
enum class LoadStep {
    Start = 0,
    Read = 1,
    Count = 2,
    Counted = 3,
    Fields = 4,
    Flags = 5,
    Filters = 6,
    FileLists = 7,
};

QString StepCode(LoadStep step)
{
    return QStringLiteral("%1").arg(static_cast<int>(step), 3, 10, QLatin1Char('0'));
}

// Numbers from the file are kept to what they can mean, so that no later sum overflows and
// no damaged value decides a deletion.
constexpr int kFirstDay = -693593; // 0001-01-01
constexpr int kLastDay = 2958465;  // 9999-12-31
constexpr int kMaxListLength = 1000000;

// A day outside the calendar is no backup day: "never backed up" (-1).
int DayOrNever(int day)
{
    return day < kFirstDay || day > kLastDay ? -1 : day;
}

// No dialog writes a negative keeping period; read as "keep for good" rather than
// "delete all", since clean-up deletes what is older than the period.
int KeepingDays(int days)
{
    return days < 0 ? kLastDay - kFirstDay : std::min(days, kLastDay - kFirstDay);
}

TDataRec ReadRecord(Block block, LoadStep& step)
{
    step = LoadStep::Fields;
    TDataRec rec;
    for (const TextLine& text : kTextLines)
        rec.*text.field = block.line(text.k);
    rec.OldCurDir = rec.TagetDir;
    if (rec.RevisionPath.isEmpty()) rec.RevisionPath = rec.TagetDir;
    rec.AutodelDay = KeepingDays(block.integer(kAutodelDayLine));
    rec.SelectFileItem = std::max(block.integer(kSelectFileItemLine), 0);
    rec.maxlistc = block.line(kMaxListLine).isEmpty()
                       ? 200
                       : std::clamp(block.integer(kMaxListLine), 0, kMaxListLength);
    rec.LastBackUp2 = block.line(kLastBackUp2Line).isEmpty()
                          ? TodayDayNumber()
                          : DayOrNever(block.integer(kLastBackUp2Line));
    for (const WidthLine& width : kWidthLines)
        if (block.line(width.k).isEmpty())
            block.line(width.k) = QString::fromUtf16(width.emptyText);

    const int version = SystemSettings.SettingsVersion;
    if (version <= kListUpdateMigrationVersion)
        block.line(kOptionFlagsLine) =
            QString::number(block.integer(kOptionFlagsLine) | kListUpdateOptions);
    if (version <= kLinkMigrationVersion && block.line(kLinkFlagsLine).isEmpty())
        block.line(kLinkFlagsLine) = kOldDefaultLinks;

    step = LoadStep::Flags;
    SetOptionFlags(rec, block.integer(kOptionFlagsLine));
    SetLinkFlags(rec, block.integer(kLinkFlagsLine));
    for (const WidthLine& width : kWidthLines)
        rec.*width.field = StoredToScreenPixels(block.integer(width.k), GetDpiScale().x);

    step = LoadStep::Filters;
    for (int row = 0; row < 7; ++row)
        rec.filttext[row] = SplitFilterRow(block.line(kFilterFirstLine + row));
    return rec;
}

// Steps 1 to 5 of the load; false with `step` naming where it stopped.
bool ReadBackupList(LoadStep& step)
{
    step = LoadStep::Read;
    QStringList lines;
    if (ReadSettingsLines(BackupListPath(), lines) != ReadResult::Ok) return false;
    if (!lines.isEmpty()) {
        step = LoadStep::Count;
        int count = 0;
        if (lines.size() < 2 || !ParseIntegerText(lines.at(1), count)) {
            InfoBox(QStringLiteral("Velv_data.ini が壊れています。"));
            count = 0;
        }
        DataVersion = lines.at(0);
        step = LoadStep::Counted;
        try {
            for (int i = 0; i < count; ++i)
                DataRecList.insert(DataRecList.count(),
                                   ReadRecord(Block(lines, 1 + qsizetype(i) * kRecordLines), step));
        } catch (const BadBlock&) {
            return false;
        }
    }
    step = LoadStep::FileLists;
    // The file lists only hold recently changed files: a failure there is reported by
    // LoadFileLists itself and must not cost the user the backups.
    LoadFileLists();
    return true;
}

// The list is kept beside the real name rather than deleted, so a list that a newer
// version or a crash left unreadable to us is not lost for good.
void SetBrokenListAside()
{
    const QString path = BackupListPath();
    if (!QFileInfo::exists(path)) return;
    const QString aside = path + u".broken";
    QFile::remove(aside);
    if (!QFile::rename(path, aside)) QFile::remove(path);
}

void RecoverBackupList()
{
    InfoBox(QStringLiteral("ﾊﾞｯｸｱｯﾌﾟの設定が存在しないか、壊れています。"));
    SetBrokenListAside();
    const QString bak = BackupListBakPath();
    if (QFileInfo::exists(bak)) {
        if (QFile::rename(bak, BackupListPath())) {
            InfoBox(
                QStringLiteral("ﾊﾞｯｸｱｯﾌﾟの設定を復元しました。\rVelvaneを再起動してください。"));
        } else {
            InfoBox(QStringLiteral("ﾊﾞｯｸｱｯﾌﾟの設定の復元に失敗しました。設定を初期化します。\r"
                                   "Velvaneを再起動してください。"));
            QFile::remove(SettingsIniPath);
        }
    } else {
        InfoBox(QStringLiteral("ﾊﾞｯｸｱｯﾌﾟの設定を初期化します。\rVelvaneを再起動してください。"));
        QFile::remove(SettingsIniPath);
    }
    EndWithoutSavingF = true;
}

// A line break inside a value would shift every following line of the file.
QString OneLine(QString text)
{
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

QStringList RecordLines(const TDataRec& rec)
{
    QStringList block(kRecordLines);
    auto at = [&block](int k) -> QString& { return block[k - 1]; };
    for (const TextLine& text : kTextLines)
        at(text.k) = OneLine(rec.*text.field);
    for (int row = 0; row < 7; ++row)
        at(kFilterFirstLine + row) = OneLine(JoinFilterRow(rec.filttext[row]));
    at(kAutodelDayLine) = QString::number(rec.AutodelDay);
    at(kSelectFileItemLine) = QStringLiteral("0");
    at(kMaxListLine) = QString::number(rec.maxlistc);
    at(kLastBackUp2Line) = QString::number(rec.LastBackUp2);
    at(kLinkFlagsLine) = QString::number(LinkFlagsOf(rec));
    at(kOptionFlagsLine) = QString::number(OptionFlagsOf(rec));
    for (const WidthLine& width : kWidthLines)
        at(width.k) = QString::number(To96Dpi(rec.*width.field, GetDpiScale().x));
    return block;
}

// The previous generation is copied to ".bak" (not moved), and the new content replaces
// the list in one rename, so the list file exists whole at every moment: a failed write
// leaves the old list in place and its copy in ".bak".
bool WriteWithBackup(const QStringList& lines)
{
    QByteArray previous;
    if (ReadOwnFile(BackupListPath(), previous) == OwnFileRead::Ok) {
        WriteFileReplacing(BackupListBakPath(), previous);
    }
    return WriteTextLinesUtf8Bom(BackupListPath(), lines);
}

} // namespace

QString BackupListPath()
{
    return SettingsDir + u"Velv_data.ini";
}

QString BackupListBakPath()
{
    return SettingsDir + u"Velv_data.bak";
}

int LinkFlagsOf(const TDataRec& rec)
{
    return PackFlags(rec, kLinkBits);
}

int OptionFlagsOf(const TDataRec& rec)
{
    return PackFlags(rec, kOptionBits);
}

void SetLinkFlags(TDataRec& rec, int flags)
{
    UnpackFlags(rec, kLinkBits, flags);
}

void SetOptionFlags(TDataRec& rec, int flags)
{
    UnpackFlags(rec, kOptionBits, flags);
}

std::array<QString, 3> SplitFilterRow(const QString& text)
{
    const QStringList parts = text.split(u'|');
    std::array<QString, 3> row;
    for (int i = 0; i < 3 && i < parts.size(); ++i)
        row[i] = parts.at(i);
    return row;
}

QString JoinFilterRow(const std::array<QString, 3>& row)
{
    return row[0] + u'|' + row[1] + u'|' + row[2];
}

QStringList BackupListLines()
{
    QMutexLocker lock(&DataRecList.mutex());
    QStringList lines{QString::fromUtf16(kDataVersionText), QString::number(DataRecList.count())};
    for (int i = 0; i < DataRecList.count(); ++i)
        lines += RecordLines(DataRecList.at(i));
    return lines;
}

namespace {

QStringList BackUpNames()
{
    QStringList names;
    for (int i = 0; i < DataRecList.count(); ++i)
        names << DataRecList.read(i, [](const TDataRec& r) { return r.BackUpName; });
    return names;
}

void LoadThinRules()
{
    const QList<TThinRule> rules = ReadThinRules(BackUpNames());
    for (int i = 0; i < DataRecList.count() && i < rules.size(); ++i)
        DataRecList.update(i, [&](TDataRec& r) { r.Thinning = rules[i]; });
}

void SaveThinRules()
{
    QMutexLocker lock(&DataRecList.mutex());
    QList<TThinRule> rules;
    for (int i = 0; i < DataRecList.count(); ++i)
        rules << DataRecList.read(i, [](const TDataRec& r) { return r.Thinning; });
    WriteThinRules(BackUpNames(), rules);
}

} // namespace

bool LoadBackupList()
{
    DataVersion.clear();
    LoadStep step = LoadStep::Start;
    if (QFileInfo::exists(BackupListPath()) && !ReadBackupList(step)) {
        InfoBox(u"設定ﾃﾞｰﾀの読み込み中にエラーが発生しました。_" + StepCode(step));
        DataRecList.clear();
    }
    if (DataRecList.count() > 0) {
        LoadThinRules();
        return true;
    }
    RecoverBackupList();
    return false;
}

bool SaveBackupList()
{
    if (EndWithoutSavingF) return false;
    const bool written = WriteWithBackup(BackupListLines());
    if (!written) InfoBox(QStringLiteral("Error:MA003"));
    if (written) SaveThinRules();
    SaveFileLists();
    return written;
}

} // namespace velv
