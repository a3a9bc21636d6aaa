// The end of the session while a window of the program waits for the user: nobody will
// answer it, so it closes as cancelled and the program ends with its save.

#include "MainWindowFixture.h"
#include "settings/BackupListFile.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <functional>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

struct OpenWindowCase
{
    const char* name;
    const char* command;
    std::function<void()> setUp;
};

void PrintTo(const OpenWindowCase& c, std::ostream* os)
{
    *os << c.name;
}

const OpenWindowCase kOpenWindows[] = {
    {"PropertyDialog", "BackUpPropertyAction", [] {}},
    // "すべて終了" with the close-time copy: the session ends during its wait.
    {"CloseTimeWindow", "JpopAllEnd",
     [] {
         SystemSettings.AppCloseAutoExecF = true;
         SystemSettings.TrayModeF = true;
     }},
};

class SessionEndWithAWindowOpen : public MainWindowTest,
                                  public ::testing::WithParamInterface<OpenWindowCase>
{
};

TEST_P(SessionEndWithAWindowOpen, ClosesItUnansweredAndEnds)
{
    EndSessionF = false; // set for good by an earlier case of this process
    AddBackUp(u"Work"_s, 2);
    GetParam().setUp();
    auto form = Open(0);
    const WhenDialogShows sessionEnds([&form](QDialog* dialog) {
        if (QLineEdit* name = dialog->findChild<QLineEdit*>(u"BackUpNameBox"_s))
            name->setText(u"Typed, never committed"_s);
        form->EndSessionQuit();
    });
    form->action(QString::fromLatin1(GetParam().command))->trigger();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 10000));
    EXPECT_EQ(sessionEnds.answered(), 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(SettingsDir + u"log/VelvLog1.txt"))
        << "the close-time copy ran after all";
    DataRecList.clear();
    ASSERT_TRUE(LoadSystemSettings());
    ASSERT_EQ(DataRecList.count(), 1);
    EXPECT_EQ(DataRecList.at(0).BackUpName, u"Work");
}

INSTANTIATE_TEST_SUITE_P(Windows, SessionEndWithAWindowOpen, ::testing::ValuesIn(kOpenWindows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
