/*
 * Builds every window command from a definition table into QActions that are kept by object name.
 * The same actions are then laid out in the menu bar, in two popup menus and in three tool bars,
 * and each is tied to its work on the window through a second table. Where a menu needs a
 * different caption, it gets a proxy entry that mirrors the command's state and forwards its
 * trigger, so enabling or renaming a command reaches every place that shows it. The constructor
 * must run before CreateMenus, CreateToolBars and ConnectCommands, because they look actions up by
 * name. UpdateCopyButtons needs CreateToolBars first, since it styles the copy bar.
 */
#include "mainwindow/CommandLayout.h"

#include "engine/FileActions.h"
#include "gui/Help.h"
#include "gui/ImageList.h"
#include "mainwindow/FileListActions.h"
#include "mainwindow/MainForm.h"
#include "platform/ScreenScale.h"
#include "platform/Shell.h"
#include "platform/StandardFolders.h"
#include "settings/DataRec.h"
#include "settings/StartUp.h"

#include <QAction>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace velv {

namespace {

const QString kTitle = QStringLiteral("Velvane");

QString LogFolder()
{
    // SettingsDir is joined directly to the folder name, so it must end with a separator for the
    // path to come out whole.
    return SettingsDir + u"log/";
}

// One row of the command table. A null field leaves the action at Qt's default: no separate icon
// text, no key, no icon.
struct ActionDef
{
    const char16_t* name;
    const char16_t* text;
    const char16_t* iconText; // tool button caption, when it differs
    const char16_t* shortcut;
    const char16_t* image;
};

// Every command of the window, under its name, with caption, shortcut and image.
constexpr ActionDef kActionDefs[] = {
    {u"FileOpenAction", u"ｱｲﾃﾑを開く(&N)", nullptr, u"Return", u"openfile"},
    {u"FolderOpenAction", u"ﾌｫﾙﾀﾞを開く(&O)...", u"ﾌｫﾙﾀﾞ...", u"Ctrl+O", u"open"},
    {u"FolderOpenAction2", u"対象ﾌｫﾙﾀﾞを開く(&F)...", nullptr, nullptr, u"open"},
    {u"OpenExplolerAction", u"参照(&E)...", u" 参照...", u"Ctrl+E", u"explorer"},
    {u"OpenExplolerAction2", u"対象ﾌｫﾙﾀﾞを参照(&E)...", nullptr, nullptr, u"explorer"},
    {u"FindErrAction", u"Err検索(&R)", nullptr, u"Ctrl+R", nullptr},
    {u"EditAllCopyAction", u"すべてｺﾋﾟｰ(&A)", nullptr, u"Ctrl+A", nullptr},
    {u"OpenLogAction", u"最新のﾛｸﾞを開く(&L)", nullptr, nullptr, nullptr},
    {u"OpenLogAction2", u"ﾛｸﾞのﾌｫﾙﾀﾞを開く(&D)", nullptr, nullptr, u"explorer"},
    {u"AppCloseAction", u"終了(&X)", nullptr, nullptr, nullptr},
    {u"ALLBackUpAction", u"すべてを対象(&A)", u"すべて", nullptr, u"backupall"},
    {u"BackUpAction", u"BackUP(&B)", u"BackUP", nullptr, u"backup"},
    {u"RevisionCopyAction", u"リビジョンコピー(&R)", u"ﾘﾋﾞｼﾞｮﾝｺﾋﾟｰ", nullptr, u"revisioncopy"},
    {u"MirrorCopyAction", u"増分コピー、ミラーリング(&M)", u"増分ｺﾋﾟｰ", nullptr, u"addcopy"},
    {u"PreviewAction", u"ﾌﾟﾚﾋﾞｭｰ(&V)...", nullptr, nullptr, nullptr},
    {u"OptionCopy1Action", u"同期ｺﾋﾟｰ(&1)...", u"同期ｺﾋﾟｰ1...", nullptr, u"syccopy1"},
    {u"OptionCopy2Action", u"同期ｺﾋﾟｰ(&2)...", u"同期ｺﾋﾟｰ2...", nullptr, u"syccopy2"},
    {u"AutoCopyExecAction", u"起動時のｺﾋﾟｰを再実行(&O)", nullptr, nullptr, nullptr},
    {u"CreateNewBackUpAction", u"新しいﾊﾞｯｸｱｯﾌﾟを追加(&N)", nullptr, nullptr, u"additem"},
    {u"DeleteBackUpItemAction", u"ﾊﾞｯｸｱｯﾌﾟを削除(&D)", nullptr, nullptr, u"deleteitem"},
    {u"CopyBackUpItemAction", u"ﾊﾞｯｸｱｯﾌﾟを複製(&C)", nullptr, nullptr, u"copyfolder"},
    {u"StopAction", u"中止(&X)", u"中止", nullptr, u"stop"},
    {u"FileCopyAction", u"ｺﾋﾟｰ(&C)", nullptr, u"Ctrl+C", u"copy"},
    {u"PasteAction", u"貼り付け(&P)", nullptr, u"Ctrl+V", u"paste"},
    {u"CopyAction", u"名前を付けてｺﾋﾟｰ(&F)...", nullptr, u"Ctrl+F", nullptr},
    {u"RenameAction", u"ﾘﾈｰﾑ(&R)", nullptr, u"F2", u"rename"},
    {u"DellistAction", u"ﾘｽﾄから削除(&D)", nullptr, u"Ctrl+X", u"cut"},
    {u"DelFileAction", u"削除(&X)", nullptr, u"Del", u"trash"},
    {u"MenteAction", u"メンテナンス(&M)...", nullptr, nullptr, u"mante"},
    {u"BackUpPropertyAction", u"BackUpのﾌﾟﾛﾊﾟﾃｨ(&P)...", u"ﾌﾟﾛﾊﾟﾃｨ...", nullptr, u"property"},
    {u"SystemPropertyAction", u"システムの設定(&S)", nullptr, nullptr, u"system"},
    {u"OpenHelpAction", u"ヘルプ(&C)", u" ﾍﾙﾌﾟ", u"F1", u"help"},
    {u"HelpSearchAction", u"トピックの検索(&S)", nullptr, nullptr, nullptr},
    {u"HelpBlockAcAction", u"ﾍﾙﾌﾟが見えない場合", nullptr, nullptr, nullptr},
    {u"VersionAction", u"ﾊﾞｰｼﾞｮﾝ情報...", nullptr, nullptr, nullptr},
    {u"JpopOpen", u"Velvaneを開く(&O)", nullptr, nullptr, nullptr},
    {u"JpopClose", u"Velvaneを隠す(&Q)", nullptr, nullptr, nullptr},
    {u"JpopAllEnd", u"すべて終了(&X)", nullptr, nullptr, nullptr},
};

// Menu entries whose caption differs from their command's.
struct MenuCaption
{
    const char16_t* action;
    const char16_t* caption;
};

// CreateMenus searches this table each time it places a command. A command that is not listed goes
// into the menu as the action itself, under the command's own text.
constexpr MenuCaption kMenuCaptions[] = {
    {u"FileOpenAction", u"アイテムを開く(&N)"},
    {u"FolderOpenAction", u"フォルダを開く(&O)..."},
    {u"OpenLogAction", u"最新のログを開く(&L)"},
    {u"OpenLogAction2", u"ログのフォルダを開く(&D)"},
    {u"AutoCopyExecAction", u"起動時のコピーを再実行(&O)"},
    {u"CreateNewBackUpAction", u"新しいバックアップを追加(&N)"},
    {u"DeleteBackUpItemAction", u"バックアップを削除(&D)"},
    {u"CopyBackUpItemAction", u"バックアップを複製(&C)"},
    {u"FileCopyAction", u"コピー(&C)"},
    {u"CopyAction", u"名前を付けてコピー(&F)..."},
    {u"RenameAction", u"リネーム(&R)"},
    {u"DellistAction", u"リストから削除(&D)"},
    {u"BackUpPropertyAction", u"BackUpのプロパティ(&P)..."},
    {u"HelpBlockAcAction", u"ヘルプが見えない場合"},
    {u"VersionAction", u"バージョン情報..."},
    {u"FolderOpenAction2", u"対象フォルダを開く(&F)..."},
    {u"OpenExplolerAction2", u"対象フォルダを参照(&E)..."},
};

// A menu entry that stands for `target` under a caption of its own (or, with an empty
// caption, the target's changing one): it follows the target's state and triggers it.
// It shows the target's key after a tab but holds none: added to the list for its menu, a
// key of its own would reach the list twice, and Qt answers such a key with nothing.
QAction* MenuEntry(QAction* target, const QString& caption, QObject* parent)
{
    // Parented to the menu, so the entry lives as long as that menu does.
    auto* entry = new QAction(parent);
    entry->setCheckable(target->isCheckable());
    // Runs once now and again on each changed signal of the target. The key is added after a tab
    // as text only, so Qt draws it in the menu's key column without binding it.
    const auto follow = [entry, target, caption] {
        const QString key = target->shortcut().toString(QKeySequence::NativeText);
        entry->setText((caption.isEmpty() ? target->text() : caption) +
                       (key.isEmpty() ? QString() : u'\t' + key));
        entry->setIcon(target->icon());
        entry->setEnabled(target->isEnabled());
        entry->setVisible(target->isVisible());
        entry->setChecked(target->isChecked());
    };
    follow();
    // The entry is the context of this connection, so the link ends when the entry is deleted.
    QObject::connect(target, &QAction::changed, entry, follow);
    // Going through trigger runs every slot tied to the target by On. For a checkable target,
    // trigger also toggles its check, and follow then copies that state back to the entry.
    QObject::connect(entry, &QAction::triggered, target, [target] { target->trigger(); });
    return entry;
}

} // namespace

