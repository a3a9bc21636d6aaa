#pragma once
// The main window's commands: every action under its name with caption, key and image,
// the menus, the tool bars, which commands a lock switches, and the one table that says
// what each command does.

#include <QHash>
#include <QString>
#include <functional>

class QAction;
class QMainWindow;
class QMenu;
class QObject;
class QToolBar;

namespace velv {

struct TDataRec;
class TVelvMainForm;

class TCommandLayout
{
public:
    // Creates every action, owned by `window`.
    explicit TCommandLayout(QMainWindow* window);

    QAction* action(const QString& objectName) const;
    // The one way a command is connected: `slot` runs when the action named `name` is
    // triggered, for as long as `context` lives.
    void On(const char16_t* name, const QObject* context, std::function<void()> slot) const;
    // Connects each command to its work (the command table in CommandLayout.cpp).
    void ConnectCommands(TVelvMainForm& window) const;

    // The menu bar, the list's menu and the tabs' menu.
    void CreateMenus(QMainWindow* window);
    // The tool bars; the copy buttons report hovering to `hoverFilter`. Answers the bar
    // of the copy buttons.
    QToolBar* CreateToolBars(QMainWindow* window, QObject* hoverFilter);
    QMenu* ListMenu() const { return mListMenu; }
    QMenu* TabMenu() const { return mTabMenu; }

    // The commands a job or a modal form locks, and the list's file actions.
    void EnableMainActions(bool on) const;
    void EnableListActions(bool on) const;

    // Captions, images and states of the copy buttons for `rec`.
    void UpdateCopyButtons(const TDataRec& rec, bool allMode, bool jobRunning) const;
    // What a copy button (by its object name) would do, for the caption while the mouse
    // is over it; empty when its copy kind is not set up.
    static QString HoverCaption(const TDataRec& rec, const QString& button);

private:
    void CreateActions(QMainWindow* window);

    QHash<QString, QAction*> mActions;
    QToolBar* mCopyBar = nullptr;
    QMenu* mListMenu = nullptr;
    QMenu* mTabMenu = nullptr;
};

} // namespace velv
