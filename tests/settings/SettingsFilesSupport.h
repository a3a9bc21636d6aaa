#pragma once
// Shared set-up of the settings-file tests: a fresh settings folder, the globals pointed
// into it, and builders for backup list files line by line.

#include "common/TestSupport.h"
#include "platform/ScreenScale.h"
#include "platform/StandardFolders.h"
#include "settings/BackupListFile.h"
#include "settings/DataRec.h"
#include "settings/SystemSettings.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <map>

namespace velv::test {

class SettingsFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DocumentsDir = MakeTempDir(QStringLiteral("Documents"));
        SettingsDir = MakeTempDir(QStringLiteral("settings"));
        SettingsIniPath = SettingsDir + u"Velv.ini";
        SetDpiScale({});
        ResetState();
    }

    static void ResetState()
    {
        DataRecList.clear();
        SystemSettings = TSystemSettings{};
        SystemSettings.SettingsVersion = kSettingsFormatVersion;
        GlobalFilters = DefaultGlobalFilters();
        EndWithoutSavingF = false;
        DataVersion.clear();
    }
};

// A valid record block of 50 lines: `lines` overrides line k (1 … 50).
inline QStringList BlockLines(const std::map<int, QString>& lines = {})
{
    std::map<int, QString> block = {
        {1, QStringLiteral("Work")}, {2, QStringLiteral("/home/ann/work/")},
        {25, QStringLiteral("14")},  {26, QStringLiteral("0")},
        {27, QStringLiteral("200")}, {28, QStringLiteral("45000")},
        {46, QStringLiteral("0")},   {47, QStringLiteral("0")},
        {48, QStringLiteral("250")}, {49, QStringLiteral("200")},
        {50, QStringLiteral("150")},
    };
    for (const auto& [k, text] : lines)
        block[k] = text;
    QStringList out;
    for (int k = 1; k <= kRecordLines; ++k)
        out.append(block.count(k) ? block[k] : QString());
    return out;
}

// A whole list file: version line, count, the blocks; UTF-8 with BOM and CR LF.
inline QByteArray ListFile(const QList<QStringList>& blocks, const QString& count = {})
{
    QStringList lines{QStringLiteral("1.47"),
                      count.isNull() ? QString::number(blocks.size()) : count};
    for (const QStringList& block : blocks)
        lines += block;
    return QByteArray("\xEF\xBB\xBF") + (lines.join(u"\r\n") + u"\r\n").toUtf8();
}

inline const QString kRestoredText =
    QStringLiteral("ﾊﾞｯｸｱｯﾌﾟの設定を復元しました。\rVelvaneを再起動してください。");
inline const QString kMissingText = QStringLiteral("ﾊﾞｯｸｱｯﾌﾟの設定が存在しないか、壊れています。");
inline const QString kResetText =
    QStringLiteral("ﾊﾞｯｸｱｯﾌﾟの設定を初期化します。\rVelvaneを再起動してください。");
inline const QString kLoadErrorText =
    QStringLiteral("設定ﾃﾞｰﾀの読み込み中にエラーが発生しました。_");
inline const QString kCountBrokenText = QStringLiteral("Velv_data.ini が壊れています。");

} // namespace velv::test
