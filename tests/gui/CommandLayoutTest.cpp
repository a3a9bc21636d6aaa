// The command layout: actions, menus, tool bars, the copy buttons and the caption.

#include "MainWindowFixture.h"
#include "dialogs/DirSelectForm.h"
#include "dialogs/FileOpenForm.h"
#include "dialogs/FolderSelectForm.h"
#include "dialogs/NamedCopyForm.h"
#include "dialogs/PropatyForm.h"
#include "dialogs/SubCopyForm.h"
#include "dialogs/SystempropatyForm.h"
#include "mainwindow/MenteForm.h"
#include "settings/FileListModel.h"

#include <QAction>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QToolBar>
#include <cmath>
#include <functional>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

// Where a key reaches what it is bound to: the whole window, or the widgets it was added to
// (with their children, for WidgetWithChildrenShortcut).
struct KeyHolder
{
    // Text for the failure message: the kind, object name and caption.
    QString name;
    Qt::ShortcutContext context;
    // For an action, the widgets and menus it was added to; for a QShortcut, its parent.
    QList<QWidget*> widgets;
};

// Walks up the parent chain; a widget counts as within itself.
bool Within(QWidget* inner, QWidget* outer)
{
    for (QWidget* w = inner; w; w = w->parentWidget())
        if (w == outer) return true;
    return false;
}

// Qt answers a key that two holders reach at once with "Ambiguous shortcut overload" and
// runs neither.
bool Overlap(const KeyHolder& a, const KeyHolder& b)
{
    const auto wide = [](const KeyHolder& h) {
        return h.context == Qt::WindowShortcut || h.context == Qt::ApplicationShortcut;
    };
    // A window-wide or application-wide holder clashes with any other holder of the same key.
    if (wide(a) || wide(b)) return true;
    // Otherwise two holders clash on a shared widget, or when one reaches a child of the other's
    // widget through WidgetWithChildrenShortcut.
    for (QWidget* x : a.widgets)
        for (QWidget* y : b.widgets)
            if (x == y || (a.context == Qt::WidgetWithChildrenShortcut && Within(y, x)) ||
                (b.context == Qt::WidgetWithChildrenShortcut && Within(x, y)))
                return true;
    return false;
}

// The keys that two actions or shortcuts of `window` answer together.
QStringList AmbiguousKeys(QWidget* window)
{
    QMap<QString, QList<KeyHolder>> holders;
    // Gathers actions added to the window, those owned anywhere below it and those added to any
    // child widget; the set keeps each action once.
    QSet<QAction*> actions(window->actions().cbegin(), window->actions().cend());
    for (QAction* a : window->findChildren<QAction*>())
        actions.insert(a);
    for (QWidget* w : window->findChildren<QWidget*>())
        for (QAction* a : w->actions())
            actions.insert(a);
    for (QAction* a : std::as_const(actions)) {
        QList<QWidget*> widgets;
        // The widgets among the objects the action is associated with, menus and tool buttons
        // included.
        for (QObject* o : a->associatedObjects())
            if (auto* w = qobject_cast<QWidget*>(o)) widgets << w;
        // Each non-empty key of the action is filed under its text, so holders of "Ctrl+O" end up
        // in one list.
        for (const QKeySequence& key : a->shortcuts())
            if (!key.isEmpty())
                holders[key.toString()].append({u"action "_s + a->objectName() + u' ' + a->text(),
                                                a->shortcutContext(), widgets});
    }
    for (QShortcut* s : window->findChildren<QShortcut*>())
        holders[s->key().toString()].append({u"shortcut "_s + s->objectName(),
                                             s->context(),
                                             {qobject_cast<QWidget*>(s->parent())}});
    QStringList ambiguous;
    // Each pair of holders of one key is compared once, giving lines like "Ctrl+O: action A /
    // action B".
    for (auto it = holders.cbegin(); it != holders.cend(); ++it)
        for (qsizetype i = 0; i < it->size(); ++i)
            for (qsizetype j = i + 1; j < it->size(); ++j)
                if (Overlap(it->at(i), it->at(j)))
                    ambiguous << it.key() + u": "_s + it->at(i).name + u" / "_s + it->at(j).name;
    return ambiguous;
}

