// Thousands of damaged settings files, made from good ones by a seeded random mutator, go
// through both loaders. Whatever the damage, a load ends in one of the outcomes the
// program knows, and what loads saves and loads again unchanged.

#include "platform/IniFile.h"
#include "settings/SettingsFilesSupport.h"

#include <QFile>
#include <QFileInfo>
#include <random>

using namespace velv;
using namespace velv::test;

namespace {

// Every draw comes from the one seeded generator, so a given seed and call order always yields the
// same sequence of damaged files, and a failing case can be replayed.
class Mutator
{
public:
    explicit Mutator(unsigned seed) : mRng(seed) {}

    // Returns a uniform value in 0 … n-1, so n must be at least 1; callers pass list sizes or a
    // size plus one.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(mRng); }

    // Picks a uniform element; the list must not be empty.
    template <typename T> const T& pick(const QList<T>& items)
    {
        return items.at(below(static_cast<int>(items.size())));
    }

    // Applies one to four damages in a row, each to the previous result; for example, below(4)
    // returning 2 gives three steps.
    QByteArray mutate(QByteArray data)
    {
        const int steps = 1 + below(4);
        for (int i = 0; i < steps; ++i)
            data = mutateOnce(data);
        return data;
    }

private:
    QByteArray randomBytes(int n)
    {
        QByteArray bytes;
        for (int i = 0; i < n; ++i)
            bytes.append(static_cast<char>(below(256)));
        return bytes;
    }

    // Lines are split on '\n' only, so untouched lines keep their '\r' and joining with '\n'
    // restores their CR LF. Splitting never gives an empty list (empty data gives one empty line),
    // so the line picks below always have at least one choice.
    QByteArray mutateOnce(const QByteArray& data)
    {
        QList<QByteArray> lines = data.split('\n');
        // Drawn before the switch even when a case ignores it, so each case uses the generator the
        // same way. It ranges over 0 … size inclusive, so a cut can keep the whole file and noise
        // can go after the last byte.
        const int at = below(static_cast<int>(data.size()) + 1);
        switch (below(7)) {
        case 0: { // flip one byte
            QByteArray out = data;
            // `at` may equal the size, so the modulo keeps the index in range: with 10 bytes and
            // at = 10 the first byte changes. Empty data is returned as it is.
            if (!out.isEmpty()) out[at % out.size()] = static_cast<char>(below(256));
            return out;
        }
        case 1: // cut the file short
            return data.left(at);
        case 2: // lose a line
            // Removing the only line leaves an empty file.
            lines.removeAt(below(static_cast<int>(lines.size())));
            return lines.join('\n');
        case 3: { // repeat a line
            const int line = below(static_cast<int>(lines.size()));
            // The copy goes in front of its original, so the two lines end up next to each other.
            lines.insert(line, lines.at(line));
            return lines.join('\n');
        }
        case 4: { // a line with an awkward value
            // Some values carry '\r' to look like a CR LF line and some do not; a whole line is
            // replaced, so a section header or key line may become a bare value or the other way
            // round.
            static const QList<QByteArray> values = {
                "",           "$",           "-1",         "99999999999", "$fffff\r",
                "2147483647", "-2147483648", "0x7FFFFFFF", "$FFFFFFFF\r", " 12 ",
                "1e3",        "=",           "[System]",   "Config1=-1",  "width=2147483647"};
            lines[below(static_cast<int>(lines.size()))] = pick(values);
            return lines.join('\n');
        }
        case 5: // insert noise
            // Between 1 and 16 random bytes are inserted at `at`, with nothing removed.
            return data.left(at) + randomBytes(1 + below(16)) + data.mid(at);
        default: // a count or number line replaced by another number
            // below(2000000) - 1000 gives -1000 … 1998999, written with the trailing '\r' of a CR
            // LF line.
            lines[below(static_cast<int>(lines.size()))] =
                QByteArray::number(below(2000000) - 1000) + '\r';
            return lines.join('\n');
        }
    }

