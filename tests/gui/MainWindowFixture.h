#pragma once
// The main window's tests share this fixture: settings and backups reset for each case,
// backups on real temporary folders, a window opened as the start leaves it.

#include "common/GuiSupport.h"
#include "common/TestSupport.h"
#include "gui/TrayAvailability.h"
#include "mainwindow/MainForm.h"
#include "platform/StandardFolders.h"
#include "settings/StartUp.h"
#include "settings/SystemSettings.h"
#include "text/JUStrings.h"
#include "textview/DEVeza.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTabBar>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

namespace velv::test {

using namespace Qt::StringLiterals;

// Every window test starts from set-up default settings, no backups and a shown program.
class WindowTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ResolveFolders()); // saving on close writes into the test's own folder
        DataRecList.clear();
        SystemSettings = TSystemSettings{};
        SystemSettings.SetupDoneF = true;
        AppHiddenF = false;
        QuitRequestedF = false;
        TaskModeF = false;
        NoWatcherF = false;
        // The offscreen platform has no tray; the cases model a desktop with one unless
        // they say otherwise.
        OverrideTrayAvailable(true);
    }
    void TearDown() override
    {
        OverrideTrayAvailable(std::nullopt);
        DataRecList.clear();
        TaskModeF = false;
        NoWatcherF = false;
    }

    std::unique_ptr<TVelvMainForm> Open(int current = 0)
    {
        auto form = std::make_unique<TVelvMainForm>();
        form->CurrentRecIndex = current;
        form->BuildTabs();
        form->show();
        QCoreApplication::processEvents(); // the first showing's steps
        return form;
    }

    // The lines of the window's log pane as they read, without their line marks.
    static QStringList PaneLines(TVelvMainForm& f)
    {
        QStringList lines;
        for (int i = 0; i < f.LogPane()->axLinesCount(); ++i)
            lines << StripLineMarks(f.LogPane()->axLines(i));
        return lines;
    }
};

class MainWindowTest : public WindowTestBase
{
protected:
    static int AddBackUp(const QString& name, int entries = 0)
    {
        const int i = DataRecList.count();
        NewDataRec(i, name);
        TDataRec rec = DataRecList.at(i);
        rec.TagetDir = MakeTempDir(name);
        rec.RevisionPath = rec.TagetDir;
        rec.MirrorPath = QStringLiteral("/mnt/mirror/") + name + u'/';
        const QDateTime t0(QDate(2024, 6, 1), QTime(12, 0));
        for (int k = 0; k < entries; ++k)
            rec.FileList->append({QStringLiteral("sub/f%1.txt").arg(k), k, t0.addSecs(-k)});
        DataRecList.replace(i, rec);
        return i;
    }
    static void SetList(int i, TFileList list)
    {
        DataRecList.update(i, [&](TDataRec& r) { *r.FileList = std::move(list); });
    }

    static int CurrentIndexAsStored() { return SystemSettings.CurrentRecIndex; }

    // A window as the start leaves it once shown for the first time.
    static QTabBar* Tabs(TVelvMainForm& f) { return Child<QTabBar>(&f, u"TabControl1"_qs); }
    static QTreeWidget* List(TVelvMainForm& f) { return Child<QTreeWidget>(&f, u"BackUpList"_qs); }
    static QStringList TabTexts(TVelvMainForm& f)
    {
        QStringList texts;
        for (int i = 0; i < Tabs(f)->count(); ++i)
            texts << Tabs(f)->tabText(i);
        return texts;
    }
    static QStringList Column(TVelvMainForm& f, int column)
    {
        QStringList texts;
        for (int i = 0; i < List(f)->topLevelItemCount(); ++i)
            texts << List(f)->topLevelItem(i)->text(column);
        return texts;
    }
};

} // namespace velv::test
