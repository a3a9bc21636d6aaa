#include "mainwindow/MainForm.h"

#include "dialogs/PropatyForm.h"
#include "engine/FileOps.h"
#include "mainwindow/GlobalHotKey.h"
#include "mainwindow/ImageList.h"
#include "mainwindow/JobControl.h"
#include "mainwindow/VersionForm.h"
#include "platform/MessageBox.h"
#include "platform/StandardFolders.h"
#include "settings/StartUp.h"
#include "textview/DEVeza.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDrag>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <string_view>

namespace velv {

namespace {

const QString kTitle = QStringLiteral("Velvane");
const QString kFirstTabCaption = QStringLiteral("BackUpList1");
const QString kNewBackUpBase = QStringLiteral("BackUpList");
const QString kTabMime = QStringLiteral("application/x-velvane-tab");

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

// The caption that says what a copy button would do, or nothing when its copy kind is not
// set up.
QString HoverCaption(const TDataRec& rec, const QString& button)
{
    const auto withSub = [](bool sub) {
        return sub ? QStringLiteral(" with SubFolder") : QString();
    };
    if (button == u"TBItem12") {
        if (!rec.RevisionCopyF) return {};
        return kTitle + u" ＞ RevisionCopy:[ " + rec.RevisionPath + u" ]" +
               withSub(rec.SubFoldercopyF);
    }
    if (button == u"MirrorCopyB") {
        if (!rec.MirroringF) return {};
        const QString kind =
            rec.MirrorDelF ? QStringLiteral(" ＞ Mirror:[ ") : QStringLiteral(" ＞ AddCopy:[ ");
        const QString arrow = rec.MirrorDelF ? QStringLiteral(" <-> ") : QStringLiteral(" -> ");
        return kTitle + kind + rec.TagetDir + arrow + rec.MirrorPath + u" ]" +
               withSub(rec.SubFoldercopyF);
    }
    const bool first = button == u"OptionCopyB1";
    const QString& name = first ? rec.SycCopy1Name : rec.SycCopy2Name;
    const bool folders = first ? !rec.SubcopyPath1_1.isEmpty() && !rec.SubcopyPath1_2.isEmpty()
                               : !rec.SubcopyPath2_1.isEmpty() && !rec.SubcopyPath2_2.isEmpty();
    return kTitle + (first ? u" ＞ Copy1:" : u" ＞ Copy2:") +
           (folders || !name.isEmpty() ? u"[ " + name + u" ]" : QStringLiteral("<未設定>")) +
           withSub(first ? rec.SubFoldercopyop1 : rec.SubFoldercopyop2);
}

// Menu entries whose caption differs from their command's.
struct MenuCaption
{
    const char16_t* action;
    const char16_t* caption;
};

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
// Its shortcut is only shown; the command itself answers the key.
QAction* MenuEntry(QAction* target, const QString& caption, QObject* parent)
{
    auto* entry = new QAction(parent);
    entry->setCheckable(target->isCheckable());
    entry->setShortcut(target->shortcut());
    entry->setShortcutContext(Qt::WidgetShortcut);
    const auto follow = [entry, target, caption] {
        entry->setText(caption.isEmpty() ? target->text() : caption);
        entry->setIcon(target->icon());
        entry->setEnabled(target->isEnabled());
        entry->setVisible(target->isVisible());
        entry->setChecked(target->isChecked());
    };
    follow();
    QObject::connect(target, &QAction::changed, entry, follow);
    QObject::connect(entry, &QAction::triggered, target, [target] { target->trigger(); });
    return entry;
}

// Pages of the help folder by context number; an unknown context opens the contents.
QString HelpPage(int context)
{
    switch (context) {
    case 3:
        return QStringLiteral("property.html");
    case 4:
        return QStringLiteral("browse.html");
    case 5:
    case 42:
        return QStringLiteral("maintenance.html");
    case 7:
        return QStringLiteral("synccopy.html");
    case 8:
        return QStringLiteral("settings.html");
    case 37:
        return QStringLiteral("mainwindow.html");
    default:
        return QStringLiteral("index.html");
    }
}

QString HelpDir()
{
    return ProgramDir + QStringLiteral("help/");
}

// Empty: the real dialog is shown.
TVelvMainForm::PropertyDialogRunner& Runner()
{
    static TVelvMainForm::PropertyDialogRunner runner;
    return runner;
}

QIcon BlankIcon()
{
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

QTreeWidgetItem* MakeRow(const TFileEntry& e, const Tfilttext& filttext, bool folderF, bool iconF)
{
    auto item = std::make_unique<QTreeWidgetItem>();
    const QString fileName = EntryFileName(e.Name);
    item->setText(0, fileName);
    if (folderF) item->setText(1, EntryFolder(e.Name));
    item->setText(2, FormatEntryTime(e.Time));
    item->setText(3, FormatEntrySize(e.Size));
    item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    if (iconF) {
        // A row without a category keeps a blank mark, so its name lines up.
        const int icon = CategoryIcon(filttext, fileName);
        const QString image = icon ? QStringLiteral("bit%1").arg(icon) : QString();
        item->setIcon(0, icon ? VelvIcon(image) : BlankIcon());
        item->setData(0, Qt::UserRole, image);
    }
    return item.release();
}

int Scaled(int pixels)
{
    return static_cast<int>(std::lround(pixels * DpiScaleX));
}

} // namespace

TVelvMainForm::PropertyDialogRunner
TVelvMainForm::SetPropertyDialogRunner(PropertyDialogRunner runner)
{
    return std::exchange(Runner(), std::move(runner));
}

TVelvMainForm::TVelvMainForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("VelvMainForm"));
    setWindowTitle(kTitle);
    setWindowIcon(VelvIcon(QStringLiteral("velvane")));
    setGeometry(SystemSettings.WindowLeft, SystemSettings.WindowTop, SystemSettings.WindowWidth,
                SystemSettings.WindowHeight);

    TabSeetDragTimer = new QTimer(this);
    TabSeetDragTimer->setObjectName(QStringLiteral("TabSeetDragTimer"));
    TabSeetDragTimer->setInterval(200);
    connect(TabSeetDragTimer, &QTimer::timeout, this, &TVelvMainForm::TabSeetDragTimerTimer);
    IconPreviewTimer = new QTimer(this);
    IconPreviewTimer->setObjectName(QStringLiteral("IconPreviewTimer"));
    IconPreviewTimer->setInterval(600);
    IconPreviewTimer->setSingleShot(true);
    connect(IconPreviewTimer, &QTimer::timeout, this, [this] { Preview(CurrentRecIndex); });

