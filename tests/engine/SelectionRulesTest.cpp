#include "engine/SelectionRules.h"

#include "engine/Pcre.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace velv {
namespace {

struct FileCase
{
    const char16_t* name;
    const char16_t* list;
    bool taken;
    bool expected;
};

TEST(MatchesFileFilter, Table)
{
    const FileCase cases[] = {
        // The name's extension is lowered; the list is compared as stored.
        {u"a.TXT", u".txt.doc", true, true},
        {u"a.text", u".txt.doc", true, false},
        {u"a.tx", u".txt.doc", true, false},
        {u"a.txt", u".tx", true, false}, // ".tx" does not take ".txt"
        {u"~$a.doc", u".txt.doc", true, false},
        {u"README", u".txt.doc", true, false},
        {u"README", u".txt.doc.", true, true}, // a trailing period takes names without one
        {u"README", u".txt..doc", true, true},
        {u"a.", u".txt.doc.", true, true},
        {u"a.ＴＸＴ", u".ｔｘｔ", true, true}, // full-width letters are lowered too
        // Excluded mode.
        {u"a.txt", u".txt.doc", false, false},
        {u"a.xls", u".txt.doc", false, true},
        {u"~$a.xls", u".txt.doc", false, false},
        // An empty list takes everything but the program's own markers.
        {u"~$a.doc", u"", true, true},
        {u"~$a.doc", u"", false, true},
        {u"BackUpData.dat", u"", true, false},
        {u"SynchroData.dat", u"", false, false},
        {u"backupdata.dat", u"", true, true},
        {u"BackUpData.dat", u".dat", true, false},
    };
    for (const FileCase& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        const QString list = QString::fromUtf16(c.list);
        EXPECT_EQ(MatchesFileFilter(name, list, c.taken), c.expected)
            << name.toStdString() << " list " << list.toStdString() << " taken " << c.taken;
    }
}

struct FolderCase
{
    const char16_t* firstLevel;
    const char16_t* deeperLevel;
    unsigned level;
    const char16_t* name;
    bool expected;
};

TEST(MatchesFolderFilter, Table)
{
    const FolderCase cases[] = {
        {u"Old|Temp", u"", 0, u"temp", false}, // excluded first level, case ignored
        {u"Old|Temp", u"", 0, u"Work", true},
        {u"Old|Temp", u"", 0, u"Tem", true},       // "|tem|" is not "|temp|"
        {u"Old|Temp", u"", 2, u"temp", true},      // below the first level it is entered
        {u"Old|Temp", u"temp", 2, u"temp", false}, // unless the deeper list names it
        {u"Old|Temp", u"", 1, u"old", true},       // taken first level
        {u"Old|Temp", u"", 1, u"Work", false},
        {u"", u"", 1, u"Work", true}, // an empty taken list takes every folder
        {u"", u"", 0, u"Work", true},
        {u"", u"obj", 0, u"obj", true}, // the deeper list skips the first level
        {u"", u"obj", 1, u"obj", true},
        {u"", u"obj", 2, u"obj", false},
        {u"", u"obj", 3, u"OBJ", false},
        {u"", u"obj|bin", 6, u"bin", false},
        {u"", u"", 0, u"Windows", false}, // system folders anywhere
        {u"", u"", 2, u"Program Files", false},
        {u"Windows", u"", 1, u"windows", false},
        {u"", u"", 2, u"Documents and Settings", false},
        {u"", u"", 0, u"WindowsApps", true},
        {u"", u"", 0, u".git", false}, // hidden
        {u"", u"", 2, u".cache", false},
        {u"ＴＥＭＰ", u"", 0, u"ｔｅｍｐ", false}, // full-width letters lowered
    };
    for (const FolderCase& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        QStringList lines;
        const bool answer = MatchesFolderFilter(
            QString::fromUtf16(c.firstLevel), QString::fromUtf16(c.deeperLevel),
            QStringLiteral("/w/"), c.level, name, [&](const QString& line) { lines.append(line); });
        EXPECT_EQ(answer, c.expected) << name.toStdString() << " level " << c.level;
        // Every refusal, and only a refusal, is announced.
        if (answer)
            EXPECT_TRUE(lines.isEmpty());
        else
            EXPECT_EQ(lines, QStringList{u"   ** 対象から除外 ** /w/" + name + u'/'});
    }
}

TEST(RevisionFolderNames, WholeNameAndAnywhere)
{
    EXPECT_TRUE(IsRevisionFolderName(u"BackUp 2024_03_05"));
    EXPECT_TRUE(IsRevisionFolderName(u"BackUp 2024_03_05_2"));
    // Renamed by the user to keep it: still a revision folder, never walked, never deleted.
    EXPECT_TRUE(IsRevisionFolderName(u"BackUp 2024_03_05 提出版"));
    EXPECT_TRUE(IsKeptRevisionFolderName(u"BackUp 2024_03_05 提出版"));
    EXPECT_TRUE(IsKeptRevisionFolderName(u"BackUp 2024_03_05_2-final"));
    EXPECT_FALSE(IsKeptRevisionFolderName(u"BackUp 2024_03_05"));
    EXPECT_FALSE(IsKeptRevisionFolderName(u"BackUp 2024_03_05_2"));
    EXPECT_FALSE(IsKeptRevisionFolderName(u"BackUp x"));
    EXPECT_FALSE(IsRevisionFolderName(u"backup 2024_03_05"));
    EXPECT_FALSE(IsRevisionFolderName(u"BackUp 2024_03_05_"));
    EXPECT_FALSE(IsRevisionFolderName(u"x BackUp 2024_03_05"));
    // A name ending in a line feed is not one: the clean-up deletes revision folders.
    EXPECT_FALSE(IsRevisionFolderName(u"BackUp 2024_03_05\n"));

    EXPECT_TRUE(ContainsRevisionFolderName(u"/r/BackUp 2024_03_05 old/a.txt"));
    EXPECT_TRUE(ContainsRevisionFolderName(u"BackUp _"));
    EXPECT_FALSE(ContainsRevisionFolderName(u"/r/backup 2024_03_05/"));
    EXPECT_FALSE(ContainsRevisionFolderName(u"BackUp x"));
}

TEST(Regex, InvalidAndRunawayPatternsAnswerInsteadOfHanging)
{
    const Regex invalid(QStringLiteral("(a"));
    EXPECT_FALSE(invalid.isValid());
    EXPECT_FALSE(invalid.errorText().isEmpty());
    EXPECT_EQ(invalid.match(u"a"), Regex::Match::Failed);

    // Catastrophic backtracking runs into the match limit.
    const Regex runaway(QStringLiteral("^(\\w+\\s?)*$"));
    ASSERT_TRUE(runaway.isValid());
    const QString subject = QString(40, u'a') + u'!';
    EXPECT_EQ(runaway.match(subject), Regex::Match::Failed);

    const Regex caseless(QStringLiteral("ｂａｋ$"), true);
    EXPECT_TRUE(caseless.matches(u"x.ＢＡＫ"));
    // A lone surrogate in a name is no error, just no match.
    const QChar lone[] = {QChar(0xD800), u'x'};
    EXPECT_EQ(caseless.match(QStringView(lone, 2)), Regex::Match::No);
}

} // namespace
} // namespace velv
