// What the windows say is said in this desktop's words: no other system's file manager or
// shutdown, no made-up address. Every text a user can read is gathered from each window.

#include "MainWindowFixture.h"
#include "dialogs/DirSelectForm.h"
#include "dialogs/FileOpenForm.h"
#include "dialogs/FolderSelectForm.h"
#include "dialogs/PropatyForm.h"
#include "dialogs/SubCopyForm.h"
#include "dialogs/SystempropatyForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <functional>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

// Every caption, label, tool tip and menu item under `root`, with the object it belongs to.
QList<std::pair<QString, QString>> ReadableTexts(const QWidget* root)
{
    QList<std::pair<QString, QString>> texts{{root->objectName(), root->windowTitle()}};
    const auto add = [&texts](const QObject* o, const QString& text) {
        if (!text.isEmpty()) texts.append({o->objectName(), text});
    };
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        add(w, w->toolTip());
        if (const auto* b = qobject_cast<const QAbstractButton*>(w)) add(b, b->text());
        if (const auto* l = qobject_cast<const QLabel*>(w)) add(l, l->text());
        if (const auto* g = qobject_cast<const QGroupBox*>(w)) add(g, g->title());
        if (const auto* m = qobject_cast<const QMenu*>(w)) add(m, m->title());
        if (const auto* t = qobject_cast<const QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i)
                add(t, t->tabText(i));
    }
    for (const QAction* a : root->findChildren<QAction*>()) {
        add(a, a->text());
        add(a, a->toolTip());
    }
    return texts;
}

class WordsOfThisSystemTest : public MainWindowTest
{
};

TEST_F(WordsOfThisSystemTest, NoWindowSpeaksOfAnotherSystem)
{
    AddBackUp(u"Work"_s, 1);
    const QString target = DataRecList.at(0).TagetDir;
    auto main = Open(0);
    const QList<std::pair<const char*, std::function<QWidget*()>>> windows = {
        {"main window", [&main] { return static_cast<QWidget*>(main.get()); }},
        {"property", [] { return new TpropatyForm(0); }},
        {"system settings", [] { return new TSystempropatyForm(TSystemSettings{}); }},
        {"sync copy", [] { return new TSubCopyForm; }},
        {"folder chooser", [&target] { return new TDirSelectForm(target); }},
        {"folder selector", [&target] { return new TFolderSelectForm({}, target, {}); }},
        {"file browser", [&target] { return new TFileOpenForm(0, target, {}); }},
    };
    const QStringList foreign = {u"エクスプローラ"_s, u"ｴｸｽﾌﾟﾛｰﾗ"_s, u"Windows"_s, u"example."_s};
    int fileManagerTexts = 0;
    for (const auto& [name, make] : windows) {
        QWidget* window = make();
        for (const auto& [object, text] : ReadableTexts(window)) {
            for (const QString& word : foreign)
                EXPECT_FALSE(text.contains(word))
                    << name << ' ' << object.toStdString() << ": " << text.toStdString();
            // Tool buttons show "..." beside their icon; the tool tip names them.
            const bool fileManager =
                object.startsWith(u"OpenExplorerB") || object.startsWith(u"ExplorerItem");
            if (fileManager && text != u"...") {
                EXPECT_TRUE(text.startsWith(u"ﾌｧｲﾙﾏﾈｰｼﾞｬ"_s))
                    << name << ' ' << object.toStdString() << ": " << text.toStdString();
                ++fileManagerTexts;
            }
        }
        if (window != main.get()) delete window;
    }
    // The buttons of the property (5), sync copy, both choosers and the browser, the items of
    // the choosers (2) and the browser (2), each item with its tool tip.
    EXPECT_GE(fileManagerTexts, 13);
}

} // namespace
