/*
 * Tests saving and loading the per-backup file lists in BackUpFileList.ini inside SettingsDir.
 * Each backup's group in the file is its name line, then a count line, then three lines per entry:
 * name, time and size. Every test works on the shared DataRecList, filled through AddBackups, and
 * reads lists back with List and sets them with SetList. The tests check the round trip, the
 * entries left out on save, how errors are reported with their codes, name matching and the
 * accepted time formats. The ScopedResponder collects the messages a call shows, so each test can
 * compare them.
 */
#include "settings/FileListFile.h"

#include "common/TestSupport.h"
#include "platform/StandardFolders.h"
#include "settings/DataRec.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace velv;
using velv::test::ScopedResponder;

namespace {

// A read error is reported as the backup's name, then this text, then a step code such as 0111 or
// 012 followed by a number.
const QString kReadError = QStringLiteral(" のﾌｧｲﾙﾘｽﾄ読み込み中にｴﾗｰが発生しました。_");

class FileListFileTest : public ::testing::Test
{
protected:
    // Each test starts with no backups and a fresh temporary settings folder, so Path() never sees
    // an earlier test's file.
    void SetUp() override
    {
        DataRecList.clear();
        SettingsDir = test::MakeTempDir(QStringLiteral("settings"));
    }
    void TearDown() override { DataRecList.clear(); }