// Ctrl+O of "フォルダを開く" did nothing: the list's menu entry held the same key as the
// command. No key of any window reaches two of its actions.
TEST_F(MainWindowTest, NoTwoActionsOfAWindowShareAKey)
{
    AddBackUp(u"Work"_s, 3);
    const QString target = DataRecList.at(0).TagetDir;
    auto main = Open(0);
    // Factories, so each window is built only when its turn comes and can be deleted right after.
    const QList<std::pair<const char*, std::function<QWidget*()>>> windows = {
        {"main window", [&main] { return static_cast<QWidget*>(main.get()); }},
        {"property", [] { return new TpropatyForm(0); }},
        {"system settings", [] { return new TSystempropatyForm(TSystemSettings{}); }},
        {"sync copy", [] { return new TSubCopyForm; }},
        {"maintenance", [] { return new TMenteForm(0, false); }},
        {"named copy", [&target] { return new TNamedCopyForm(target + u"a.dwg"_s); }},
        {"folder chooser", [&target] { return new TDirSelectForm(target); }},
        {"folder selector", [&target] { return new TFolderSelectForm({}, target, {}); }},
        {"file browser", [&target] { return new TFileOpenForm(0, target, {}); }},
    };
    for (const auto& [name, make] : windows) {
        QWidget* window = make();
        EXPECT_EQ(AmbiguousKeys(window), QStringList()) << name;
        // The main window belongs to its unique_ptr; only the windows built here are deleted.
        if (window != main.get()) delete window;
    }
    // The menu entries still show the keys.
    const QMenu* popup = Child<QMenu>(main.get(), u"PopupMenu1"_s);
    // The popup entry's caption carries the key after a tab.
    QStringList captions;
    for (const QAction* a : popup->actions())
        captions << a->text();
    EXPECT_TRUE(captions.contains(u"フォルダを開く(&O)...\tCtrl+O"_s))
        << captions.join(u'|').toStdString();
}

TEST_F(MainWindowTest, WindowCaptionLabelAndAgeIcon)
{
    const int i = AddBackUp(u"Work"_qs);
    auto form = Open(0);
    QLabel* age = Child<QLabel>(form.get(), u"EndBackUpImage"_qs);
    struct Case
    {
        int daysAgo; // -1: never
        const char16_t* icon;
    };
    // The icon changes at 30 and 60 days: 0 to 29 days give bit5, 30 to 59 bit4, and 60 days or
    // never give bit3.
    for (const Case& c : {Case{-1, u"bit3"}, Case{0, u"bit5"}, Case{29, u"bit5"}, Case{30, u"bit4"},
                          Case{59, u"bit4"}, Case{60, u"bit3"}}) {
        DataRecList.update(i, [&](TDataRec& r) {
            // LastBackUp2 holds a day number, so today minus the days gives the backup's age.
            r.LastBackUp2 = c.daysAgo < 0 ? -1 : TodayNumber() - c.daysAgo;
        });
        // The icon is read again after each refresh of the caption.
        form->UpdateWindowCaption(i);
        EXPECT_EQ(age->property("imageName").toString(), QString::fromUtf16(c.icon)) << c.daysAgo;
    }
    EXPECT_EQ(form->windowTitle(), u"Velvane ＞ BackUP:[ "_qs + DataRecList.at(i).TagetDir + u" ]");
    EXPECT_EQ(Child<QLabel>(form.get(), u"TagetDirLabel"_qs)->text(), u"＜BackUp 未実施＞");
    // Checking "all" turns the caption and the first optional copy to every backup and disables
    // the second; unchecking brings back the unset caption.
    form->action(u"ALLBackUpAction"_qs)->setChecked(true);
    EXPECT_EQ(form->windowTitle(), u"Velvane ＞すべてを対象");
    EXPECT_EQ(form->action(u"OptionCopy1Action"_qs)->text(), u"同期ｺﾋﾟｰ");
    EXPECT_FALSE(form->action(u"OptionCopy2Action"_qs)->isEnabled());
    form->action(u"ALLBackUpAction"_qs)->setChecked(false);
    EXPECT_EQ(form->action(u"OptionCopy1Action"_qs)->text(), u"<未設定>");
}