// Chooses by button name. TBItem12 is the revision copy and MirrorCopyB is the mirror or added
// copy. Any other name falls into the sync branch, where OptionCopyB1 means the first sync copy
// and every other name means the second.
QString TCommandLayout::HoverCaption(const TDataRec& rec, const QString& button)
{
    const auto withSub = [](bool sub) {
        return sub ? QStringLiteral(" with SubFolder") : QString();
    };
    if (button == u"TBItem12") {
        // Empty when the record has no revision copy.
        if (!rec.RevisionCopyF) return {};
        return kTitle + u" ＞ RevisionCopy:[ " + rec.RevisionPath + u" ]" +
               withSub(rec.SubFoldercopyF);
    }
    if (button == u"MirrorCopyB") {
        if (!rec.MirroringF) return {};
        // With MirrorDelF set and TagetDir D:/a, MirrorPath E:/b, the text reads "Velvane ＞
        // Mirror:[ D:/a <-> E:/b ]". Without MirrorDelF it reads "AddCopy" with " -> ".
        const QString kind =
            rec.MirrorDelF ? QStringLiteral(" ＞ Mirror:[ ") : QStringLiteral(" ＞ AddCopy:[ ");
        const QString arrow = rec.MirrorDelF ? QStringLiteral(" <-> ") : QStringLiteral(" -> ");
        return kTitle + kind + rec.TagetDir + arrow + rec.MirrorPath + u" ]" +
               withSub(rec.SubFoldercopyF);
    }
    const bool first = button == u"OptionCopyB1";
    const QString& name = first ? rec.SycCopy1Name : rec.SycCopy2Name;
    // A sync copy counts as set up only when both of its paths are filled.
    const bool folders = first ? !rec.SubcopyPath1_1.isEmpty() && !rec.SubcopyPath1_2.isEmpty()
                               : !rec.SubcopyPath2_1.isEmpty() && !rec.SubcopyPath2_2.isEmpty();
    // The bracketed name shows when both paths are set, or when a name exists even without paths.
    // Otherwise the not-set mark shows. Unlike the other two branches, this one never answers
    // empty.
    return kTitle + (first ? u" ＞ Copy1:" : u" ＞ Copy2:") +
           (folders || !name.isEmpty() ? u"[ " + name + u" ]" : QStringLiteral("<未設定>")) +
           withSub(first ? rec.SubFoldercopyop1 : rec.SubFoldercopyop2);
}

