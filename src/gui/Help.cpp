#include "gui/Help.h"

#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/StandardFolders.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <iterator>

namespace velv {

namespace {

struct Topic
{
    int context;
    const char16_t* page;
};

// The menu commands' numbers lead to the page of the dialog they open.
constexpr Topic kTopics[] = {
    {HelpContext::Contents, u"index.html"},
    {HelpContext::PropertyCommand, u"property.html"},
    {HelpContext::SettingsGeneral, u"settings.html#general"},
    {HelpContext::MaintenanceCommand, u"maintenance.html"},
    {HelpContext::SyncCopyCommand, u"synccopy.html"},
    {HelpContext::SystemSettingsCommand, u"settings.html"},
    {HelpContext::SyncCopyDialog, u"synccopy.html"},
    {HelpContext::PropertyList, u"property.html#list"},
    {HelpContext::PropertyTarget, u"property.html#target"},
    {HelpContext::PropertySync, u"property.html#sync"},
    {HelpContext::PropertyRevision, u"property.html#revision"},
    {HelpContext::SettingsApplication, u"settings.html"},
    // Before the first backup is set up, the first page of its properties is where a new
    // user starts: the walk-through helps more than the list of controls.
    {HelpContext::PropertyFirstTarget, u"firstbackup.html"},
    {HelpContext::FileBrowser, u"browse.html"},
    {HelpContext::SubFolderChooser, u"folders.html#subfolders"},
    {HelpContext::MainWindow, u"mainwindow.html"},
    {HelpContext::MaintenanceDialog, u"maintenance.html"},
    {HelpContext::SettingsStartEnd, u"settings.html#startup"},
    {HelpContext::PropertyMirror, u"property.html#mirror"},
    {HelpContext::PropertyLink, u"property.html#link"},
    {HelpContext::PropertyUsbDrive, u"property.html#usbdrive"},
    {HelpContext::FolderChooser, u"folders.html#folder"},
    {HelpContext::FileVersions, u"versions.html"},
};

constexpr QSize kViewerSize(760, 620);

// One viewer for the whole program, brought forward for every page asked for.
QPointer<QTextBrowser> gViewer;

// Gives the viewer back to the desktop when the dialog that held it goes, so that the page
// stays open instead of going with the dialog.
class ViewerRelease : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && gViewer && gViewer->parentWidget() == watched) {
            const bool shown = gViewer->isVisible();
            const QRect frame = gViewer->geometry();
            gViewer->setParent(nullptr, Qt::Window);
            gViewer->setGeometry(frame);
            if (shown) gViewer->show();
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

QTextBrowser* NewViewer()
{
    auto* viewer = new QTextBrowser;
    viewer->setObjectName(QStringLiteral("HelpViewer"));
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setWindowTitle(QStringLiteral("Velvane ヘルプ"));
    viewer->setOpenExternalLinks(true); // pages of the maker's site go to the browser
    return viewer;
}

// Where a window of `size` goes so that the dialog it explains stays in sight: beside the
// dialog, on the side with more room; the caller keeps it on the screen, so where neither
// side has room enough it covers only part of the dialog.
QPoint BesideDialog(const QRect& dialog, const QSize& size, const QRect& area)
{
    constexpr int kGap = 8;
    const int right = area.right() - dialog.right();
    const int left = dialog.left() - area.left();
    const int x = right >= left ? dialog.right() + 1 + kGap : dialog.left() - kGap - size.width();
    return QPoint(x, dialog.top());
}

// Keeps the viewer wholly on the screen of `over` (or its own), beside or over `over` when
// given: a window taller than a small screen would hide its lower part and its scroll bar.
void PlaceViewer(QWidget* viewer, const QWidget* over)
{
    QScreen* screen = over ? over->screen() : viewer->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // The frame is known once the window manager has framed the window; until then a usual
    // title bar and border are reserved.
    const QRect inner = viewer->geometry();
    const QRect outer = viewer->frameGeometry();
    const QMargins frame(qMax(inner.left() - outer.left(), 4), qMax(inner.top() - outer.top(), 32),
                         qMax(outer.right() - inner.right(), 4),
                         qMax(outer.bottom() - inner.bottom(), 4));
    const QSize room(area.width() - frame.left() - frame.right(),
                     area.height() - frame.top() - frame.bottom());
    const QSize size = kViewerSize.boundedTo(room).expandedTo(QSize(200, 150));
    viewer->resize(size);
    const QSize framed = size.grownBy(frame);
    QPoint corner = over ? BesideDialog(over->frameGeometry(), framed, area) : outer.topLeft();
    corner.setX(qBound(area.left(), corner.x(), area.right() + 1 - framed.width()));
    corner.setY(qBound(area.top(), corner.y(), area.bottom() + 1 - framed.height()));
    viewer->move(corner); // a window's position is that of its frame
}

// Makes the viewer a window of `owner` (or of nobody), which a modal `owner` does not block.
void AttachViewer(QWidget* owner)
{
    if (gViewer->parentWidget() == owner) return;
    gViewer->setParent(owner, Qt::Window);
    if (owner) owner->installEventFilter(new ViewerRelease(gViewer));
}

QUrl PageUrl(const QString& page)
{
    const qsizetype hash = page.indexOf(u'#');
    QUrl url = QUrl::fromLocalFile(HelpDir() + page.left(hash));
    if (hash >= 0) url.setFragment(page.mid(hash + 1));
    return url;
}

} // namespace

QString HelpDir()
{
    // Beside the program in a build folder, under share/ once installed; the build-folder
    // name is kept when neither exists so that the missing-page message names a path.
    const QString found = FindHelpDir(ProgramDir);
    return found.isEmpty() ? ProgramDir + QStringLiteral("help/") : found;
}

QString HelpPage(int context)
{
    for (const Topic& topic : kTopics)
        if (topic.context == context) return QString::fromUtf16(topic.page);
    return QStringLiteral("index.html");
}

QList<int> HelpContexts()
{
    QList<int> contexts;
    for (const Topic& topic : kTopics)
        contexts.append(topic.context);
    return contexts;
}

QTextBrowser* ShowHelpViewer(const QString& page)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!gViewer) gViewer = NewViewer();
    QWidget* owner = modal && modal != gViewer.data() ? modal : nullptr;
    const bool moved = gViewer->parentWidget() != owner;
    const bool place = moved || !gViewer->isVisible();
    AttachViewer(owner);
    gViewer->setSearchPaths({HelpDir()});
    gViewer->setSource(PageUrl(page));
    if (place) PlaceViewer(gViewer, owner);
    gViewer->show();
    gViewer->raise();
    gViewer->activateWindow();
    return gViewer;
}

void OpenHelpPage(const QString& page)
{
    const QString path = HelpDir() + page.left(page.indexOf(u'#'));
    if (!QFileInfo::exists(path)) {
        InfoBox(path + QStringLiteral("\rが見つかりません。"));
        return;
    }
    // A browser window would sit behind a modal dialog, out of reach until it closes; an open
    // viewer keeps showing the pages asked for.
    const bool inViewer = QApplication::activeModalWidget() || (gViewer && gViewer->isVisible());
    // Help always shows: where no browser takes the page, the built-in viewer does.
    if (inViewer || !OpenWithDefaultApplication(path)) ShowHelpViewer(page);
}

void ShowHelp(int context)
{
    OpenHelpPage(HelpPage(context));
}

void AddHelpKey(QWidget* window, int context)
{
    auto* help = new QAction(window);
    help->setObjectName(QStringLiteral("HelpKey"));
    help->setShortcut(Qt::Key_F1);
    help->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(help, &QAction::triggered, window, [context] { ShowHelp(context); });
    window->addAction(help);
}

void OpenHelpSearch()
{
    OpenHelpPage(QStringLiteral("keywords.html"));
}

} // namespace velv