TEST_F(MainWindowTest, CopyButtonsShowWhatTheyWouldDoInTheCaption)
{
    const int i = AddBackUp(u"Work"_qs);
    TDataRec rec = DataRecList.at(i);
    rec.SubFoldercopyF = true;
    rec.MirroringF = true;
    rec.SycCopy2Name = u"図面"_qs;
    DataRecList.replace(i, rec);
    auto form = Open(0);
    const QString home = form->windowTitle();
    // The enter event puts the button's command into the caption; it is read before the leave
    // event sends it back.
    const auto hover = [&form](const char16_t* button) {
        QWidget* w = Child<QWidget>(form.get(), QString::fromUtf16(button));
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(w, &enter);
        const QString caption = form->windowTitle();
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w, &leave);
        return caption;
    };
    const QString t = rec.TagetDir, m = rec.MirrorPath;
    EXPECT_EQ(hover(u"TBItem12"), u"Velvane ＞ RevisionCopy:[ "_qs + t + u" ] with SubFolder");
    EXPECT_EQ(hover(u"MirrorCopyB"),
              u"Velvane ＞ AddCopy:[ "_qs + t + u" -> " + m + u" ] with SubFolder");
    // Changed after the window is open: the hover captions follow the record at the time of the
    // hover.
    DataRecList.update(i, [](TDataRec& r) {
        r.MirrorDelF = true;
        r.SubFoldercopyF = false;
    });
    EXPECT_EQ(hover(u"MirrorCopyB"), u"Velvane ＞ Mirror:[ "_qs + t + u" <-> " + m + u" ]");
    EXPECT_EQ(hover(u"OptionCopyB1"), u"Velvane ＞ Copy1:<未設定>"_qs);
    EXPECT_EQ(hover(u"OptionCopyB2"), u"Velvane ＞ Copy2:[ 図面 ]"_qs);
    EXPECT_EQ(form->windowTitle(), home);
    DataRecList.update(i, [](TDataRec& r) { r.MirroringF = false; });
    // With mirroring off, the mirror button leaves the caption as it was.
    EXPECT_EQ(hover(u"MirrorCopyB"), home);
    form->action(u"ALLBackUpAction"_qs)->setChecked(true);
    EXPECT_EQ(hover(u"TBItem12"), u"Velvane ＞すべてを対象"_qs);
}