    CreateActions();
    CreateMenus();
    CreateToolBars();
    CreateCentralWidgets();
    CreateTray();
    SetUpJobs();
    // A scheduled task ends the program with the close that follows its copy.
    if (TaskModeF) QuitRequestedF = true;

    if (CurrentRecIndex < 0 && DataRecList.count() > 0) CurrentRecIndex = 0;
    BuildTabs();
    Splitter1->setSizes({std::max(height() - SystemSettings.SplitterPos, Scaled(175)),
                         std::max(SystemSettings.SplitterPos, 0)});
    action(QStringLiteral("ALLBackUpAction"))->setChecked(AllModeF);
    EnableMainActions(false);
    HotKeySet();
    // Both take effect from the next start: the item shows as the flag was read.
    action(QStringLiteral("HelpBlockAcAction"))->setVisible(SystemSettings.HelpBlockMenuF);
    if (SystemSettings.StartCount > 100) SystemSettings.HelpBlockMenuF = false;
    TrayEnable(SystemSettings.StartVisible ? Ttrayopenmode::Normal : Ttrayopenmode::jyotyu);
}

TVelvMainForm::~TVelvMainForm() = default;

QAction* TVelvMainForm::action(const QString& objectName) const
{
    return mActions.value(objectName);
}

// --- Construction ----------------------------------------------------------------------

