// Help: every context leads to a page that exists, every page is reachable from the contents,
// and each dialog's F1 or "ヘルプ" shows its own page in a viewer usable above the dialog.

#include "gui/Help.h"

#include "MainWindowFixture.h"
#include "dialogs/DirSelectForm.h"
#include "dialogs/FileVersionsForm.h"
#include "dialogs/FolderSelectForm.h"
#include "engine/Maintenance.h"
#include "settings/MenteSettings.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <functional>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

// Pages are read from the source tree's resources/help folder, not from a built or installed copy.
const QString kHelpSource = QStringLiteral(QT_TESTCASE_SOURCEDIR "/../resources/help/");

// Returns an empty string for a missing or unreadable file; callers take empty to mean "no such
// page".
QString ReadPage(const QString& name)
{
    QFile file(kHelpSource + name);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

QStringList Links(const QString& html)
{
    // Captures the value of every double-quoted href; static, so the pattern is built once for all
    // pages.
    static const QRegularExpression href(uR"re(href="([^"]*)")re"_s);
    QStringList links;
    for (auto it = href.globalMatch(html); it.hasNext();)
        links << it.next().captured(1);
    return links;
}

bool HasAnchor(const QString& html, const QString& anchor)
{
    // An anchor counts whether the page marks it with id or with name.
    return html.contains(u"id=\"" + anchor + u'"') || html.contains(u"name=\"" + anchor + u'"');
}

// "page.html#part" exists: the file, and the part in it.
::testing::AssertionResult PageExists(const QString& target)
{
    // For "a.html#x" this gives file "a.html" and anchor "x"; without a '#' the anchor is empty
    // and only the file is checked.
    const QString file = target.section(u'#', 0, 0);
    const QString anchor = target.section(u'#', 1);
    const QString html = ReadPage(file);
    if (html.isEmpty()) return ::testing::AssertionFailure() << "no page " << file.toStdString();
    if (!anchor.isEmpty() && !HasAnchor(html, anchor))
        return ::testing::AssertionFailure() << "no part " << target.toStdString();
    return ::testing::AssertionSuccess();
}

// What the help states that the program can be asked about: the name and the caption of a
// second revision folder of one day, the maintenance's default period, what a period of 0
// keeps, and that maintenance deletes for good whatever the trash setting says.
TEST_F(MainWindowTest, TheHelpSaysWhatTheProgramDoes)
{
    // Two backups with revision copy on, the second after the file's time is moved 60 seconds
    // ahead, give two revision folders named "BackUp *" for the same day.
    const int i = AddBackUp(u"図面"_s);
    const QString target = DataRecList.at(i).TagetDir;
    DataRecList.update(i, [](TDataRec& r) { r.RevisionCopyF = true; });
    WriteFile(target + u"a.dwg", "first");
    auto form = Open(0);
    form->action(u"BackUpAction"_s)->trigger();
    ASSERT_TRUE(WaitForJobEnd(*form));
    WriteFile(target + u"a.dwg", "second", QDateTime::currentDateTime().addSecs(60));
    form->action(u"BackUpAction"_s)->trigger();
    ASSERT_TRUE(WaitForJobEnd(*form));
    QStringList revisions = QDir(target).entryList({u"BackUp *"_s}, QDir::Dirs);
    revisions.sort();
    ASSERT_EQ(revisions.size(), 2) << PaneLines(*form).join(u'\n').toStdString();
    // After sorting, the second name is the first plus a suffix, so its tail is the suffix the
    // help must name.
    const QString suffix = revisions[1].mid(revisions[0].size()); // "_1"
    const QString property = ReadPage(u"property.html"_s);
    EXPECT_TRUE(property.contains(u"2回目は「" + suffix + u"」")) << suffix.toStdString();

    TFileVersionsForm versions(DataRecList.at(i), target + u"a.dwg");
    QStringList captions;
    const auto* list = Child<QTreeWidget>(&versions, u"VersionList"_s);
    for (int k = 0; k < list->topLevelItemCount(); ++k)
        captions << list->topLevelItem(k)->text(0);
    // A suffix "_1" becomes " (1)", which must appear in exactly one version caption and in the
    // versions page.
    const QString number = u" (" + suffix.mid(1) + u')';
    ASSERT_EQ(captions.filter(number).size(), 1) << captions.join(u'|').toStdString();
    EXPECT_TRUE(ReadPage(u"versions.html"_s).contains(number + u"」"));

    const QString maintenance = ReadPage(u"maintenance.html"_s);
    // The default period comes from a default-constructed settings object, so the page follows
    // that default.
    EXPECT_TRUE(maintenance.contains(u"<td>" + TMenteSettings{}.FDELDay + u" (前回の値を記憶)"));
    TDeleteFolderParam period0;
    period0.dCurrentpath = target;
    period0.dDelTime = 0;
    // With period 0 and two revision folders, one folder is planned for deletion: the newest is
    // kept.
    const TCleanUpPlan plan = PlanCleanUp(period0, DataRecList.all());
    EXPECT_EQ(plan.folders, 1) << "a period of 0 keeps the newest";
    EXPECT_TRUE(maintenance.contains(u"0 なら、各フォルダの最新のリビジョンフォルダを除くすべて"));
    // The confirmation built for this plan speaks of complete deletion, and the help page must say
    // the same.
    EXPECT_TRUE(MaintenanceConfirmText(plan, target, false, DataRecList.all())
                    .contains(u"完全に削除します"));
    EXPECT_TRUE(maintenance.contains(u"ゴミ箱には移さず、完全に削除します"));
}

TEST(HelpPages, EveryContextLeadsToAnExistingPage)
{
    // Each context must be unique: the set built from the list is as large as the list.
    const QList<int> contexts = HelpContexts();
    EXPECT_EQ(QSet<int>(contexts.begin(), contexts.end()).size(), contexts.size());
    for (int context : contexts)
        EXPECT_TRUE(PageExists(HelpPage(context))) << "context " << context;
    // An unknown context falls back to the contents page.
    EXPECT_EQ(HelpPage(999), u"index.html");
    EXPECT_EQ(HelpPage(HelpContext::SettingsGeneral), u"settings.html#general");
}

// Walks the links from the contents: every page is reached, and no link leads nowhere.
TEST(HelpPages, EveryPageIsReachableFromTheContentsAndNoLinkIsBroken)
{
    // Breadth-first walk from index.html; reached holds every file already queued, so each page is
    // read only once.
    QSet<QString> reached{u"index.html"_s};
    QStringList todo{u"index.html"_s};
    while (!todo.isEmpty()) {
        const QString page = todo.takeFirst();
        const QString html = ReadPage(page);
        for (const QString& link : Links(html)) {
            // External links are not followed or checked.
            if (link.startsWith(u"http")) continue;
            // A "#part" link points into the page it is on.
            const QString target = link.startsWith(u'#') ? page + link : link;
            EXPECT_TRUE(PageExists(target))
                << "link " << link.toStdString() << " on " << page.toStdString();
            const QString file = target.section(u'#', 0, 0);
            // A broken link is reported by PageExists above but never queued.
            if (!reached.contains(file) && !ReadPage(file).isEmpty()) {
                reached.insert(file);
                todo << file;
            }
        }
    }
    // Every html file in the folder must have been reached; at least ten guards against passing on
    // an empty folder.
    const QStringList pages = QDir(kHelpSource).entryList({u"*.html"_s}, QDir::Files);
    EXPECT_GE(pages.size(), 10);
    for (const QString& page : pages)
        EXPECT_TRUE(reached.contains(page)) << page.toStdString() << " is not linked";
}

// ---- the viewer above the dialogs ------------------------------------------------------

QTextBrowser* Viewer()
{
    // Only a visible viewer counts, so one left hidden does not satisfy the checks.
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == u"HelpViewer" && w->isVisible())
            return qobject_cast<QTextBrowser*>(w);
    return nullptr;
}

QString Shown(const QTextBrowser* viewer)
{
    const QUrl source = viewer->source();
    // Gives "page.html" or "page.html#part", the same form as the expected pages.
    return source.fragment().isEmpty() ? source.fileName()
                                       : source.fileName() + u'#' + source.fragment();
}

// Walks up the parent chain from w, so w itself also counts as within.
bool Within(const QWidget* ancestor, const QWidget* w)
{
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p == ancestor) return true;
    return false;
}

// The viewer shows `page`, lies on the screen, and takes input while `dialog` is modal.
void ExpectViewerAbove(QDialog* dialog, const QString& page, const std::string& what)
{
    QTextBrowser* viewer = Viewer();
    ASSERT_NE(viewer, nullptr) << what;
    EXPECT_EQ(Shown(viewer), page) << what;
    // The dialog must still be the modal widget while the viewer is up.
    ASSERT_EQ(QApplication::activeModalWidget(), dialog) << what;
    // A window outside the modal dialog's family is blocked until the dialog closes.
    EXPECT_TRUE(viewer->isWindow()) << what;
    // The viewer is a window of its own but parented inside the dialog's family, so modality does
    // not block it.
    EXPECT_TRUE(Within(dialog, viewer)) << what;
    EXPECT_TRUE(viewer->isEnabled()) << what;
    const QRect screen = viewer->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(viewer->frameGeometry())) << what;
    // Input reaches it through the window system, which drops it for a blocked window.
    viewer->resize(viewer->width(), 120); // a page longer than the window, to scroll
    QScrollBar* bar = viewer->verticalScrollBar();
    bar->setValue(0);
    // Sent to the window handle so it goes the way real input does, which a blocked window would
    // not take.
    QTest::keyClick(viewer->windowHandle(), Qt::Key_PageDown);
    EXPECT_GT(bar->value(), 0) << what << ": the page did not scroll";
}