TEST_F(MainWindowTest, CommandLayoutHasEveryNamedActionWithCaptionKeyAndImage)
{
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
    struct Case
    {
        const char16_t* name;
        const char16_t* text;
        const char16_t* key;
        bool image;
    };
    // The expected caption, key and whether an image is set, one row per named action; an empty
    // key means no shortcut.
    const Case cases[] = {
        {u"FileOpenAction", u"ｱｲﾃﾑを開く(&N)", u"Return", true},
        {u"FolderOpenAction", u"ﾌｫﾙﾀﾞを開く(&O)...", u"Ctrl+O", true},
        {u"OpenExplolerAction", u"参照(&E)...", u"Ctrl+E", true},
        {u"FindErrAction", u"Err検索(&R)", u"Ctrl+R", false},
        {u"BackUpAction", u"BackUP(&B)", u"", true},
        {u"CreateNewBackUpAction", u"新しいﾊﾞｯｸｱｯﾌﾟを追加(&N)", u"", true},
        {u"FileCopyAction", u"ｺﾋﾟｰ(&C)", u"Ctrl+C", true},
        {u"PasteAction", u"貼り付け(&P)", u"Ctrl+V", true},
        {u"CopyAction", u"名前を付けてｺﾋﾟｰ(&F)...", u"Ctrl+F", false},
        {u"RenameAction", u"ﾘﾈｰﾑ(&R)", u"F2", true},
        {u"DellistAction", u"ﾘｽﾄから削除(&D)", u"Ctrl+X", true},
        {u"DelFileAction", u"削除(&X)", u"Del", true},
        {u"StopAction", u"中止(&X)", u"", true},
        {u"VersionAction", u"ﾊﾞｰｼﾞｮﾝ情報...", u"", false},
    };
    for (const Case& c : cases) {
        QAction* a = form->findChild<QAction*>(QString::fromUtf16(c.name));
        ASSERT_NE(a, nullptr) << QString::fromUtf16(c.name).toStdString();
        EXPECT_EQ(a->text(), QString::fromUtf16(c.text));
        // QKeySequence of the empty string is empty, so the empty rows check that the action has
        // no key at all.
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromUtf16(c.key)));
        EXPECT_EQ(!a->icon().isNull(), c.image) << QString::fromUtf16(c.name).toStdString();
    }
    QStringList menus;
    for (QAction* m : form->menuBar()->actions())
        menus << m->text();
    EXPECT_EQ(menus, (QStringList{u"ファイル(&F)"_qs, u"バックアップ(&B)"_qs, u"編集(&E)"_qs,
                                  u"設定(&S)"_qs, u"ヘルプ(&H)"_qs}));
    for (const char16_t* bar : {u"FileToolBar", u"BackUPButtonBar", u"SettingToolBar"})
        EXPECT_NE(form->findChild<QToolBar*>(QString::fromUtf16(bar)), nullptr);
    for (const char16_t* button : {u"TBItem12", u"MirrorCopyB", u"OptionCopyB1", u"OptionCopyB2"})
        EXPECT_NE(form->findChild<QWidget*>(QString::fromUtf16(button)), nullptr);
    // Counts every action in these menus, separators included.
    EXPECT_EQ(Child<QMenu>(form.get(), u"PopupMenu1"_qs)->actions().size(), 11);
    EXPECT_EQ(Child<QMenu>(form.get(), u"TabPopupMenu"_qs)->actions().size(), 8);

    // Menus carry their own captions; an entry still runs its command and follows its state.
    QStringList file;
    // Separators are left out, so only the seven captions are compared.
    for (QAction* a : Child<QMenu>(form.get(), u"FileMenu"_qs)->actions())
        if (!a->isSeparator()) file << a->text();
    EXPECT_EQ(file,
              (QStringList{u"アイテムを開く(&N)\tReturn"_qs, u"フォルダを開く(&O)...\tCtrl+O"_qs,
                           u"参照(&E)..."_qs, u"Err検索(&R)"_qs, u"最新のログを開く(&L)"_qs,
                           u"ログのフォルダを開く(&D)"_qs, u"終了(&X)"_qs}));
    QAction* version = Child<QMenu>(form.get(), u"HelpMenu"_qs)->actions().last();
    EXPECT_EQ(version->text(), u"バージョン情報..."_qs);
    // Disabling the action greys out the Help menu's version entry as well.
    form->action(u"VersionAction"_qs)->setEnabled(false);
    EXPECT_FALSE(version->isEnabled());
    QAction* sync1 = form->findChild<QAction*>(u"OpCopyMenu1"_qs);
    ASSERT_NE(sync1, nullptr);
    EXPECT_EQ(sync1->text(), form->action(u"OptionCopy1Action"_qs)->text());
    QString browsed;
    // Records the folder a file browser opens on and cancels every dialog shown.
    const WhenDialogShows answer([&](QDialog* dialog) {
        if (auto* browser = qobject_cast<TFileOpenForm*>(dialog))
            browsed = browser->currentFolder();
        dialog->reject();
    });
    // The tab menu's first entry opens the file browser.
    Child<QMenu>(form.get(), u"TabPopupMenu"_qs)->actions().first()->trigger();
    EXPECT_EQ(browsed, DataRecList.at(0).TagetDir); // the browser on the target folder
}

} // namespace