void TVelvMainForm::CreateActions()
{
    for (const ActionDef& def : kActionDefs) {
        auto* a = new QAction(QString::fromUtf16(def.text), this);
        const QString name = QString::fromUtf16(def.name);
        a->setObjectName(name);
        if (def.iconText) a->setIconText(QString::fromUtf16(def.iconText));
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
    action(QStringLiteral("ALLBackUpAction"))->setCheckable(true);
    action(QStringLiteral("StopAction"))->setEnabled(false); // only while a job runs
    action(QStringLiteral("StopAction"))
        ->setToolTip(QStringLiteral("作業を中止します。効きにくい場合はESCｷｰで中止できます。"));

    const auto on = [this](const char16_t* name, auto slot) {
        connect(action(QString::fromUtf16(name)), &QAction::triggered, this, slot);
    };
    on(u"CreateNewBackUpAction", [this] { CreateNewBackUpAction(); });
    on(u"DeleteBackUpItemAction", [this] { DeleteBackUpItemAction(); });
    on(u"CopyBackUpItemAction", [this] { CopyBackUpItemAction(); });
    on(u"BackUpPropertyAction", [this] { BackUpPropertyAction(); });
    on(u"AppCloseAction", [this] { close(); });
    on(u"OpenHelpAction", [this] { ShowHelp(37); });
    on(u"HelpSearchAction",
       [] { QDesktopServices::openUrl(QUrl::fromLocalFile(HelpDir() + u"keywords.html")); });
    on(u"HelpBlockAcAction", [this] { HelpBlockAcAction(); });
    on(u"VersionAction", [this] { VersionAction(); });
    on(u"JpopOpen", [this] { ShowMainWindow(); });
    on(u"JpopClose", [this] { close(); });
    on(u"JpopAllEnd", [this] {
        QuitRequestedF = true;
        close();
    });
    connect(action(QStringLiteral("ALLBackUpAction")), &QAction::toggled, this,
            [this](bool checked) {
                UpdateWindowCaption(CurrentRecIndex);
                AllModeF = checked;
                UpdateCopyButtons(CurrentRecIndex);
                UpdateWindowCaption(CurrentRecIndex);
            });
    // Commands whose work is added by the job, file-action and dialog parts of the program.
    for (const char16_t* name :
         {u"FileOpenAction", u"FolderOpenAction", u"FolderOpenAction2", u"OpenExplolerAction2",
          u"FileCopyAction", u"PasteAction", u"CopyAction", u"RenameAction", u"DellistAction",
          u"DelFileAction", u"SystemPropertyAction"})
        on(name, [this] { NotAvailableYet(); });
}

void TVelvMainForm::NotAvailableYet()
{
    InfoBox(QStringLiteral("この機能はまだ使用できません。"));
}

void TVelvMainForm::CreateMenus()
{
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
    auto* file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    file->setObjectName(QStringLiteral("FileMenu"));
    fill(file,
         {u"FileOpenAction", u"FolderOpenAction", u"OpenExplolerAction", nullptr, u"FindErrAction",
          nullptr, u"OpenLogAction", u"OpenLogAction2", nullptr, u"AppCloseAction"});
    auto* backup = menuBar()->addMenu(QStringLiteral("バックアップ(&B)"));
    backup->setObjectName(QStringLiteral("BackUpMenu"));
    fill(backup, {u"ALLBackUpAction", u"BackUpAction", u"RevisionCopyAction", u"MirrorCopyAction",
                  nullptr});
    // The sync copy entries carry the captions the copy buttons' state gives them.
    for (const char16_t* n : {u"1", u"2"}) {
        QAction* entry =
            MenuEntry(action(u"OptionCopy" + QString::fromUtf16(n) + u"Action"), QString(), backup);
        entry->setObjectName(u"OpCopyMenu" + QString::fromUtf16(n));
        backup->addAction(entry);
    }
    fill(backup, {nullptr, u"AutoCopyExecAction", nullptr, u"CreateNewBackUpAction",
                  u"DeleteBackUpItemAction", u"CopyBackUpItemAction", nullptr, u"StopAction"});
    auto* edit = menuBar()->addMenu(QStringLiteral("編集(&E)"));
    edit->setObjectName(QStringLiteral("EditMenu"));
    fill(edit, {u"FileCopyAction", u"PasteAction", nullptr, u"CopyAction", u"RenameAction", nullptr,
                u"DellistAction", u"DelFileAction"});
    auto* settings = menuBar()->addMenu(QStringLiteral("設定(&S)"));
    settings->setObjectName(QStringLiteral("SettingsMenu"));
    fill(settings, {u"MenteAction", nullptr, u"BackUpPropertyAction", u"SystemPropertyAction"});
    auto* help = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    fill(help,
         {u"OpenHelpAction", u"HelpSearchAction", u"HelpBlockAcAction", nullptr, u"VersionAction"});

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    fill(PopupMenu1, {u"FileOpenAction", u"FolderOpenAction", u"OpenExplolerAction", nullptr,
                      u"FileCopyAction", u"PasteAction", u"CopyAction", u"RenameAction", nullptr,
                      u"DellistAction", u"DelFileAction"});
    TabPopupMenu = new QMenu(this);
    TabPopupMenu->setObjectName(QStringLiteral("TabPopupMenu"));
    fill(TabPopupMenu,
         {u"FolderOpenAction2", u"OpenExplolerAction2", nullptr, u"CreateNewBackUpAction",
          u"DeleteBackUpItemAction", u"CopyBackUpItemAction", nullptr, u"BackUpPropertyAction"});
}

void TVelvMainForm::CreateToolBars()
{
    const auto bar = [this](const QString& title, const QString& name,
                            std::initializer_list<const char16_t*> names) {
        auto* tb = addToolBar(title);
        tb->setObjectName(name);
        tb->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        tb->setIconSize(QSize(Scaled(20), Scaled(20)));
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
    addToolBarBreak();
    BackUPButtonBar = bar(QStringLiteral("ﾊﾞｯｸｱｯﾌﾟ"), QStringLiteral("BackUPButtonBar"),
                          {u"ALLBackUpAction", u"BackUpAction", nullptr, u"RevisionCopyAction",
                           u"MirrorCopyAction", u"OptionCopy1Action", u"OptionCopy2Action"});
    // The copy buttons carry their own names: their captions follow the current backup.
    const std::pair<const char16_t*, const char16_t*> buttons[] = {
        {u"BackUpAction", u"BackUPB"},           {u"RevisionCopyAction", u"TBItem12"},
        {u"MirrorCopyAction", u"MirrorCopyB"},   {u"OptionCopy1Action", u"OptionCopyB1"},
        {u"OptionCopy2Action", u"OptionCopyB2"},
    };
    for (const auto& [a, b] : buttons) {
        QWidget* button = BackUPButtonBar->widgetForAction(action(QString::fromUtf16(a)));
        button->setObjectName(QString::fromUtf16(b));
        if (a != std::u16string_view(u"BackUpAction")) button->installEventFilter(this);
    }
    // "BackUP" is the default button.
    QFont bold = BackUPButtonBar->widgetForAction(action(QStringLiteral("BackUpAction")))->font();
    bold.setBold(true);
    BackUPButtonBar->widgetForAction(action(QStringLiteral("BackUpAction")))->setFont(bold);
}

void TVelvMainForm::CreateCentralWidgets()
{
    auto* upper = new QWidget;
    upper->setObjectName(QStringLiteral("TabPanel"));
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(4, 2, 4, 0);
    upperLayout->setSpacing(2);

    auto* sub = new QWidget;
    sub->setObjectName(QStringLiteral("SubPanel"));
    auto* subLayout = new QHBoxLayout(sub);
    subLayout->setContentsMargins(2, 0, Scaled(10), 0);
    EndBackUpImage = new QLabel;
    EndBackUpImage->setObjectName(QStringLiteral("EndBackUpImage"));
    EndBackUpImage->setFixedSize(Scaled(16), Scaled(16));
    TagetDirLabel = new QLabel;
    TagetDirLabel->setObjectName(QStringLiteral("TagetDirLabel"));
    AddListChk = new QCheckBox(QStringLiteral("開いたｱｲﾃﾑを上位に移動(&A)"));
    AddListChk->setObjectName(QStringLiteral("AddListChk"));
    AddListChk->setChecked(true);
    connect(AddListChk, &QCheckBox::toggled, this, [this](bool on) { AddlistF = on; });
    subLayout->addWidget(EndBackUpImage);
    subLayout->addWidget(TagetDirLabel, 1);
    subLayout->addWidget(AddListChk); // kept at the right edge by the layout
    upperLayout->addWidget(sub);

    TabControl1 = new QTabBar;
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    TabControl1->setExpanding(false);
    TabControl1->setDrawBase(false);
    TabControl1->setAcceptDrops(true);
    TabControl1->setContextMenuPolicy(Qt::CustomContextMenu);
    TabControl1->installEventFilter(this);
    connect(TabControl1, &QTabBar::currentChanged, this,
            [this](int) { TabSeetDragTimer->start(); });
    connect(TabControl1, &QTabBar::customContextMenuRequested, this,
            [this](const QPoint& p) { TabPopupMenu->popup(TabControl1->mapToGlobal(p)); });
    upperLayout->addWidget(TabControl1);

    BackUpList = new QTreeWidget;
    BackUpList->setObjectName(QStringLiteral("BackUpList"));
    BackUpList->setColumnCount(4);
    BackUpList->setHeaderLabels({QStringLiteral("名前"), QStringLiteral("フォルダ"),
                                 QStringLiteral("日付"), QStringLiteral("サイズ[byte]")});
    BackUpList->headerItem()->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    BackUpList->setRootIsDecorated(false);
    BackUpList->setUniformRowHeights(true);
    BackUpList->setAllColumnsShowFocus(true);
    BackUpList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    BackUpList->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    BackUpList->setIconSize(QSize(Scaled(12), Scaled(12)));
    BackUpList->setContextMenuPolicy(Qt::CustomContextMenu);
    BackUpList->header()->setSectionsClickable(true);
    BackUpList->header()->setStretchLastSection(false);
    BackUpList->header()->setSortIndicatorShown(false);
    BackUpList->setColumnWidth(2, Scaled(110));
    // Each column keeps to its limits, however far it is dragged.
    connect(BackUpList->header(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) {
                const int low = Scaled(column < 2 ? 50 : 80);
                const int high = Scaled(column < 2 ? 1200 : 800);
                if (width < low || width > high)
                    BackUpList->header()->resizeSection(column, std::clamp(width, low, high));
            });
    BackUpList->installEventFilter(this);
    BackUpList->viewport()->installEventFilter(this);
    // The selection stays visible when the list loses the focus.
    QPalette pal = BackUpList->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight).lighter(130));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    BackUpList->setPalette(pal);
    for (QAction* a : PopupMenu1->actions())
        if (!a->isSeparator()) BackUpList->addAction(a);
    connect(BackUpList->header(), &QHeaderView::sectionClicked, this,
            &TVelvMainForm::BackUpListColumnClick);
    connect(BackUpList, &QTreeWidget::itemSelectionChanged, this,
            [this] { EnableListActions(!BackUpList->selectedItems().isEmpty()); });
    connect(BackUpList, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        EnableListActions(!BackUpList->selectedItems().isEmpty());
        PopupMenu1->popup(BackUpList->viewport()->mapToGlobal(p));
    });
    connect(BackUpList, &QTreeWidget::itemClicked, this, [this] { Preview(CurrentRecIndex); });
    connect(BackUpList, &QTreeWidget::itemDoubleClicked, this,
            [this] { action(QStringLiteral("FileOpenAction"))->trigger(); });
    upperLayout->addWidget(BackUpList, 1);

    previewpanel = new QFrame(BackUpList);
    previewpanel->setObjectName(QStringLiteral("previewpanel"));
    previewpanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    previewpanel->setFixedSize(52, 52);
    Image1 = new QLabel(previewpanel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(2, 2, 48, 48);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->hide();

    auto* lower = new QWidget;
    lower->setObjectName(QStringLiteral("LogPanel"));
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(4, 0, 4, 2);
    lowerLayout->setSpacing(2);
    DEVeza1 = new TDEVeza;
    DEVeza1->setObjectName(QStringLiteral("DEVeza1"));
    lowerLayout->addWidget(DEVeza1, 1);
    auto* status = new QWidget;
    status->setObjectName(QStringLiteral("StatusPanel"));
    auto* statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(0, 0, Scaled(5), 0);
    auto* findErr = new QToolButton;
    findErr->setObjectName(QStringLiteral("FindErrButton"));
    findErr->setDefaultAction(action(QStringLiteral("FindErrAction")));
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 4);
    ProgressBar1->setValue(0);
    ProgressBar1->setMaximumHeight(Scaled(14));
    statusLayout->addWidget(findErr);
    statusLayout->addStretch(1);
    statusLayout->addWidget(ProgressBar1, 2);
    lowerLayout->addWidget(status);

    Splitter1 = new QSplitter(Qt::Vertical);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->addWidget(upper);
    Splitter1->addWidget(lower);
    Splitter1->setChildrenCollapsible(false);
    upper->setMinimumHeight(Scaled(175));
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({Scaled(400), Scaled(125)});
    setCentralWidget(Splitter1);

    // Alt+L and Alt+T reach the list and the tabs.
    connect(new QShortcut(QKeySequence(QStringLiteral("Alt+L")), this), &QShortcut::activated, this,
            [this] { BackUpList->setFocus(); });
    connect(new QShortcut(QKeySequence(QStringLiteral("Alt+T")), this), &QShortcut::activated, this,
            [this] { TabControl1->setFocus(); });
}