// Every action exists once construction returns, so action() answers each name in kActionDefs from
// then on.
TCommandLayout::TCommandLayout(QMainWindow* window)
{
    CreateActions(window);
}

QAction* TCommandLayout::action(const QString& objectName) const
{
    // An unknown name gives nullptr. The callers in this file use the result unchecked, so each
    // name they pass must be in kActionDefs.
    return mActions.value(objectName);
}

void TCommandLayout::On(const char16_t* name, const QObject* context,
                        std::function<void()> slot) const
{
    // Because context is the receiver, the connection is dropped when context is destroyed.
    // Calling On twice for one name connects the slot twice.
    QObject::connect(action(QString::fromUtf16(name)), &QAction::triggered, context,
                     std::move(slot));
}

void TCommandLayout::CreateActions(QMainWindow* window)
{
    // The window owns each action; mActions only indexes them. If a name appeared twice in the
    // table, the hash would keep the later action and the earlier one could no longer be found by
    // name.
    for (const ActionDef& def : kActionDefs) {
        auto* a = new QAction(QString::fromUtf16(def.text), window);
        const QString name = QString::fromUtf16(def.name);
        a->setObjectName(name);
        if (def.iconText) a->setIconText(QString::fromUtf16(def.iconText));
        // Keys are parsed from portable text such as "Ctrl+O".
        if (def.shortcut) a->setShortcut(QKeySequence(QString::fromUtf16(def.shortcut)));
        if (def.image) a->setIcon(VelvIcon(QString::fromUtf16(def.image)));
        mActions.insert(name, a);
    }
    // Keys of the list's file actions belong to the list, so a text box elsewhere keeps
    // its own Enter, copy, paste and delete.
    for (const char16_t* name :
         {u"FileOpenAction", u"FileCopyAction", u"PasteAction", u"CopyAction", u"RenameAction",
          u"DellistAction", u"DelFileAction"})
        action(QString::fromUtf16(name))->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // This is the only action made checkable, so its menu and tool bar entries show a checked
    // state.
    action(QStringLiteral("ALLBackUpAction"))->setCheckable(true);
    action(QStringLiteral("StopAction"))->setEnabled(false); // only while a job runs
    action(QStringLiteral("StopAction"))
        ->setToolTip(QStringLiteral("作業を中止します。効きにくい場合はESCｷｰで中止できます。"));
}