struct DialogCase
{
    const char* what;
    std::function<void(TVelvMainForm&)> open; // shows the dialog modally
    std::function<void(QDialog*)> ask;        // asks for help in it
    QString page;
};

// F1 as the user presses it: in the dialog they work in, which is the active window.
void PressF1(QDialog* d)
{
    // The dialog is made active first so F1 arrives as it would from the user.
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    QTest::keyClick(d, Qt::Key_F1);
}

// Switches the named tab widget to index, then clicks the button if one is named, else presses F1.
std::function<void(QDialog*)> OnTab(const char* tabs, int index, const char* button = nullptr)
{
    return [tabs, index, button](QDialog* d) {
        Child<QTabWidget>(d, tabs)->setCurrentIndex(index);
        if (button)
            Child<QPushButton>(d, button)->click();
        else
            PressF1(d);
    };
}

std::function<void(TVelvMainForm&)> Command(const char16_t* name)
{
    // Triggers the main window action with the given name.
    return [name](TVelvMainForm& f) { f.action(QString::fromUtf16(name))->trigger(); };
}

TEST_F(MainWindowTest, EachDialogShowsItsOwnPageInAViewerAboveIt)
{
    // cleanPath of ".../resources/help/.." is ".../resources", so ProgramDir + "help/" is the
    // source tree's help folder.
    ProgramDir = QDir::cleanPath(kHelpSource + u"..") + u'/';
    AddBackUp(u"Work"_s, 2);
    const QString one = MakeTempDir(u"One"_s), two = MakeTempDir(u"Two"_s);
    DataRecList.update(0, [&](TDataRec& rec) {
        rec.SubcopyPath1_1 = one;
        rec.SubcopyPath1_2 = two;
    });
    WriteFile(DataRecList.at(0).TagetDir + u"a.dwg", "a");
    // The fake opener records any page handed to an outside program; the last check expects none.
    const ScopedFakeScheduler scheduler;
    const ScopedFakeOpener browser;
    auto form = Open(0);
    const QList<DialogCase> cases = {
        {"property, target", Command(u"BackUpPropertyAction"), PressF1, u"property.html#target"_s},
        {"property, revision", Command(u"BackUpPropertyAction"), OnTab("pagecontrol1", 1, "HelpB"),
         u"property.html#revision"_s},
        {"property, mirror", Command(u"BackUpPropertyAction"), OnTab("pagecontrol1", 2),
         u"property.html#mirror"_s},
        {"property, sync 2", Command(u"BackUpPropertyAction"), OnTab("pagecontrol1", 4),
         u"property.html#sync"_s},
        {"property, list", Command(u"BackUpPropertyAction"), OnTab("pagecontrol1", 5),
         u"property.html#list"_s},
        {"property, linkage", Command(u"BackUpPropertyAction"), OnTab("pagecontrol1", 6, "HelpB"),
         u"property.html#link"_s},
        {"settings, general", Command(u"SystemPropertyAction"), OnTab("PageControl1", 0, "HelpB"),
         u"settings.html#general"_s},
        {"settings, start and end", Command(u"SystemPropertyAction"), OnTab("PageControl1", 1),
         u"settings.html#startup"_s},
        {"sync copy", Command(u"OptionCopy1Action"), PressF1, u"synccopy.html"_s},
        {"sync copy button", Command(u"OptionCopy1Action"),
         [](QDialog* d) { Child<QPushButton>(d, "HelpB")->click(); }, u"synccopy.html"_s},
        {"maintenance", Command(u"MenteAction"), PressF1, u"maintenance.html"_s},
        {"file browser", Command(u"FolderOpenAction"), PressF1, u"browse.html"_s},
        {"file browser button", Command(u"FolderOpenAction"),
         [](QDialog* d) { Child<QPushButton>(d, "helpB")->click(); }, u"browse.html"_s},
        {"folder chooser",
         [](TVelvMainForm& f) {
             QString path = DataRecList.at(0).TagetDir;
             TDirSelectForm::Choose(&f, path);
         },
         [](QDialog* d) { Child<QPushButton>(d, "HelpButton")->click(); },
         u"folders.html#folder"_s},
        {"folder chooser F1",
         [](TVelvMainForm& f) {
             QString path = DataRecList.at(0).TagetDir;
             TDirSelectForm::Choose(&f, path);
         },
         PressF1, u"folders.html#folder"_s},
        {"sub-folder chooser",
         [](TVelvMainForm& f) {
             QString list;
             const QString base = DataRecList.at(0).TagetDir;
             TFolderSelectForm::Choose(&f, list, base, base, false, 0);
         },
         PressF1, u"folders.html#subfolders"_s},
        {"versions",
         [](TVelvMainForm& f) {
             TFileVersionsForm versions(DataRecList.at(0), DataRecList.at(0).TagetDir + u"a.dwg",
                                        &f);
             // exec shows the dialog modally, which is when the handler runs.
             versions.exec();
         },
         PressF1, u"versions.html"_s},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.what);
        // QPointer becomes null if the dialog is deleted.
        QPointer<QDialog> shown;
        const WhenDialogShows answer([&](QDialog* d) {
            shown = d;
            c.ask(d);
            ExpectViewerAbove(d, c.page, c.what);
            d->reject();
        });
        c.open(*form);
        // Each case must show and answer exactly one dialog.
        EXPECT_EQ(answer.answered(), 1);
        // The page stays open once the dialog is gone, a window of its own again.
        QTextBrowser* viewer = Viewer();
        ASSERT_NE(viewer, nullptr);
        // With the dialog gone the viewer has no parent, so it outlived the dialog as its own
        // window.
        EXPECT_EQ(viewer->parentWidget(), nullptr);
        EXPECT_EQ(Shown(viewer), c.page);
        // Deleted so the next case's Viewer() can only find the viewer that case opened.
        delete viewer;
    }
    EXPECT_TRUE(browser.opened().isEmpty());
}

} // namespace