    std::mt19937 mRng;
};

// Only every 30th successful case is saved and reloaded.
constexpr int kSaveEvery = 30;
const QList<int> kVersions = {0, 1261, 1262, 1271, 1272, 1400};
const QList<double> kScales = {1.0, 1.25, 1.5, 2.0};

// Writes the FF FE mark followed by the raw code units of the text, two bytes each, in the host's
// byte order.
QByteArray Utf16LeWithBom(const QString& text)
{
    return QByteArray("\xFF\xFE") +
           QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

class SettingsCorruptionTest : public SettingsFilesTest
{
protected:
    // Each case starts with none of these files; removing one that is not there does nothing.
    static void ClearFiles()
    {
        for (const QString& path :
             QStringList{BackupListPath(), BackupListBakPath(), BackupListPath() + u".broken",
                         SettingsIniPath, SettingsDir + u"BackUpFileList.ini"})
            QFile::remove(path);
    }

    // A record named "Only" is added when none loaded, then the settings are saved with the
    // current window position and size, the globals are reset, and the file is loaded back. That
    // load must succeed and show no message.
    static void SaveAndLoad()
    {
        const TSystemSettings& s = SystemSettings;
        if (DataRecList.count() == 0) NewDataRec(0, QStringLiteral("Only"));
        ASSERT_TRUE(
            SaveSystemSettings(QRect(s.WindowLeft, s.WindowTop, s.WindowWidth, s.WindowHeight),
                               QRect(-kMaxWindowCoordinate, -kMaxWindowCoordinate,
                                     2 * kMaxWindowCoordinate, 2 * kMaxWindowCoordinate)));
        ResetState();
        ScopedResponder responder;
        ASSERT_TRUE(LoadSystemSettings());
        ASSERT_TRUE(responder.texts().isEmpty());
    }
};

TEST_F(SettingsCorruptionTest, DamagedBackupListsEndInAKnownOutcome)
{
    const QByteArray fixture = ReadFile(QStringLiteral(VELV_FIXTURES "/settings/full_list.ini"));
    const QByteArray good = ListFile({BlockLines({{1, QStringLiteral("Good")}})});
    const QList<QByteArray> seeds = {
        fixture,
        ListFile({BlockLines(), BlockLines({{46, {}}, {48, {}}, {15, QStringLiteral("a")}})}),
        Utf16LeWithBom(u"1.47\r\n1\r\n"_qs + BlockLines().join(u"\r\n")),
    };
    // When a recovery shows three messages, the first must be one of these.
    const QStringList stepTexts = {kCountBrokenText, kLoadErrorText + u"001",
                                   kLoadErrorText + u"004", kLoadErrorText + u"005",
                                   kLoadErrorText + u"006"};
    // A fixed seed keeps the 3000 cases the same on every run; the trace prints each damaged file
    // in hex.
    Mutator mutator(20261212);
    int loaded = 0;
    int recovered = 0;
    for (int i = 0; i < 3000; ++i) {
        ResetState();
        ClearFiles();
        SystemSettings.SettingsVersion = mutator.pick(kVersions);
        SetDpiScale({mutator.pick(kScales), 1.0});
        const QByteArray damaged = mutator.mutate(mutator.pick(seeds));
        // Half the cases have an intact previous generation to recover from.
        const bool withBak = mutator.below(2) == 0;
        WriteFile(BackupListPath(), damaged);
        if (withBak) WriteFile(BackupListBakPath(), good);
        // Written in every case, so the reset branch can be checked to remove it.
        WriteFile(SettingsIniPath, "[System]\nConfig1=20416\n");
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << damaged.toHex().toStdString());

        ScopedResponder responder;
        const bool ok = LoadBackupList();
        // A load counts as successful exactly when it leaves at least one record, and only then
        // does the program go on to save at exit.
        ASSERT_EQ(ok, DataRecList.count() > 0);
        ASSERT_EQ(ok, !EndWithoutSavingF);
        const QStringList texts = responder.texts();
        if (ok) {
            ++loaded;
            ASSERT_TRUE(texts.isEmpty()) << texts.join(u" / ").toStdString();
            // Saving syncs to disk, which is slow: a sample of the cases is enough for it.
            if (loaded % kSaveEvery != 0) continue;
            // What loads, saves; and what was saved loads and saves the very same file.
            ASSERT_TRUE(SaveBackupList());
            const QByteArray saved = ReadFile(BackupListPath());
            // Emptied so the reload builds the list only from the file just saved.
            DataRecList.clear();
            ASSERT_TRUE(LoadBackupList());
            ASSERT_TRUE(SaveBackupList());
            // The second save must reproduce the first byte for byte, so damage that survives one
            // load does not drift further.
            ASSERT_EQ(ReadFile(BackupListPath()), saved);
            continue;
        }
        ++recovered;
        // A recovery shows an optional step message, then the missing-backup text, then either the
        // restored or the reset text: two or three messages in all.
        ASSERT_GE(texts.size(), 2);
        ASSERT_LE(texts.size(), 3);
        if (texts.size() == 3) {
            ASSERT_TRUE(stepTexts.contains(texts.first())) << texts.first().toStdString();
        }
        ASSERT_EQ(texts.at(texts.size() - 2), kMissingText);
        // With a previous generation, the list becomes exactly `good` and the settings file stays.
        // Without one, both the list and the settings file are removed.
        if (withBak) {
            ASSERT_EQ(texts.last(), kRestoredText);
            ASSERT_EQ(ReadFile(BackupListPath()), good);
            ASSERT_TRUE(QFileInfo::exists(SettingsIniPath));
        } else {
            ASSERT_EQ(texts.last(), kResetText);
            ASSERT_FALSE(QFileInfo::exists(BackupListPath()));
            ASSERT_FALSE(QFileInfo::exists(SettingsIniPath));
        }
    }
    // The mutator must exercise both outcomes to mean anything.
    EXPECT_GT(loaded, 100);
    EXPECT_GT(recovered, 100);
}

// Only the settings file is damaged; the list beside it is rewritten intact in each case, so the
// checks test that the loader clamps values rather than that it recovers files.
TEST_F(SettingsCorruptionTest, DamagedSystemSettingsLoadSaneValues)
{
    // A full settings file to damage, written by the program itself.
    SystemSettings.FilterHistory = {QStringLiteral("*.dwg")};
    SetConfig1(SystemSettings, 0x6FF3);
    NewDataRec(0, QStringLiteral("Only"));
    // The seed is whatever this save writes, so every key the program writes is there to be
    // damaged.
    ASSERT_TRUE(SaveSystemSettings(QRect(10, 20, 700, 560), QRect(0, 0, 1920, 1080)));
    const QByteArray seed = ReadFile(SettingsIniPath);
    const QByteArray list = ReadFile(BackupListPath());

    Mutator mutator(1400);
    for (int i = 0; i < 1500; ++i) {
        ResetState();
        ClearFiles();
        // The two axes get independent scales, so a size damaged on one axis is converted
        // separately from the other.
        SetDpiScale({mutator.pick(kScales), mutator.pick(kScales)});
        const QByteArray damaged = mutator.mutate(seed);
        WriteFile(SettingsIniPath, damaged);
        WriteFile(BackupListPath(), list);
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << damaged.toStdString());

        ScopedResponder responder;
        ASSERT_TRUE(LoadSystemSettings());
        ASSERT_TRUE(responder.texts().isEmpty());
        const TSystemSettings s = SystemSettings;
        ASSERT_GE(s.WindowTop, 0);
        ASSERT_GE(s.WindowLeft, 0);
        ASSERT_GE(s.WindowWidth, 0);
        ASSERT_GE(s.WindowHeight, 0);
        ASSERT_GE(s.StartCount, 1);
        // Whether setup counts as done must follow the records that loaded, not whatever the
        // damaged file holds.
        ASSERT_EQ(DataRecList.count() > 0, s.SetupDoneF);

        if (i % kSaveEvery != 0) continue;
        // Once saved, the values come back unchanged save after save (the counter moves on).
        SaveAndLoad();
        const TSystemSettings first = SystemSettings;
        const Tfilttext filters = GlobalFilters;
        SaveAndLoad();
        TSystemSettings expected = first;
        // Each save adds one to the start counter, capped at INT_MAX: 57 becomes 58, while INT_MAX
        // stays INT_MAX. Every other field must be unchanged.
        expected.StartCount = first.StartCount < INT_MAX ? first.StartCount + 1 : INT_MAX;
        ASSERT_TRUE(SystemSettings == expected);
        ASSERT_EQ(GlobalFilters, filters);
    }
}

} // namespace
