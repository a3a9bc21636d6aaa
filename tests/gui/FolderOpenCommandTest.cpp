#include "MainWindowFixture.h"
#include "dialogs/FileOpenForm.h"

#include <QAction>
#include <QDir>

namespace velv::test {
namespace {

// The folder the browser shows when a command opens it; the browser is closed at once.
QString BrowsedFolder(QAction* command)
{
    QString browsed;
    const WhenDialogShows answer([&](QDialog* dialog) {
        if (auto* browser = qobject_cast<TFileOpenForm*>(dialog))
            browsed = browser->currentFolder();
        dialog->reject();
    });
    command->trigger();
    return browsed;
}

TEST_F(MainWindowTest, FolderOpenStartsAtTheListedFilesFolderWhileItExists)
{
    AddBackUp(u"Work"_qs, 3);
    const QString target = DataRecList.at(0).TagetDir;
    auto form = Open(0);
    QAction* open = form->action(u"FolderOpenAction"_qs);
    EXPECT_EQ(BrowsedFolder(open), target); // "sub" is not there
    QDir().mkpath(target + u"sub");
    EXPECT_EQ(BrowsedFolder(open), target + u"sub/");
    EXPECT_EQ(DataRecList.at(0).OldCurDir, target + u"sub/");
    EXPECT_EQ(BrowsedFolder(form->action(u"FolderOpenAction2"_qs)), target);
}

} // namespace
} // namespace velv::test