void TCommandLayout::ConnectCommands(TVelvMainForm& window) const
{
    struct Command
    {
        // A plain function pointer is enough because none of the lambdas below captures anything;
        // the window comes in as the argument.
        const char16_t* name;
        void (*run)(TVelvMainForm&);
    };
    // One line per command.
    static const Command kCommands[] = {
        {u"FileOpenAction", [](TVelvMainForm& w) { w.FileActions()->FileOpenAction(); }},
        {u"FolderOpenAction", [](TVelvMainForm& w) { w.FolderOpenCommand(false); }},
        {u"FolderOpenAction2", [](TVelvMainForm& w) { w.FolderOpenCommand(true); }},
        {u"OpenExplolerAction", [](TVelvMainForm& w) { w.OpenExplolerCommand(); }},
        {u"OpenExplolerAction2", [](TVelvMainForm& w) { w.FileActions()->OpenExplolerAction2(); }},
        {u"FindErrAction", [](TVelvMainForm& w) { w.FindErr(); }},
        {u"EditAllCopyAction", [](TVelvMainForm& w) { w.EditAllCopyCommand(); }},
        {u"OpenLogAction",
         [](TVelvMainForm&) {
             // Only VelvLog1.txt is opened as the newest log. When that file is absent, the
             // command does nothing.
             const QString newest = LogFolder() + u"VelvLog1.txt";
             if (QFileInfo::exists(newest)) ShellOpen(QString(), newest);
         }},
        {u"OpenLogAction2", [](TVelvMainForm&) { TVelvMainForm::OpenFolder(LogFolder()); }},
        {u"AppCloseAction", [](TVelvMainForm& w) { w.AppCloseCommand(); }},
        {u"BackUpAction",
         [](TVelvMainForm& w) { w.StartCopy(TbackUpState::stAllBackUP, TbackUpState::stBackUP); }},
        {u"RevisionCopyAction",
         [](TVelvMainForm& w) {
             // Each copy command passes its all-backups state first and its single-backup state
             // second.
             w.StartCopy(TbackUpState::stAllManualRevCopy, TbackUpState::stManualRevCopy);
         }},
        {u"MirrorCopyAction",
         [](TVelvMainForm& w) {
             w.StartCopy(TbackUpState::stAllManualMirrCopy, TbackUpState::stManualMirrCopy);
         }},
        {u"PreviewAction", [](TVelvMainForm& w) { w.PreviewAction(); }},
        {u"OptionCopy1Action", [](TVelvMainForm& w) { w.OptionCopy1Command(); }},
        {u"OptionCopy2Action", [](TVelvMainForm& w) { w.OptionCopyAction(2); }},
        {u"AutoCopyExecAction",
         [](TVelvMainForm& w) { w.StartJob(TbackUpState::stOpen, true, false); }},
        {u"CreateNewBackUpAction", [](TVelvMainForm& w) { w.CreateNewBackUpAction(); }},
        {u"DeleteBackUpItemAction", [](TVelvMainForm& w) { w.DeleteBackUpItemAction(); }},
        {u"CopyBackUpItemAction", [](TVelvMainForm& w) { w.CopyBackUpItemAction(); }},
        {u"StopAction", [](TVelvMainForm& w) { w.StopJob(); }},
        {u"FileCopyAction", [](TVelvMainForm& w) { w.FileActions()->FileCopyAction(); }},
        {u"PasteAction", [](TVelvMainForm& w) { w.FileActions()->PasteAction(); }},
        {u"CopyAction", [](TVelvMainForm& w) { w.FileActions()->CopyAction(); }},
        {u"RenameAction", [](TVelvMainForm& w) { w.FileActions()->RenameAction(); }},
        {u"DellistAction", [](TVelvMainForm& w) { w.FileActions()->DellistAction(); }},
        {u"DelFileAction", [](TVelvMainForm& w) { w.FileActions()->DelFileAction(); }},
        {u"MenteAction", [](TVelvMainForm& w) { w.MenteAction(); }},
        {u"BackUpPropertyAction", [](TVelvMainForm& w) { w.BackUpPropertyAction(); }},
        {u"SystemPropertyAction", [](TVelvMainForm& w) { w.SystemPropertyAction(); }},
        {u"OpenHelpAction", [](TVelvMainForm&) { ShowHelp(HelpContext::MainWindow); }},
        {u"HelpSearchAction", [](TVelvMainForm&) { OpenHelpSearch(); }},
        {u"HelpBlockAcAction", [](TVelvMainForm& w) { w.HelpBlockAcAction(); }},
        {u"VersionAction", [](TVelvMainForm& w) { w.VersionAction(); }},
        {u"JpopOpen", [](TVelvMainForm& w) { w.ShowMainWindow(); }},
        {u"JpopClose", [](TVelvMainForm& w) { w.close(); }},
        {u"JpopAllEnd",
         [](TVelvMainForm& w) {
             // The flag is set before close, so the close handling can see that a full quit was
             // asked for; JpopClose closes without it.
             QuitRequestedF = true;
             w.close();
         }},
    };
    // The window is captured by reference and is also the connection's context, so no slot
    // outlives it. The function pointer is captured by value.
    for (const Command& c : kCommands)
        On(c.name, &window, [&window, run = c.run] { run(window); });
}

