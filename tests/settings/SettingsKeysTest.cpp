#include "platform/IniFile.h"
#include "settings/BrowserSettings.h"
#include "settings/MenteSettings.h"
#include "settings/SettingsFilesSupport.h"
#include "settings/SystemSettingsKeys.h"

#include <QFile>

using namespace velv;
using namespace velv::test;

namespace {

// The fixture holds every key of every table, each set away from its default. Its start
// counter reads 57, so a save writes 58.
QByteArray Fixture(const char* startCount = "57")
{
    QByteArray text = ReadFile(QStringLiteral(VELV_FIXTURES "/settings/full_system.ini"));
    text.replace("@DOCUMENTS@", DocumentsDir.toUtf8());
    text.replace("OpenC=57", QByteArray("OpenC=").append(startCount));
    return text;
}

// Everything the program writes into "Velv.ini", each part through its own path.
void SaveAll()
{
    const TSystemSettings& s = SystemSettings;
    ASSERT_TRUE(SaveSystemSettings(QRect(s.WindowLeft, s.WindowTop, s.WindowWidth, s.WindowHeight),
                                   {0, 0, 1920, 1080}));
    ASSERT_TRUE(WriteMenteSettings(s.Mente));
    ASSERT_TRUE(SaveFileOpenSettings());
}

TSystemSettings FixtureValues()
{
    TSystemSettings s;
    s.SettingsVersion = 1400;
    s.HotKeyText = u"Ctrl+Shift+F9"_qs;
    s.SolidWorksDir = u"/opt/cad/図面/"_qs;
    s.WindowTop = 120;
    s.WindowLeft = 80;
    s.WindowWidth = 900;
    s.WindowHeight = 650;
    s.StartCount = 58;
    s.SplitterPos = 222;
    s.LogPaneShare = 315;
    s.WindowMaximized = true;
    s.CurrentRecIndex = 2;
    SetConfig1(s, 10915);
    s.TrayModeF = true;
    s.StartVisible = false;
    s.NotifySuccessF = true;
    s.AppOpenAutoExecF = true;
    s.MassDeletionMinimum = 500;
    s.Mente = {u"30"_qs, false};
    s.FileOpenTop = -40;
    s.FileOpenLeft = 1300;
    s.FileOpenWidth = 820;
    s.FileOpenHeight = 600;
    s.FileOpenColumWidth1 = 260;
    s.FileOpenColumWidth2 = 110;
    s.FileOpenColumWidth3 = 90;
    s.FileOpenSplitterPos = 240;
    s.FileOpenAfterCloseF = false;
    return s;
}

class SettingsKeysTest : public SettingsFilesTest
{
};

TEST_F(SettingsKeysTest, EveryKeyRoundTripsToTheSameBytes)
{
    WriteFile(SettingsIniPath, Fixture());
    ScopedResponder responder;
    ASSERT_TRUE(LoadSystemSettings());
    EXPECT_TRUE(responder.texts().isEmpty());
    EXPECT_TRUE(SystemSettings == FixtureValues());
    EXPECT_EQ(GlobalFilters[2], (std::array<QString, 3>{u"a"_qs, u"b"_qs, u"c"_qs}));
    TMenteSettings mente;
    ASSERT_TRUE(ReadMenteSettings(mente));
    EXPECT_TRUE(mente == FixtureValues().Mente);

    SaveAll();
    EXPECT_EQ(ReadFile(SettingsIniPath).toStdString(), Fixture("58").toStdString());

    // A new file gets the keys in the same order; only the hand-set minimum is left out.
    QFile::remove(SettingsIniPath);
    SaveAll();
    EXPECT_EQ(ReadFile(SettingsIniPath).toStdString(),
              Fixture("58").replace("MassDeletionMinimum=500\n", "").toStdString());

    // At another scale every size goes through screen pixels, each with its own axis, and
    // comes back as it was.
    SetDpiScale({1.5, 1.25});
    WriteFile(SettingsIniPath, Fixture());
    ASSERT_TRUE(LoadSystemSettings());
    EXPECT_EQ(QSize(SystemSettings.WindowWidth, SystemSettings.WindowHeight), QSize(1350, 812));
    EXPECT_EQ(QSize(SystemSettings.FileOpenWidth, SystemSettings.FileOpenHeight), QSize(1230, 750));
    EXPECT_EQ(SystemSettings.FileOpenColumWidth3, 135);
    SaveAll();
    EXPECT_EQ(ReadFile(SettingsIniPath).toStdString(), Fixture("58").toStdString());
}

// A text the key's reader takes differently from `text`: flags flip, numbers count on.
QString Changed(const QString& text)
{
    int n = 0;
    if (!ParseIntegerText(text, n)) return text + u'x';
    return QString::number(n == 0 ? 1 : n == 1 ? 0 : n + 1);
}

template <typename Record> void ExpectEveryKeyReadAndWritten(const SettingsSection<Record>& section)
{
    const QString name = QString::fromUtf16(section.name);
    for (const SettingKey<Record>& row : section.keys) {
        const QString key = QString::fromUtf16(row.key);
        SCOPED_TRACE(QString(name + u'/' + key).toStdString());

        // Written by a save from scratch, unless it is only ever set by hand.
        const auto* custom = std::get_if<CustomKey<Record>>(&row.value);
        const bool written = !custom || custom->write;
        QFile::remove(SettingsIniPath);
        ASSERT_TRUE(LoadSystemSettings());
        SaveAll();
        IniFile saved(SettingsIniPath);
        ASSERT_TRUE(saved.load());
        EXPECT_EQ(saved.hasKey(name, key), written);

        // Read: another value in the file reaches the program.
        IniFile ini(SettingsIniPath);
        WriteFile(SettingsIniPath, Fixture());
        ASSERT_TRUE(ini.load());
        ASSERT_TRUE(ini.hasKey(name, key)) << "the fixture lacks the key";
        ini.writeString(name, key, Changed(ini.readString(name, key, {})));
        ASSERT_TRUE(ini.save());
        ASSERT_TRUE(LoadSystemSettings());
        EXPECT_FALSE(SystemSettings == FixtureValues());
    }
}

TEST_F(SettingsKeysTest, EveryKeyOfTheTablesIsReadAndWritten)
{
    ScopedResponder responder;
    ExpectEveryKeyReadAndWritten(kSystemSection);
    ExpectEveryKeyReadAndWritten(kMenteSection);
    ExpectEveryKeyReadAndWritten(kFileOpenSection);
    EXPECT_TRUE(responder.texts().isEmpty());
}

} // namespace
