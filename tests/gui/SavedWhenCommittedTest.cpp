// A change the user commits is on disk as soon as the command that commits it returns,
// without any close: a program killed right afterwards starts again with it.

#include "MainWindowFixture.h"
#include "settings/BackupListFile.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

// What a start reads back of the backups, their file lists and the system settings.
struct Stored
{
    QStringList backups; // every stored field of every backup, in order
    QList<QStringList> lists;
    int config1 = 0;
    QString hotKey;

    static Stored OfProgram()
    {
        Stored s{BackupListLines(), {}, Config1Of(SystemSettings), SystemSettings.HotKeyText};
        for (int i = 0; i < DataRecList.count(); ++i) {
            QStringList names;
            for (const TFileEntry& e : DataRecList.fileList(i))
                names << e.Name + u' ' + QString::number(e.Size);
            s.lists << names;
        }
        return s;
    }
};

struct CommitCase
{
    const char* name;
    std::function<void(TVelvMainForm&)> commit;
};

void PrintTo(const CommitCase& c, std::ostream* os)
{
    *os << c.name;
}

void Trigger(TVelvMainForm& form, const QString& action)
{
    ASSERT_TRUE(form.action(action)->isEnabled()) << action.toStdString();
    form.action(action)->trigger();
}

// Types into a box of the dialog as a user would, so it counts as modified.
void Type(QDialog* dialog, const char* box, const QString& text)
{
    QLineEdit* edit = Child<QLineEdit>(dialog, box);
    edit->selectAll();
    edit->insert(text);
}

void PressOk(QDialog* dialog)
{
    Child<QPushButton>(dialog, "OKB")->click();
    if (dialog->isVisible()) {
        ADD_FAILURE() << "the dialog refused OK";
        dialog->reject();
    }
}

// Each command through its real dialog or question, as the user gives it.
const CommitCase kCommits[] = {
    {"NewBackUp",
     [](TVelvMainForm& f) {
         const WhenDialogShows ok([](QDialog* d) {
             Type(d, "BackUpNameBox", u"図面"_s);
             Type(d, "TagetDirBox", MakeTempDir(u"Drawings"_s));
             PressOk(d);
         });
         Trigger(f, u"CreateNewBackUpAction"_s);
         EXPECT_EQ(ok.answered(), 1);
     }},
    {"EditedBackUp",
     [](TVelvMainForm& f) {
         const WhenDialogShows ok([](QDialog* d) {
             Type(d, "BackUpNameBox", u"Renamed"_s);
             PressOk(d);
         });
         Trigger(f, u"BackUpPropertyAction"_s);
         EXPECT_EQ(ok.answered(), 1);
     }},
    {"Duplicate", [](TVelvMainForm& f) { Trigger(f, u"CopyBackUpItemAction"_s); }},
    {"Delete",
     [](TVelvMainForm& f) {
         ScopedResponder yes({Answer::Yes});
         Trigger(f, u"DeleteBackUpItemAction"_s);
     }},
    {"MovedTab",
     [](TVelvMainForm& f) {
         QTabBar* tabs = Child<QTabBar>(&f, "TabControl1");
         f.TabControl1DragDrop(tabs->tabRect(1).center());
     }},
    {"SystemSettingsOk",
     [](TVelvMainForm& f) {
         ScopedFakeScheduler scheduler;
         const WhenDialogShows ok([](QDialog* d) {
             Child<QCheckBox>(d, "printlev2chk")->click();
             QTest::keyClick(Child<QWidget>(d, "HotKey1"), Qt::Key_B,
                             Qt::ControlModifier | Qt::AltModifier);
             PressOk(d);
         });
         Trigger(f, u"SystemPropertyAction"_s);
         EXPECT_EQ(ok.answered(), 1);
     }},
    {"SyncFoldersKept",
     [](TVelvMainForm& f) {
         // "OK" keeps the folders ("次回もこの設定を使う" is ticked) and runs nothing.
         const WhenDialogShows ok([](QDialog* d) {
             Type(d, "PathBox2", MakeTempDir(u"Stick"_s));
             Child<QPushButton>(d, "OKB")->click();
         });
         Trigger(f, u"OptionCopy2Action"_s);
         EXPECT_EQ(ok.answered(), 1);
     }},
    {"RemovedFromList",
     [](TVelvMainForm& f) {
         QTreeWidget* list = Child<QTreeWidget>(&f, "BackUpList");
         list->setCurrentItem(list->topLevelItem(1));
         Trigger(f, u"DellistAction"_s);
     }},
};

class SavedWhenCommitted : public MainWindowTest, public ::testing::WithParamInterface<CommitCase>
{
};

TEST_P(SavedWhenCommitted, BeforeTheCommandReturns)
{
    AddBackUp(u"Work"_s, 3);
    AddBackUp(u"Other"_s, 2);
    // On disk as a start found it.
    ASSERT_TRUE(SaveSystemSettings(QRect(100, 100, 700, 560), QRect(0, 0, 1920, 1080)));
    auto form = Open(0);
    const Stored before = Stored::OfProgram();

    GetParam().commit(*form);
    const Stored committed = Stored::OfProgram();
    ASSERT_TRUE(committed.backups != before.backups || committed.lists != before.lists ||
                committed.config1 != before.config1 || committed.hotKey != before.hotKey)
        << "the command changed nothing";

    DataRecList.clear();
    ASSERT_TRUE(LoadSystemSettings()); // what the next start reads
    const Stored read = Stored::OfProgram();
    EXPECT_EQ(read.backups, committed.backups);
    EXPECT_EQ(read.lists, committed.lists);
    EXPECT_EQ(read.config1, committed.config1);
    EXPECT_EQ(read.hotKey, committed.hotKey);
}

INSTANTIATE_TEST_SUITE_P(Commands, SavedWhenCommitted, ::testing::ValuesIn(kCommits),
                         [](const auto& info) { return std::string(info.param.name); });

// The run's date and the files it listed are what a user sees of six runs.
TEST_F(MainWindowTest, ARunsResultsAreOnDiskWhenItEnds)
{
    const int i = AddBackUp(u"Work"_s);
    TDataRec rec = DataRecList.at(i);
    rec.MirroringF = true;
    rec.MirrorPath = MakeTempDir(u"mirror"_s);
    rec.BackUpSycF_m = true;
    rec.AddcopyUpdateF = true; // the copied file goes into the list
    DataRecList.replace(i, rec);
    WriteFile(rec.TagetDir + u"a.dwg"_s, "drawing");
    ASSERT_TRUE(SaveSystemSettings(QRect(100, 100, 700, 560), QRect(0, 0, 1920, 1080)));
    auto form = Open(0);

    Trigger(*form, u"BackUpAction"_s);
    ASSERT_TRUE(WaitForJobEnd(*form));
    const Stored ran = Stored::OfProgram();
    ASSERT_FALSE(DataRecList.at(0).LastBackUp.isEmpty());
    ASSERT_EQ(ran.lists.value(0), QStringList{u"a.dwg 7"_s});

    DataRecList.clear();
    ASSERT_TRUE(LoadSystemSettings());
    EXPECT_EQ(Stored::OfProgram().backups, ran.backups);
    EXPECT_EQ(Stored::OfProgram().lists, ran.lists);
}

} // namespace