void TCommandLayout::CreateMenus(QMainWindow* window)
{
    // A nullptr adds a separator. A name found in kMenuCaptions gets a MenuEntry proxy with that
    // caption, owned by the menu. Any other name is added as the shared action itself.
    const auto fill = [this](QMenu* menu, std::initializer_list<const char16_t*> names) {
        for (const char16_t* name : names) {
            if (name == nullptr) {
                menu->addSeparator();
                continue;
            }
            QAction* command = action(QString::fromUtf16(name));
            const auto own = std::find_if(
                std::begin(kMenuCaptions), std::end(kMenuCaptions),
                [name](const MenuCaption& m) { return std::u16string_view(m.action) == name; });
            if (own != std::end(kMenuCaptions))
                menu->addAction(MenuEntry(command, QString::fromUtf16(own->caption), menu));
            else
                menu->addAction(command);
        }
    };
    auto* file = window->menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    file->setObjectName(QStringLiteral("FileMenu"));
    fill(file,
         {u"FileOpenAction", u"FolderOpenAction", u"OpenExplolerAction", nullptr, u"FindErrAction",
          nullptr, u"OpenLogAction", u"OpenLogAction2", nullptr, u"AppCloseAction"});
    auto* backup = window->menuBar()->addMenu(QStringLiteral("バックアップ(&B)"));
    backup->setObjectName(QStringLiteral("BackUpMenu"));
    fill(backup, {u"ALLBackUpAction", u"BackUpAction", u"RevisionCopyAction", u"MirrorCopyAction",
                  nullptr, u"PreviewAction", nullptr});
    // The sync copy entries carry the captions the copy buttons' state gives them.
    for (const char16_t* n : {u"1", u"2"}) {
        // Built here instead of through fill because these entries need an empty caption and their
        // own object names, OpCopyMenu1 and OpCopyMenu2.
        QAction* entry =
            MenuEntry(action(u"OptionCopy" + QString::fromUtf16(n) + u"Action"), QString(), backup);
        entry->setObjectName(u"OpCopyMenu" + QString::fromUtf16(n));
        backup->addAction(entry);
    }
    fill(backup, {nullptr, u"AutoCopyExecAction", nullptr, u"CreateNewBackUpAction",
                  u"DeleteBackUpItemAction", u"CopyBackUpItemAction", nullptr, u"StopAction"});
    auto* edit = window->menuBar()->addMenu(QStringLiteral("編集(&E)"));
    edit->setObjectName(QStringLiteral("EditMenu"));
    fill(edit, {u"FileCopyAction", u"PasteAction", nullptr, u"CopyAction", u"RenameAction", nullptr,
                u"DellistAction", u"DelFileAction"});
    auto* settings = window->menuBar()->addMenu(QStringLiteral("設定(&S)"));
    settings->setObjectName(QStringLiteral("SettingsMenu"));
    fill(settings, {u"MenteAction", nullptr, u"BackUpPropertyAction", u"SystemPropertyAction"});
    auto* help = window->menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    fill(help,
         {u"OpenHelpAction", u"HelpSearchAction", u"HelpBlockAcAction", nullptr, u"VersionAction"});

    // The popup menus are only built here; ListMenu and TabMenu hand them out for showing.
    mListMenu = new QMenu(window);
    mListMenu->setObjectName(QStringLiteral("PopupMenu1"));
    fill(mListMenu, {u"FileOpenAction", u"FolderOpenAction", u"OpenExplolerAction", nullptr,
                     u"FileCopyAction", u"PasteAction", u"CopyAction", u"RenameAction", nullptr,
                     u"DellistAction", u"DelFileAction"});
    mTabMenu = new QMenu(window);
    mTabMenu->setObjectName(QStringLiteral("TabPopupMenu"));
    fill(mTabMenu,
         {u"FolderOpenAction2", u"OpenExplolerAction2", nullptr, u"CreateNewBackUpAction",
          u"DeleteBackUpItemAction", u"CopyBackUpItemAction", nullptr, u"BackUpPropertyAction"});
}

