/*
 * Tests how StartSolidWorksExplorer finds SolidWorks Explorer and starts it with a part's path.
 * Each test points ProgramFilesDir at a fresh temporary folder, so any search sees only what the
 * test has put there. The first test checks that an absent program is reported and leaves the
 * setting as it was. The second test checks that a program found by the search is stored in the
 * settings and is later started from there without another search.
 */
#include "common/TestSupport.h"
#include "dialogs/SearchDirInfoForm.h"
#include "platform/StandardFolders.h"
#include "settings/SystemSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

using namespace velv;
using velv::test::MakeTempDir;
using velv::test::ReadFile;
using velv::test::ScopedResponder;
using velv::test::WriteFile;

namespace {

const QString kMissing = QStringLiteral("SolidWorks Explorer が見つかりません。");

// A stand-in program that writes the argument it was started with to "started.txt".
QString FakeProgram(const QString& folder)
{
    const QString program = folder + u"SolidWorksExplorer.exe";
    // The script writes its first argument, unquoted by the shell, into started.txt, so a path
    // with a space is expected to arrive whole.
    WriteFile(program, "#!/bin/sh\nprintf '%s' \"$1\" > '" + folder.toUtf8() + "started.txt'\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The program ends up named in lower case, and the test still expects StartSolidWorksExplorer
    // to find and run it.
    QFile::rename(program, folder + u"solidworksexplorer.exe");
    return folder + u"started.txt";
}

struct SolidWorksExplorer : ::testing::Test
{
    // The fixture copies the global settings and ProgramFilesDir and puts them back in the
    // destructor, so one test's changes never reach the next.
    TSystemSettings saved = SystemSettings;
    QString savedProgramFiles = ProgramFilesDir;
    ~SolidWorksExplorer() override
    {
        SystemSettings = saved;
        ProgramFilesDir = savedProgramFiles;
    }
};

TEST_F(SolidWorksExplorer, AbsentProgramIsReported)
{
    ProgramFilesDir = MakeTempDir(u"no-programs"_qs);
    // The absent program must give exactly one kMissing message whether or not auto search is on,
    // and "non" must stay in the setting.
    for (const bool search : {false, true}) {
        SystemSettings.SolidWorksDir = u"non"_qs;
        SystemSettings.AppAutoSearchF = search;
        ScopedResponder responder;
        EXPECT_FALSE(StartSolidWorksExplorer(u"/w/part.sldprt"_qs));
        EXPECT_EQ(responder.texts(), QStringList{kMissing});
        EXPECT_EQ(SystemSettings.SolidWorksDir, u"non");
    }
}

TEST_F(SolidWorksExplorer, FoundBySearchOrSettingAndGivenThePath)
{
    ProgramFilesDir = MakeTempDir(u"programs"_qs);
    const QString folder = ProgramFilesDir + u"SolidWorks Corp/Explorer/";
    const QString started = FakeProgram(folder);
    SystemSettings.SolidWorksDir = u"non"_qs;
    SystemSettings.AppAutoSearchF = true;
    ScopedResponder responder;
    const QString part = u"/w/a b/part.SLDPRT"_qs;
    EXPECT_TRUE(StartSolidWorksExplorer(part));
    // A successful search stores the program's folder, with its trailing slash, in SolidWorksDir.
    EXPECT_EQ(SystemSettings.SolidWorksDir, folder);
    EXPECT_EQ(QApplication::clipboard()->text(), part);
    // The program runs on its own, so the test polls until started.txt holds the whole path.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ReadFile(started) == part.toUtf8(); }));

    // Found once, it is used as set: no search, even with searching switched off.
    QFile::remove(started);
    SystemSettings.AppAutoSearchF = false;
    EXPECT_TRUE(StartSolidWorksExplorer(part));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(started); }));
    EXPECT_TRUE(responder.texts().isEmpty());
}

} // namespace