void TVelvMainForm::CreateTray()
{
    IconPopUp = new QMenu(this);
    IconPopUp->setObjectName(QStringLiteral("IconPopUp"));
    IconPopUp->addAction(action(QStringLiteral("JpopOpen")));
    IconPopUp->addSeparator();
    IconPopUp->addAction(action(QStringLiteral("JpopClose")));
    IconPopUp->addAction(action(QStringLiteral("JpopAllEnd")));
    TrayIcon1 = new QSystemTrayIcon(VelvIcon(QStringLiteral("velvane")), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setToolTip(kTitle);
    TrayIcon1->setContextMenu(IconPopUp);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) ShowMainWindow();
            });
    TrayIconSet();
}

void TVelvMainForm::TrayIconSet()
{
    TrayIcon1->setVisible(SystemSettings.TrayModeF && QSystemTrayIcon::isSystemTrayAvailable());
}

void TVelvMainForm::BuildTabs()
{
    QSignalBlocker block(TabControl1);
    while (TabControl1->count() > 0)
        TabControl1->removeTab(0);
    const int n = DataRecList.count();
    if (n == 0) TabControl1->addTab(kFirstTabCaption);
    for (int i = 0; i < n; ++i)
        TabControl1->addTab(DataRecList.at(i).BackUpName);
    if (CurrentRecIndex >= n) CurrentRecIndex = n - 1;
    TabControl1->setCurrentIndex(std::max(CurrentRecIndex, 0));
}

// --- Backup tabs -------------------------------------------------------------------------

bool TVelvMainForm::ValidIndex(int recindex) const
{
    return recindex >= 0 && recindex < DataRecList.count();
}

int TVelvMainForm::FirstSelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = BackUpList->selectedItems();
    int first = -1;
    for (QTreeWidgetItem* item : selected) {
        const int row = BackUpList->indexOfTopLevelItem(item);
        if (first < 0 || row < first) first = row;
    }
    return first;
}

void TVelvMainForm::StoreViewState()
{
    if (!ValidIndex(CurrentRecIndex)) return;
    TDataRec& rec = DataRecList[CurrentRecIndex];
    rec.SelectFileItem = std::max(FirstSelectedRow(), 0);
    rec.ColumnWidth1 = BackUpList->columnWidth(0);
    rec.ColumnWidth2 = BackUpList->columnWidth(1);
    rec.ColumnWidth4 = BackUpList->columnWidth(3);
}

bool TVelvMainForm::CreateNewTab(bool FirstF)
{
    // An index stored by an older run may point past the list; the new backup goes after
    // the last one then.
    CurrentRecIndex = std::clamp(CurrentRecIndex, -1, DataRecList.count() - 1);
    if (NewDataRec(CurrentRecIndex + 1, kNewBackUpBase).isEmpty()) return false;
    CurrentRecIndex += 1;
    if (!FirstF) {
        QSignalBlocker block(TabControl1);
        TabControl1->insertTab(CurrentRecIndex, DataRecList.at(CurrentRecIndex).BackUpName);
    }
    bool ok = false;
    try {
        ok = RunPropertyDialog();
    } catch (...) {
        InfoBox(QStringLiteral("Error:MA001"));
        ok = false;
    }
    if (ok) return true;
    DataRecList.removeAt(CurrentRecIndex);
    if (!FirstF) {
        QSignalBlocker block(TabControl1);
        TabControl1->removeTab(CurrentRecIndex);
    }
    return false;
}

bool TVelvMainForm::RunPropertyDialog()
{
    if (Runner()) return Runner()(this);
    TpropatySettings settings;
    settings.SetupDoneF = SystemSettings.SetupDoneF;
    settings.AppOpenAutoExecF = SystemSettings.AppOpenAutoExecF;
    settings.AppCloseAutoExecF = SystemSettings.AppCloseAutoExecF;
    TpropatyForm dialog(CurrentRecIndex, settings, this);
    connect(&dialog, &TpropatyForm::backUpNameCommitted, this,
            [this](int index, const QString& name) {
                if (index < TabControl1->count()) TabControl1->setTabText(index, name);
            });
    connect(&dialog, &TpropatyForm::helpRequested, this, &TVelvMainForm::ShowHelp);
    return dialog.exec() == QDialog::Accepted;
}

void TVelvMainForm::CreateNewBackUpAction()
{
    StoreViewState();
    const int remembered = CurrentRecIndex;
    TrayEnable(Ttrayopenmode::disable);
    if (CreateNewTab(false)) {
        BackUpList->clear();
        DataRecList[CurrentRecIndex].FileList->clear();
        UpdateWindowCaption(CurrentRecIndex);
    } else {
        CurrentRecIndex = remembered;
    }
    ShowBackUp(CurrentRecIndex);
    TrayEnable(Ttrayopenmode::Normal);
}