QToolBar* TCommandLayout::CreateToolBars(QMainWindow* window, QObject* hoverFilter)
{
    // Each bar shows text beside an icon of 20 units scaled by ScaleX. A nullptr adds a separator.
    const auto bar = [this, window](const QString& title, const QString& name,
                                    std::initializer_list<const char16_t*> names) {
        auto* tb = window->addToolBar(title);
        tb->setObjectName(name);
        tb->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        tb->setIconSize(QSize(ScaleX(20), ScaleX(20)));
        for (const char16_t* n : names) {
            if (n == nullptr)
                tb->addSeparator();
            else
                tb->addAction(action(QString::fromUtf16(n)));
        }
        return tb;
    };
    // Two rows, so a window of the stored default width shows every button: files and
    // settings above, the copy buttons below.
    bar(QStringLiteral("ﾌｧｲﾙとﾌｫﾙﾀﾞ"), QStringLiteral("FileToolBar"),
        {u"FolderOpenAction", u"OpenExplolerAction"});
    bar(QStringLiteral("設定"), QStringLiteral("SettingToolBar"),
        {u"StopAction", u"BackUpPropertyAction", nullptr, u"OpenHelpAction"});
    // The break puts the copy bar on its own row below the file and settings bars.
    window->addToolBarBreak();
    mCopyBar = bar(QStringLiteral("ﾊﾞｯｸｱｯﾌﾟ"), QStringLiteral("BackUPButtonBar"),
                   {u"ALLBackUpAction", u"BackUpAction", nullptr, u"RevisionCopyAction",
                    u"MirrorCopyAction", u"OptionCopy1Action", u"OptionCopy2Action"});
    // The copy buttons carry their own names: their captions follow the current backup.
    const std::pair<const char16_t*, const char16_t*> buttons[] = {
        {u"BackUpAction", u"BackUPB"},           {u"RevisionCopyAction", u"TBItem12"},
        {u"MirrorCopyAction", u"MirrorCopyB"},   {u"OptionCopy1Action", u"OptionCopyB1"},
        {u"OptionCopy2Action", u"OptionCopyB2"},
    };
    for (const auto& [a, b] : buttons) {
        // widgetForAction finds a button only for an action already added to mCopyBar above, so
        // each pair here must name an action from that bar's list.
        QWidget* button = mCopyBar->widgetForAction(action(QString::fromUtf16(a)));
        button->setObjectName(QString::fromUtf16(b));
        // Every copy button except BackUP reports hovering to the filter, matching the names
        // HoverCaption handles. Comparing through u16string_view compares the text.
        if (a != std::u16string_view(u"BackUpAction")) button->installEventFilter(hoverFilter);
    }
    // "BackUP" is the default button.
    QFont bold = mCopyBar->widgetForAction(action(QStringLiteral("BackUpAction")))->font();
    bold.setBold(true);
    mCopyBar->widgetForAction(action(QStringLiteral("BackUpAction")))->setFont(bold);
    return mCopyBar;
}

