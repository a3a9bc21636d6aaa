// "velvane /t /preview" from the outside: it prints what the run would do, changes nothing
// anywhere (the folders, the settings, the records), and the run that follows does exactly
// what the preview said, file by file.

#include "TaskSettings.h"
#include "common/TestSupport.h"
#include "engine/SelectionRules.h"
#include "platform/StandardFolders.h"
#include "settings/StartUp.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

// Every file below `roots` with its size, time and bytes: what a user's files would show.
QMap<QString, QString> Snapshot(const QStringList& roots)
{
    QMap<QString, QString> files;
    for (const QString& root : roots) {
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo f = it.nextFileInfo();
            files.insert(f.filePath(), QString::number(f.lastModified().toMSecsSinceEpoch()) +
                                           u' ' +
                                           QString::fromLatin1(ReadFile(f.filePath()).toHex()));
        }
    }
    return files;
}

struct Output
{
    int exitCode = -1;
    QStringList lines;
};

Output RunVelvane(const QStringList& arguments)
{
    QProcess velvane;
    velvane.setProcessEnvironment(HeadlessEnvironment());
    velvane.start(QStringLiteral(VELVANE_EXE), arguments);
    Output out;
    EXPECT_TRUE(velvane.waitForFinished(60000));
    out.exitCode = velvane.exitCode();
    out.lines = QString::fromUtf8(velvane.readAllStandardOutput()).split(u'\n');
    return out;
}

// "  [新規] /path  (理由)" → "新規 /path".
QSet<QString> PlannedActions(const QStringList& lines)
{
    static const QRegularExpression item(QStringLiteral("^[ !] \\[(\\S+)\\] (.+?)(  \\(.*\\))?$"));
    QSet<QString> actions;
    for (const QString& line : lines)
        if (const auto m = item.match(line); m.hasMatch())
            actions.insert(m.captured(1) + u' ' + m.captured(2));
    return actions;
}

// What a run did to the files, said as the preview says it. The records of the revision walk
// are the program's own bookkeeping, no action.
QSet<QString> DoneActions(const QMap<QString, QString>& before, const QMap<QString, QString>& after)
{
    QSet<QString> done;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (it.key().endsWith(QString::fromUtf16(kBackUpDataName))) continue;
        if (it.key().contains(u"/BackUp ")) {
            if (!before.contains(it.key())) done.insert(u"ﾘﾋﾞｼﾞｮﾝ " + it.key());
        } else if (!before.contains(it.key())) {
            done.insert(u"新規 " + it.key());
        } else if (before.value(it.key()) != it.value()) {
            done.insert(u"更新 " + it.key());
        }
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!after.contains(it.key())) done.insert(u"削除 " + it.key());
    return done;
}

class TaskPreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ResolveFolders());
        mTarget = MakeTempDir(QStringLiteral("work"));
        mMirror = MakeTempDir(QStringLiteral("mirror"));
        mSync = MakeTempDir(QStringLiteral("sync"));
        const QDateTime old = QDateTime::currentDateTime().addDays(-3);
        WriteFile(mTarget + u"a.dwg", "drawing a", old);
        WriteFile(mTarget + u"sub/b.dwg", "drawing b", old);
        WriteFile(mTarget + u"sub/c.dwg", "drawing c", old);
        ASSERT_TRUE(WriteTaskSettings(mTarget, mMirror, mSync));
        ASSERT_EQ(RunVelvane({QStringLiteral("/t")}).exitCode, 0);
    }

    QStringList Folders() const { return {mTarget, mMirror, mSync, SettingsDir}; }

    QString mTarget, mMirror, mSync;
};

// A new file, a changed one, one deleted from the target, one changed in the sync folder:
// every kind of action of a run.
TEST_F(TaskPreviewTest, ChangesNothingAndTheRunDoesWhatItSaid)
{
    WriteFile(mTarget + u"new.dwg", "new drawing");
    WriteFile(mTarget + u"a.dwg", "drawing a, second version");
    QFile::remove(mTarget + u"sub/c.dwg");
    WriteFile(mSync + u"sub/b.dwg", "drawing b, edited elsewhere");

    const QMap<QString, QString> before = Snapshot(Folders());
    const Output preview = RunVelvane({QStringLiteral("/t"), QStringLiteral("/preview")});
    EXPECT_EQ(preview.exitCode, 0) << preview.lines.join(u'\n').toStdString();
    QMap<QString, QString> untouched = Snapshot(Folders());
    // The preview's own job log is all it adds.
    untouched.removeIf([](const auto& f) { return f.key().contains(u"/log/VelvLog"); });
    QMap<QString, QString> beforeButLogs = before;
    beforeButLogs.removeIf([](const auto& f) { return f.key().contains(u"/log/VelvLog"); });
    EXPECT_EQ(untouched, beforeButLogs);
    EXPECT_TRUE(preview.lines.contains(u"  同期(1): " + mTarget + u" ⇔ " + mSync))
        << preview.lines.join(u'\n').toStdString();

    ASSERT_EQ(RunVelvane({QStringLiteral("/t")}).exitCode, 0);
    QMap<QString, QString> after = Snapshot({mTarget, mMirror, mSync});
    QMap<QString, QString> beforeFiles;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!it.key().startsWith(SettingsDir)) beforeFiles.insert(it.key(), it.value());
    // The two-way sync brings back into the target what was deleted there: a new file.
    const QSet<QString> done = DoneActions(beforeFiles, after);
    const QSet<QString> planned = PlannedActions(preview.lines);
    EXPECT_EQ(planned, done) << preview.lines.join(u'\n').toStdString();
    for (const QString& kind : {u"新規"_s, u"更新"_s, u"削除"_s, u"ﾘﾋﾞｼﾞｮﾝ"_s})
        EXPECT_TRUE(std::any_of(planned.begin(), planned.end(), [&](const QString& a) {
            return a.startsWith(kind);
        })) << kind.toStdString();
}

// The run decides each file again: what changed after the preview is copied as it is now.
TEST_F(TaskPreviewTest, AFileChangedAfterThePreviewIsDecidedAgain)
{
    WriteFile(mTarget + u"a.dwg", "drawing a, second version");
    RunVelvane({QStringLiteral("/t"), QStringLiteral("/preview")});
    WriteFile(mTarget + u"a.dwg", "drawing a, third version",
              QDateTime::currentDateTime().addSecs(5));
    ASSERT_EQ(RunVelvane({QStringLiteral("/t")}).exitCode, 0);
    EXPECT_EQ(ReadFile(mMirror + u"a.dwg"), QByteArray("drawing a, third version"));
}

TEST_F(TaskPreviewTest, AFolderThatCannotBeUsedEndsWithTheRunsStatus)
{
    QDir(mTarget).removeRecursively();
    const Output preview = RunVelvane({QStringLiteral("/t"), QStringLiteral("/preview")});
    EXPECT_EQ(preview.exitCode, 2);
    EXPECT_TRUE(std::any_of(preview.lines.begin(), preview.lines.end(), [&](const QString& l) {
        return l.startsWith(u"Error:");
    })) << preview.lines.join(u'\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(mTarget));
}

} // namespace