void TVelvMainForm::BackUpPropertyAction()
{
    TrayEnable(Ttrayopenmode::disable);
    try {
        RunPropertyDialog();
    } catch (...) {
        InfoBox(QStringLiteral("Error:MA009"));
    }
    TrayEnable(Ttrayopenmode::Normal);
    ShowBackUp(CurrentRecIndex);
}

void TVelvMainForm::DeleteBackUpItemAction()
{
    if (!ValidIndex(CurrentRecIndex)) return;
    const QString name = DataRecList.at(CurrentRecIndex).BackUpName;
    if (AskYesNo(name + QStringLiteral("を削除します。よろしいですか?")) != Answer::Yes) return;
    if (DataRecList.count() == 1) {
        DataRecList.clear();
        BackUpList->clear();
        NewDataRec(0, kNewBackUpBase);
        CurrentRecIndex = 0;
    } else {
        QSignalBlocker block(TabControl1);
        TabControl1->removeTab(CurrentRecIndex);
        DataRecList.removeAt(CurrentRecIndex);
    }
    ShowBackUp(CurrentRecIndex);
}

void TVelvMainForm::CopyBackUpItemAction()
{
    if (!ValidIndex(CurrentRecIndex)) return;
    StoreViewState();
    TrayEnable(Ttrayopenmode::disable);
    EnableMainActions(false);
    TDataRec copy = DataRecList.at(CurrentRecIndex);
    copy.BackUpName = MakeUniqueBackUpName(copy.BackUpName);
    copy.OldCurDir = copy.TagetDir;
    copy.RevisionPath = copy.TagetDir;
    copy.MirrorPath.clear();
    copy.LastBackUp.clear();
    copy.LastBackUp2 = -1;
    copy.SelectFileItem = 0;
    copy.ColumnWidth1 = 250;
    copy.ColumnWidth2 = 200;
    copy.ColumnWidth4 = 150;
    copy.DontNewWriteF_C1 = false;
    copy.DontNewWriteF_C2 = false;
    copy.FileList = std::make_shared<TFileList>(); // never shared with the original
    const int at = CurrentRecIndex + 1;
    DataRecList.insert(at, copy);
    {
        QSignalBlocker block(TabControl1);
        TabControl1->insertTab(at, copy.BackUpName);
    }
    ShowBackUp(at);
    TrayEnable(Ttrayopenmode::Normal);
    EnableMainActions(true);
}

void TVelvMainForm::ShowBackUp(int index)
{
    if (index != CurrentRecIndex) StoreViewState();
    const int n = DataRecList.count();
    if (n == 0) {
        BackUpList->clear();
        return;
    }
    index = std::clamp(index, 0, std::min(n, TabControl1->count()) - 1);
    {
        QSignalBlocker block(TabControl1);
        TabControl1->setCurrentIndex(index);
    }
    BackUpList->setUpdatesEnabled(false);
    BackUpList->clear();
    TDataRec& rec = DataRecList[index];
    BackUpList->setColumnWidth(0, std::max(rec.ColumnWidth1, 20));
    BackUpList->setColumnWidth(1, std::max(rec.ColumnWidth2, 20));
    BackUpList->setColumnWidth(3, std::max(rec.ColumnWidth4, 20));
    if (rec.LastBackUp == u"clear") {
        rec.LastBackUp.clear();
        rec.LastBackUp2 = -1;
        rec.FileList->clear();
    } else {
        FillFileListView(index, true, true);
    }
    BackUpList->setUpdatesEnabled(true);
    CurrentRecIndex = index;
    UpdateCopyButtons(index);
    SelectList(index, rec.SelectFileItem);
    UpdateWindowCaption(index);
    TabControl1->setTabText(index, rec.BackUpName);
}

void TVelvMainForm::TabSeetDragTimerTimer()
{
    const int selected = TabControl1->currentIndex();
    if (selected < 0) return;
    TabSeetDragTimer->stop();
    ShowBackUp(selected);
}

void TVelvMainForm::TabControl1DragDrop(const QPoint& pos)
{
    const int newIndex = TabControl1->tabAt(pos);
    const int cur = TabControl1->currentIndex();
    if (newIndex < 0 || newIndex == cur || !ValidIndex(cur) || !ValidIndex(newIndex)) return;
    {
        QSignalBlocker block(TabControl1);
        TabControl1->moveTab(cur, newIndex);
        TabControl1->setCurrentIndex(newIndex);
    }
    DataRecList.move(cur, newIndex);
    CurrentRecIndex = newIndex;
}

// --- File list ---------------------------------------------------------------------------

void TVelvMainForm::Additem(int recindex, const TFileEntry& Searchrec, const QString& addpath)
{
    try {
        QMutexLocker lock(&DataRecList.mutex());
        if (!ValidIndex(recindex)) return;
        TFileEntry entry = Searchrec;
        entry.Name = addpath + Searchrec.Name;
        AddFileEntry(*DataRecList[recindex].FileList, entry);
    } catch (const std::exception&) {
        InfoBox(QStringLiteral("Error:MA014"));
    }
}

void TVelvMainForm::ClearFileList(int recindex, bool AlldelF)
{
    QMutexLocker lock(&DataRecList.mutex());
    if (!ValidIndex(recindex)) return;
    TDataRec& rec = DataRecList[recindex];
    if (AlldelF)
        rec.FileList->clear();
    else
        TrimFileList(*rec.FileList, rec.maxlistc, sorttype, sortFlipF);
}

void TVelvMainForm::ChgFileList(const QString& path1, const QString& path2, Tchgstate Action)
{
    if (!ValidIndex(CurrentRecIndex)) return;
    TDataRec& rec = DataRecList[CurrentRecIndex];
    switch (Action) {
    case Tchgstate::delList:
    case Tchgstate::Rename: {
        const int i = FindEntryByPath(*rec.FileList, rec.TagetDir, path1);
        if (i < 0) return;
        if (Action == Tchgstate::delList)
            rec.FileList->removeAt(i);
        else
            (*rec.FileList)[i].Name = RelativePath(path2, rec.TagetDir);
        break;
    }
    case Tchgstate::Listupdate:
        BackUpList->setUpdatesEnabled(false);
        BackUpList->clear();
        FillFileListView(CurrentRecIndex, true, true);
        BackUpList->setUpdatesEnabled(true);
        SelectList(CurrentRecIndex, 0);
        break;
    case Tchgstate::Addlist:
        break;
    }
}