void TCommandLayout::EnableListActions(bool on) const
{
    // PasteAction is not in this list, so a change in the selection leaves its state alone.
    for (const char16_t* name : {u"FileOpenAction", u"DellistAction", u"RenameAction",
                                 u"DelFileAction", u"CopyAction", u"FileCopyAction"})
        action(QString::fromUtf16(name))->setEnabled(on);
}

void TCommandLayout::EnableMainActions(bool on) const
{
    // StopAction and the revision and mirror copies are not switched here. UpdateCopyButtons sets
    // the revision and mirror copies from the job state.
    for (const char16_t* name :
         {u"BackUpAction", u"OptionCopy1Action", u"OptionCopy2Action", u"AutoCopyExecAction",
          u"MenteAction", u"FolderOpenAction", u"FolderOpenAction2", u"ALLBackUpAction",
          u"BackUpPropertyAction", u"AppCloseAction", u"SystemPropertyAction",
          u"CreateNewBackUpAction", u"CopyBackUpItemAction", u"DeleteBackUpItemAction"})
        action(QString::fromUtf16(name))->setEnabled(on);
}

void TCommandLayout::UpdateCopyButtons(const TDataRec& rec, bool AllModeF, bool JobRunningF) const
{
    // All mode tints the copy bar; the empty style sheet of single mode removes the tint.
    mCopyBar->setStyleSheet(AllModeF ? QStringLiteral("QToolBar { background: #A6CAF0; }")
                                     : QString());
    QAction* sync1 = action(QStringLiteral("OptionCopy1Action"));
    QAction* sync2 = action(QStringLiteral("OptionCopy2Action"));
    QAction* mirror = action(QStringLiteral("MirrorCopyAction"));
    sync1->setIcon(VelvIcon(AllModeF ? QStringLiteral("syccopyall") : QStringLiteral("syccopy1")));
    // The second sync copy is off in all mode and while a job runs. The revision and mirror copies
    // are on only when no job runs and either all mode is on or the record has that copy kind. The
    // first sync copy's enabled state is not touched here.
    sync2->setEnabled(!AllModeF && !JobRunningF);
    mirror->setEnabled(!JobRunningF && (AllModeF || rec.MirroringF));
    action(QStringLiteral("RevisionCopyAction"))
        ->setEnabled(!JobRunningF && (AllModeF || rec.RevisionCopyF));
    // All mode gives both sync copies the same caption and the mirror copy its all-mode caption
    // and icon, then returns before any per-record caption is set.
    if (AllModeF) {
        for (QAction* a : {sync1, sync2}) {
            a->setText(QStringLiteral("同期ｺﾋﾟｰ"));
            a->setIconText(QStringLiteral("同期ｺﾋﾟｰ"));
        }
        mirror->setIconText(QStringLiteral("増分/ﾐﾗｰ"));
        mirror->setIcon(VelvIcon(QStringLiteral("mirrorcopy")));
        return;
    }
    // This is the same set-up test HoverCaption uses. For example, SubcopyPath1_1 filled with
    // SubcopyPath1_2 empty shows the not-set mark on the first sync copy.
    const bool set1 = !rec.SubcopyPath1_1.isEmpty() && !rec.SubcopyPath1_2.isEmpty();
    const bool set2 = !rec.SubcopyPath2_1.isEmpty() && !rec.SubcopyPath2_2.isEmpty();
    sync1->setText(set1 ? QStringLiteral("同期ｺﾋﾟｰ(&1)...") : QStringLiteral("<未設定>"));
    sync1->setIconText(set1 ? QStringLiteral("同期ｺﾋﾟｰ1...") : QStringLiteral("<未設定>"));
    sync2->setText(set2 ? QStringLiteral("同期ｺﾋﾟｰ(&2)...") : QStringLiteral("<未設定>"));
    sync2->setIconText(set2 ? QStringLiteral("同期ｺﾋﾟｰ2...") : QStringLiteral("<未設定>"));
    // MirrorDelF picks the mirroring caption and icon; without it, the added-copy ones are used.
    mirror->setIconText(rec.MirrorDelF ? QStringLiteral("ﾐﾗｰﾘﾝｸﾞ") : QStringLiteral("増分ｺﾋﾟｰ"));
    mirror->setIcon(
        VelvIcon(rec.MirrorDelF ? QStringLiteral("mirrorcopy") : QStringLiteral("addcopy")));
}

} // namespace velv