    // Records are appended at the end, so the names take indices 0, 1, 2… in the order given.
    static void AddBackups(const QStringList& names)
    {
        for (const QString& n : names)
            NewDataRec(DataRecList.count(), n);
    }
    static QString Path() { return SettingsDir + QStringLiteral("BackUpFileList.ini"); }
    // Writes a hand-made file with CRLF line ends and no BOM, so loading has to accept files
    // without the BOM that a save writes.
    static void WriteLines(const QStringList& lines)
    {
        test::WriteFile(Path(), (lines.join(QStringLiteral("\r\n")) + u"\r\n").toUtf8());
    }
    static TFileList List(int i) { return DataRecList.fileList(i); }
    // Goes through update, because the record that at() returns is a copy and changing it would
    // not reach the stored list.
    static void SetList(int i, TFileList list)
    {
        DataRecList.update(i, [&](TDataRec& r) { *r.FileList = std::move(list); });
    }
};

TEST_F(FileListFileTest, RoundTripKeepsEveryEntryInOrder)
{
    AddBackups({QStringLiteral("Work"), QStringLiteral("図面"), QStringLiteral("Empty")});
    // The 250 ms and a size past 32 bits (3'000'000'000) must both survive the round trip, since
    // the loaded lists are compared for equality.
    const QDateTime t1(QDate(2024, 3, 5), QTime(14, 30, 15, 250));
    const QDateTime midnight(QDate(2023, 1, 1), QTime(0, 0));
    SetList(0, {{QStringLiteral("a/b.txt"), 3'000'000'000LL, t1},
                {QStringLiteral("c.dwg"), 0, midnight}});
    TFileList many;
    for (int i = 0; i < 400; ++i) // more than the view shows: all are kept
        many.append({QStringLiteral("部品/p%1.sldprt").arg(i), i, t1.addSecs(i)});
    SetList(1, many);

    ScopedResponder responder;
    ASSERT_TRUE(SaveFileLists());
    const QByteArray bytes = test::ReadFile(Path());
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Shows the layout: the backup's name line, then its count 2, then the first entry's name.
    EXPECT_TRUE(bytes.contains("\r\n2\r\na/b.txt\r\n"));

    const TFileList saved0 = List(0), saved1 = List(1);
    // The lists are emptied before loading, so the equality checks below prove the entries came
    // back from the file.
    for (int i = 0; i < 3; ++i)
        SetList(i, {});
    ASSERT_TRUE(LoadFileLists());
    EXPECT_EQ(List(0), saved0);
    EXPECT_EQ(List(1), saved1);
    EXPECT_TRUE(List(2).isEmpty());
    EXPECT_TRUE(responder.texts().isEmpty());
}

TEST_F(FileListFileTest, NamesWithLineBreaksAreLeftOutAndTheRestSurvives)
{
    AddBackups({QStringLiteral("A"), QStringLiteral("B")});
    const QDateTime t(QDate(2024, 3, 5), QTime(14, 30));
    SetList(0, {{QStringLiteral("ok1.txt"), 1, t},
                {QStringLiteral("bad\nname.txt"), 2, t},
                {QStringLiteral("bad\rname.txt"), 3, t},
                {QStringLiteral("ok2.txt"), 4, t}});
    SetList(1, {{QStringLiteral("b.txt"), 5, t}});

    ScopedResponder responder;
    ASSERT_TRUE(SaveFileLists());
    // Only entries 0 and 3 are expected back. The written count must leave out the two dropped
    // entries, since the load reports no error.
    const TFileList expected0 = {List(0)[0], List(0)[3]}, expected1 = List(1);
    SetList(0, {});
    SetList(1, {});
    ASSERT_TRUE(LoadFileLists());
    EXPECT_EQ(List(0), expected0);
    EXPECT_EQ(List(1), expected1);
    EXPECT_TRUE(responder.texts().isEmpty()) << responder.texts().join(u'|').toStdString();
}

TEST_F(FileListFileTest, BadCountReportsStep011AndOtherBackupsStillLoad)
{
    AddBackups({QStringLiteral("Work"), QStringLiteral("Other")});
    // "x" is not a number, so "Work" fails with step 0111 and its list stays empty. "Other" still
    // loads: 45356.5 is a day number plus half a day, which is 2024-03-05 12:00.
    WriteLines({QStringLiteral("Work"), QStringLiteral("x"), QStringLiteral("Other"),
                QStringLiteral("1"), QStringLiteral("o.txt"), QStringLiteral("45356.5"),
                QStringLiteral("10")});
    ScopedResponder responder;
    EXPECT_TRUE(LoadFileLists());
    EXPECT_EQ(responder.texts(), QStringList{u"Work" + kReadError + u"0111"});
    EXPECT_TRUE(List(0).isEmpty());
    ASSERT_EQ(List(1).size(), 1);
    EXPECT_EQ(List(1).at(0).Name, u"o.txt");
    EXPECT_EQ(List(1).at(0).Time, QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
    // What could not be read survives the next save in a copy of the damaged file.
    const QByteArray damaged = test::ReadFile(Path());
    ASSERT_TRUE(SaveFileLists());
    // The save leaves the damaged file's exact bytes in Path() + ".bak".
    EXPECT_EQ(test::ReadFile(Path() + QStringLiteral(".bak")), damaged);
}

TEST_F(FileListFileTest, BadEntryKeepsTheEntriesBeforeIt)
{
    AddBackups({QStringLiteral("Work")});
    struct Case
    {
        QStringList tail; // after the name and count "3"
        int kept;
        int line;
    };
    const QString ok1 = QStringLiteral("a.txt"), t = QStringLiteral("45356.25");
    // The first two cases break the second entry, in its time and then in its size, so the one
    // whole entry before it is kept. The third case breaks the first entry, so nothing is kept.
    const Case cases[] = {
        {{ok1, t, QStringLiteral("1"), QStringLiteral("b"), QStringLiteral("soon"),
          QStringLiteral("2")},
         1,
         5},
        {{ok1, t, QStringLiteral("1"), QStringLiteral("b"), t, QStringLiteral("12kb")}, 1, 5},
        {{ok1, t}, 0, 2}, // the file ends inside the first group
    };
    for (const Case& c : cases) {
        SetList(0, {});
        WriteLines(QStringList{QStringLiteral("Work"), QStringLiteral("3")} + c.tail);
        ScopedResponder responder;
        EXPECT_TRUE(LoadFileLists());
        EXPECT_EQ(responder.texts(),
                  QStringList{u"Work" + kReadError + u"012" + QString::number(c.line)});
        EXPECT_EQ(List(0).size(), c.kept);
    }
}

TEST_F(FileListFileTest, MissingBackupAndMissingFile)
{
    AddBackups({QStringLiteral("Work"), QStringLiteral("New")});
    {
        // A missing file counts as success and shows no message.
        ScopedResponder responder; // no file at all: silent, lists empty
        EXPECT_TRUE(LoadFileLists());
        EXPECT_TRUE(responder.texts().isEmpty());
    }
    // Only "WORK" has a group, so "New" is reported by name as having no data.
    WriteLines({QStringLiteral("WORK"), QStringLiteral("1"), QStringLiteral("a.txt"),
                QStringLiteral("45356.25"), QStringLiteral("5")});
    ScopedResponder responder;
    EXPECT_TRUE(LoadFileLists());
    EXPECT_EQ(responder.texts(), QStringList{QStringLiteral("New のﾃﾞｰﾀが存在しません。")});
    EXPECT_EQ(List(0).size(), 1);                                 // the name matched ignoring case
    EXPECT_FALSE(QFile::exists(Path() + QStringLiteral(".bak"))); // a new backup: no damage
}

// The count 1 makes the first "notes" Work's entry name. Only the second "notes", after Work's
// group ends, starts the section for the backup named "notes".
TEST_F(FileListFileTest, EntryNamedLikeABackupIsNotItsSection)
{
    AddBackups({QStringLiteral("Work"), QStringLiteral("notes")});
    WriteLines({QStringLiteral("Work"), QStringLiteral("1"), QStringLiteral("notes"),
                QStringLiteral("45356.25"), QStringLiteral("5"), QStringLiteral("notes"),
                QStringLiteral("1"), QStringLiteral("n.txt"), QStringLiteral("45356.5"),
                QStringLiteral("7")});
    ScopedResponder responder;
    EXPECT_TRUE(LoadFileLists());
    EXPECT_TRUE(responder.texts().isEmpty());
    ASSERT_EQ(List(1).size(), 1);
    EXPECT_EQ(List(1).at(0).Name, u"n.txt");
}

TEST_F(FileListFileTest, EntryTimes)
{
    // 2024-03-05 14:30:16 as a packed DOS date-time.
    const quint32 dos = ((2024 - 1980) << 25) | (3 << 21) | (5 << 16) | (14 << 11) | (30 << 5) | 8;
    EXPECT_EQ(ParseEntryTime(QString::number(dos)),
              QDateTime(QDate(2024, 3, 5), QTime(14, 30, 16)));
    EXPECT_EQ(ParseEntryTime(QStringLiteral("45356")), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    // A comma is taken as the decimal mark as well, so ",5" is noon.
    EXPECT_EQ(ParseEntryTime(QStringLiteral("45356,5")),
              QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
    EXPECT_FALSE(ParseEntryTime(QStringLiteral("")).isValid());
    // An empty text or a value far out of range gives an invalid time rather than a wrong date.
    EXPECT_FALSE(ParseEntryTime(QStringLiteral("1e300")).isValid());
}

TEST_F(FileListFileTest, WriteFailureIsReported)
{
    // A folder in the file's place cannot be replaced (this works as root too).
    AddBackups({QStringLiteral("Work")});
    // Writing keep.txt under Path() turns the list file's own path into a folder.
    test::WriteFile(Path() + QStringLiteral("/keep.txt"), "x");
    SetList(0, {{QStringLiteral("a.txt"), 1, QDateTime::currentDateTime()}});
    ScopedResponder responder;
    EXPECT_FALSE(SaveFileLists());
    EXPECT_EQ(responder.texts(), QStringList{QStringLiteral("Error:MA004")});
    // The failed save leaves the folder's contents untouched.
    EXPECT_EQ(test::ReadFile(Path() + QStringLiteral("/keep.txt")), "x");
}

} // namespace