void TVelvMainForm::FillFileListView(int recindex, bool FolderF, bool IconF)
{
    if (!ValidIndex(recindex)) return;
    const TDataRec& rec = DataRecList[recindex];
    const TFileList& list = *rec.FileList;
    const qsizetype rows = std::min<qsizetype>(list.size(), kMaxShownRows);
    QList<QTreeWidgetItem*> items;
    items.reserve(rows);
    try {
        for (qsizetype i = 0; i < rows; ++i)
            items.append(MakeRow(list.at(i), rec.filttext, FolderF, IconF));
    } catch (const std::exception&) {
        // The rows built so far are shown; the rest of the list stays in memory.
        InfoBox(QStringLiteral("Error:SB009\r"));
    }
    BackUpList->addTopLevelItems(items);
}

void TVelvMainForm::SelectList(int recindex, int Index)
{
    const int rows = BackUpList->topLevelItemCount();
    if (rows > 0 && ValidIndex(recindex)) {
        Index = std::clamp(Index, 0, rows - 1);
        DataRecList[recindex].SelectFileItem = Index;
        // Scroll with a margin of a quarter page, so the row never sits at the edge.
        const int h = std::max(BackUpList->sizeHintForRow(0), 1);
        const int visible = std::max((BackUpList->viewport()->height()) / h, 1);
        const int margin = static_cast<int>(std::lround(visible / 4.0));
        QScrollBar* bar = BackUpList->verticalScrollBar();
        const int top = bar->value();
        if (Index - top >= visible)
            bar->setValue(top + (Index - top - visible) + margin + 1);
        else if (Index < top)
            bar->setValue(top - ((top - Index) + margin));
        BackUpList->clearSelection();
        QTreeWidgetItem* item = BackUpList->topLevelItem(Index);
        BackUpList->setCurrentItem(item, 0,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    Preview(recindex);
    EnableListActions(!BackUpList->selectedItems().isEmpty());
}

void TVelvMainForm::updateFileList(int recindex, Tsorttype2 LSorttype)
{
    if (!ValidIndex(recindex) || DataRecList[recindex].FileList->isEmpty()) return;
    SortFileEntries(*DataRecList[recindex].FileList, LSorttype, false);
    if (recindex != CurrentRecIndex || TabControl1->currentIndex() != recindex) return;
    BackUpList->setUpdatesEnabled(false);
    BackUpList->clear();
    FillFileListView(recindex, true, true);
    BackUpList->setUpdatesEnabled(true);
    SelectList(recindex, 0);
}

void TVelvMainForm::BackUpListColumnClick(int column)
{
    static constexpr Tsorttype2 kOrders[] = {Tsorttype2::namesort, Tsorttype2::foldersort,
                                             Tsorttype2::timesort, Tsorttype2::sizesort};
    if (column < 0 || column > 3 || !ValidIndex(CurrentRecIndex)) return;
    if (kOrders[column] == sorttype) {
        sortFlipF = !sortFlipF;
    } else {
        sorttype = kOrders[column];
        sortFlipF = false;
    }
    QString remembered;
    if (QTreeWidgetItem* item = BackUpList->currentItem(); item && item->isSelected())
        remembered = item->text(0) + item->text(1);
    try {
        SortFileEntries(*DataRecList[CurrentRecIndex].FileList, sorttype, sortFlipF);
    } catch (const std::exception&) {
        InfoBox(QStringLiteral("ｱｲﾃﾑのｿｰﾄ中にエラーが発生しました"));
    }
    BackUpList->setUpdatesEnabled(false);
    BackUpList->clear();
    FillFileListView(CurrentRecIndex, true, true);
    BackUpList->setUpdatesEnabled(true);
    int row = 0;
    for (int i = 0; i < BackUpList->topLevelItemCount() && !remembered.isEmpty(); ++i) {
        const QTreeWidgetItem* item = BackUpList->topLevelItem(i);
        if (QString(item->text(0) + item->text(1)).compare(remembered, Qt::CaseInsensitive) == 0) {
            row = i;
            break;
        }
    }
    SelectList(CurrentRecIndex, row);
}

void TVelvMainForm::UpdateWindowCaption(int recindex)
{
    if (!ValidIndex(recindex)) return;
    const TDataRec& rec = DataRecList[recindex];
    if (AllModeF)
        setWindowTitle(kTitle + QStringLiteral(" ＞すべてを対象"));
    else if (!rec.TagetDir.isEmpty())
        setWindowTitle(kTitle + QStringLiteral(" ＞ ") + QStringLiteral("BackUP:[ ") +
                       rec.TagetDir + QStringLiteral(" ]"));
    else
        setWindowTitle(kTitle + QStringLiteral(" ＜未設定＞"));
    TagetDirLabel->setText(rec.LastBackUp.isEmpty()
                               ? QStringLiteral("＜BackUp 未実施＞")
                               : QStringLiteral("最終BackUp ") + rec.LastBackUp);
    const QString age = QStringLiteral("bit%1").arg(AgeIcon(rec.LastBackUp2, TodayNumber()));
    EndBackUpImage->setPixmap(VelvIcon(age).pixmap(EndBackUpImage->size()));
    EndBackUpImage->setProperty("imageName", age);
}

void TVelvMainForm::EnableListActions(bool on)
{
    const bool enabled = on && BackUpList->topLevelItemCount() > 0 && !JobRunningF;
    for (const char16_t* name : {u"FileOpenAction", u"DellistAction", u"RenameAction",
                                 u"DelFileAction", u"CopyAction", u"FileCopyAction"})
        action(QString::fromUtf16(name))->setEnabled(enabled);
}

void TVelvMainForm::EnableMainActions(bool on)
{
    for (const char16_t* name :
         {u"BackUpAction", u"OptionCopy1Action", u"OptionCopy2Action", u"AutoCopyExecAction",
          u"MenteAction", u"FolderOpenAction", u"FolderOpenAction2", u"ALLBackUpAction",
          u"BackUpPropertyAction", u"AppCloseAction", u"SystemPropertyAction",
          u"CreateNewBackUpAction", u"CopyBackUpItemAction", u"DeleteBackUpItemAction"})
        action(QString::fromUtf16(name))->setEnabled(on);
    TabControl1->setEnabled(on);
    const bool valid = ValidIndex(CurrentRecIndex);
    const bool revision = valid && DataRecList[CurrentRecIndex].RevisionCopyF;
    const bool mirror = valid && DataRecList[CurrentRecIndex].MirroringF;
    action(QStringLiteral("RevisionCopyAction"))->setEnabled(on && (AllModeF || revision));
    action(QStringLiteral("MirrorCopyAction"))->setEnabled(on && (AllModeF || mirror));
    action(QStringLiteral("FindErrAction"))
        ->setEnabled(on && ErrorCount >= 1 && SystemSettings.printlev4);
    EnableListActions(on);
    ActionsEnabledF = on;
}

void TVelvMainForm::UpdateCopyButtons(int index)
{
    if (!ValidIndex(index)) return;
    const TDataRec& rec = DataRecList[index];
    BackUPButtonBar->setStyleSheet(AllModeF ? QStringLiteral("QToolBar { background: #A6CAF0; }")
                                            : QString());
    QAction* sync1 = action(QStringLiteral("OptionCopy1Action"));
    QAction* sync2 = action(QStringLiteral("OptionCopy2Action"));
    QAction* mirror = action(QStringLiteral("MirrorCopyAction"));
    sync1->setIcon(VelvIcon(AllModeF ? QStringLiteral("syccopyall") : QStringLiteral("syccopy1")));
    sync2->setEnabled(!AllModeF && !JobRunningF);
    mirror->setEnabled(!JobRunningF && (AllModeF || rec.MirroringF));
    action(QStringLiteral("RevisionCopyAction"))
        ->setEnabled(!JobRunningF && (AllModeF || rec.RevisionCopyF));
    if (AllModeF) {
        for (QAction* a : {sync1, sync2}) {
            a->setText(QStringLiteral("同期ｺﾋﾟｰ"));
            a->setIconText(QStringLiteral("同期ｺﾋﾟｰ"));
        }
        mirror->setIconText(QStringLiteral("増分/ﾐﾗｰ"));
        mirror->setIcon(VelvIcon(QStringLiteral("mirrorcopy")));
        return;
    }
    const bool set1 = !rec.SubcopyPath1_1.isEmpty() && !rec.SubcopyPath1_2.isEmpty();
    const bool set2 = !rec.SubcopyPath2_1.isEmpty() && !rec.SubcopyPath2_2.isEmpty();
    sync1->setText(set1 ? QStringLiteral("同期ｺﾋﾟｰ(&1)...") : QStringLiteral("<未設定>"));
    sync1->setIconText(set1 ? QStringLiteral("同期ｺﾋﾟｰ1...") : QStringLiteral("<未設定>"));
    sync2->setText(set2 ? QStringLiteral("同期ｺﾋﾟｰ(&2)...") : QStringLiteral("<未設定>"));
    sync2->setIconText(set2 ? QStringLiteral("同期ｺﾋﾟｰ2...") : QStringLiteral("<未設定>"));
    mirror->setIconText(rec.MirrorDelF ? QStringLiteral("ﾐﾗｰﾘﾝｸﾞ") : QStringLiteral("増分ｺﾋﾟｰ"));
    mirror->setIcon(
        VelvIcon(rec.MirrorDelF ? QStringLiteral("mirrorcopy") : QStringLiteral("addcopy")));
}

// --- Tray, hot key, preview, help --------------------------------------------------------

void TVelvMainForm::TrayEnable(Ttrayopenmode openmode)
{
    action(QStringLiteral("JpopOpen"))->setEnabled(openmode == Ttrayopenmode::jyotyu);
    action(QStringLiteral("JpopClose"))->setEnabled(openmode == Ttrayopenmode::Normal);
    action(QStringLiteral("JpopAllEnd"))->setEnabled(true);
}

void TVelvMainForm::ShowMainWindow()
{
    if (isMinimized()) showNormal();
    if (!AppHiddenF) {
        show();
        ForceForeground(this);
        return;
    }
    TrayEnable(Ttrayopenmode::Normal);
    if (!JobRunningF) EnableMainActions(true);
    show();
    AppHiddenF = false;
    ForceForeground(this);
}

void TVelvMainForm::ForceForeground(QWidget* handle)
{
    if (!handle) return;
    if (handle == this && isActiveWindow()) return;
    handle->raise();
    handle->activateWindow();
}

void TVelvMainForm::HotKeySet()
{
    QAction* open = action(QStringLiteral("JpopOpen"));
    if (SystemSettings.HotKeyText.isEmpty()) return;
    const QKeySequence key = GlobalHotKey::ParseKey(SystemSettings.HotKeyText);
    if (!mHotKey) {
        mHotKey = new GlobalHotKey(this);
        connect(mHotKey, &GlobalHotKey::activated, this, &TVelvMainForm::ShowMainWindow);
    }
    if (key.isEmpty() || !mHotKey->Register(key)) {
        InfoBox(QStringLiteral("Error:MA021"));
        return;
    }
    open->setShortcut(key);
    // The tray menu only shows the key; the grab above is what answers it.
    open->setShortcutContext(Qt::WidgetShortcut);
}

void TVelvMainForm::Preview(int recindex)
{
    Q_UNUSED(recindex);
    const int row = FirstSelectedRow();
    const TDataRec* rec = ValidIndex(CurrentRecIndex) ? &DataRecList[CurrentRecIndex] : nullptr;
    if (JobRunningF || row < 0 || !rec || row >= rec->FileList->size()) {
        Image1->hide();
        return;
    }
    IconPreviewTimer->stop();
    const QString path = ResolvePath(rec->TagetDir, rec->FileList->at(row).Name);
    static QFileIconProvider provider;
    const QIcon icon = QFileInfo::exists(path) ? provider.icon(QFileInfo(path)) : QIcon();
    // A file gone since it was listed has nothing to show.
    Image1->setVisible(!icon.isNull());
    Image1->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(48, 48));
    Image1->setProperty("previewPath", icon.isNull() ? QString() : path);
}

void TVelvMainForm::PlacePreview()
{
    const int left = BackUpList->viewport()->width() - previewpanel->width();
    previewpanel->move(std::max(left, 0), static_cast<int>(std::lround(28 * DpiScaleY)));
}

void TVelvMainForm::ShowHelp(int context)
{
    OpenHelpPage(HelpPage(context));
}

void TVelvMainForm::OpenHelpPage(const QString& page)
{
    const QString path = HelpDir() + page;
    if (!QFileInfo::exists(path)) {
        InfoBox(path + QStringLiteral("\rが見つかりません。"));
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TVelvMainForm::HelpBlockAcAction()
{
    InfoBox(QStringLiteral("ﾍﾙﾌﾟﾌｧｲﾙのﾌﾟﾛﾊﾟﾃｨを開きます。") + u'\r' +
            QStringLiteral("下の方にある") + u'\r' +
            QStringLiteral("[ﾌﾞﾛｯｸの解除]ボタンを押してください。") + u'\r' + u'\r' +
            QStringLiteral("(このﾒﾆｭｰは次回の起動から表示されなくなります。)"));
    // Help pages carry no blocking mark here; the folder that holds them is the closest
    // thing to the file's properties.
    QDesktopServices::openUrl(QUrl::fromLocalFile(HelpDir()));
    SystemSettings.HelpBlockMenuF = false;
}

void TVelvMainForm::VersionAction()
{
    TrayEnable(Ttrayopenmode::disable);
    try {
        TverForm box(this);
        box.exec();
    } catch (...) {
        InfoBox(QStringLiteral("Error:MA013"));
    }
    TrayEnable(Ttrayopenmode::Normal);
}

void TVelvMainForm::TrayOpenMessage(bool taskMode, const QString& argument)
{
    Q_UNUSED(argument); // only the flag travels on
    const bool afterClose = AppHiddenF;
    ShowMainWindow();
    // A window shown for the first time here finishes its first showing before the task
    // flag changes: run later, it would take the handed-over task for a start-up copy.
    RunPendingFirstShow();
    TaskModeF = taskMode;
    if (TaskModeF) emit taskModeRequested(afterClose);
}

// --- Window events -----------------------------------------------------------------------

void TVelvMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!mFirstShowDone) {
        mFirstShowDone = true;
        mFirstShowPending = true;
        // After the window is on screen, so a dialog opened here has its owner visible.
        QTimer::singleShot(0, this, &TVelvMainForm::RunPendingFirstShow);
    }
}

void TVelvMainForm::StartHiddenTask()
{
    if (!mFirstShowDone) {
        mFirstShowDone = true;
        mFirstShowPending = true;
    }
    RunPendingFirstShow();
}

void TVelvMainForm::RunPendingFirstShow()
{
    if (!mFirstShowPending) return;
    mFirstShowPending = false;
    try {
        FirstShow();
    } catch (...) {
        InfoBox(QStringLiteral("Velv FormShow Error"));
    }
}

void TVelvMainForm::FirstShow()
{
    // A backup list that came back empty counts as no backup set up yet.
    if (!SystemSettings.SetupDoneF || DataRecList.count() == 0) {
        // An unattended run has nobody to set up a first backup.
        if (TaskModeF) {
            QCoreApplication::exit(0);
            return;
        }
        SystemSettings.SetupDoneF = CreateNewTab(true);
        if (!SystemSettings.SetupDoneF) {
            QCoreApplication::exit(0);
            return;
        }
    }
    FirstShowJobs();
    ShowBackUp(CurrentRecIndex);
    if (FirstShowAutoExec()) return;
    EnableMainActions(true);
    if (BackUpList->topLevelItemCount() > 0)
        BackUpList->setFocus();
    else
        TabControl1->setFocus();
}

void TVelvMainForm::closeEvent(QCloseEvent* event)
{
    if (!SystemSettings.SetupDoneF || JobRunningF) {
        event->ignore();
        return;
    }
    const bool proceed = !SystemSettings.TrayModeF || QuitRequestedF;
    hide();
    if (proceed && SystemSettings.AppCloseAutoExecF && !EndSessionF && !TaskModeF)
        RunCloseTimeCopy();
    // Saved when the window first hides and again when the program ends.
    if (!AppHiddenF || proceed) SaveSettings();
    AppHiddenF = true;
    if (SystemSettings.TrayModeF) {
        TrayEnable(Ttrayopenmode::jyotyu);
        TaskModeF = false;
    }
    if (!proceed) {
        event->ignore();
        return;
    }
    event->accept();
    // A hidden window's close ends nothing by itself.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void TVelvMainForm::SaveSettings()
{
    StoreViewState();
    SystemSettings.SplitterPos = Splitter1->sizes().value(1, SystemSettings.SplitterPos);
    const QRect screenArea = screen() ? screen()->virtualGeometry() : QRect(0, 0, 1280, 900);
    SaveSystemSettings(normalGeometry(), screenArea);
}

bool TVelvMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched->parent() == BackUPButtonBar &&
        (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        const QString caption =
            event->type() == QEvent::Enter && !AllModeF && ValidIndex(CurrentRecIndex)
                ? HoverCaption(DataRecList[CurrentRecIndex], watched->objectName())
                : QString();
        if (caption.isEmpty())
            UpdateWindowCaption(CurrentRecIndex);
        else
            setWindowTitle(caption);
        return false;
    }
    if (watched == BackUpList && event->type() == QEvent::Resize) {
        // The window or the splitter changed the list's size: the preview keeps to its
        // corner and the list to its scroll position.
        PlacePreview();
        if (ValidIndex(CurrentRecIndex) && BackUpList->topLevelItemCount() > 0)
            SelectList(CurrentRecIndex, DataRecList[CurrentRecIndex].SelectFileItem);
    } else if (watched == BackUpList && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up && BackUpList->currentIndex().row() == 0) {
            TabControl1->setFocus();
            return true;
        }
        IconPreviewTimer->start();
    } else if (BackUpList && watched == BackUpList->viewport() &&
               event->type() == QEvent::MouseButtonRelease) {
        // A click beside the rows still shows where the keyboard will start.
        if (BackUpList->topLevelItemCount() > 0 && BackUpList->selectedItems().isEmpty())
            BackUpList->selectionModel()->setCurrentIndex(BackUpList->model()->index(0, 0),
                                                          QItemSelectionModel::NoUpdate);
    } else if (watched == TabControl1) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down &&
                BackUpList->topLevelItemCount() > 0) {
                BackUpList->setFocus();
                return true;
            }
            break;
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            mTabPressed = mouse->button() == Qt::LeftButton;
            mTabPressPos = mouse->position().toPoint();
            break;
        }
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (!mTabPressed || (mouse->position().toPoint() - mTabPressPos).manhattanLength() < 5)
                break;
            mTabPressed = false;
            const int under = TabControl1->tabAt(mTabPressPos);
            if (under >= 0) TabControl1->setCurrentIndex(under);
            auto* drag = new QDrag(TabControl1);
            auto* data = new QMimeData;
            data->setData(kTabMime, QByteArray::number(under));
            drag->setMimeData(data);
            drag->exec(Qt::MoveAction);
            return true;
        }
        case QEvent::MouseButtonRelease:
            mTabPressed = false;
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (qobject_cast<QTabBar*>(drag->source()) && drag->mimeData()->hasFormat(kTabMime))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!qobject_cast<QTabBar*>(drop->source())) return true;
            TabControl1DragDrop(drop->position().toPoint());
            drop->acceptProposedAction();
            return true;
        }
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace velv
