#include "common/GuiSupport.h"
#include "common/TestSupport.h"
#include "dialogs/HotKeyEdit.h"
#include "dialogs/SystempropatyForm.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace velv;
using namespace Qt::StringLiterals;
using velv::test::Child;
using velv::test::MakeTempDir;
using velv::test::ScopedResponder;
using velv::test::WriteFile;

namespace {

struct Dialog
{
    explicit Dialog(const TSystemSettings& in) : form(in, 2) { form.show(); }
    QCheckBox* box(const char* name) { return Child<QCheckBox>(&form, name); }
    void click(const char* name) { Child<QAbstractButton>(&form, name)->click(); }
    // OK, and what it handed out.
    TSystemSettings ok()
    {
        click("OKB");
        EXPECT_EQ(form.result(), QDialog::Accepted);
        return form.settings();
    }
    TSystempropatyForm form;
};

// Each setting is shown by its box and comes back from it; random combinations make a box
// bound to the wrong setting show up.
TEST(SystemSettingsDialog, EverySettingHasItsBox)
{
    const QList<std::pair<const char*, bool TSystemSettings::*>> boxes = {
        {"printlev1chk", &TSystemSettings::printlev1},
        {"printlev2chk", &TSystemSettings::printlev2},
        {"printlev3chk", &TSystemSettings::printlev3},
        {"printlev4chk", &TSystemSettings::printlev4},
        {"RecycleChk", &TSystemSettings::RecycleChk},
        {"AppOpenAutoExecChk", &TSystemSettings::AppOpenAutoExecF},
        {"AppCloseAutoExecChk", &TSystemSettings::AppCloseAutoExecF},
        {"AppAutoSearchChk", &TSystemSettings::AppAutoSearchF},
        {"NotifySuccessChk", &TSystemSettings::NotifySuccessF},
    };
    for (unsigned round = 0; round < 4; ++round) {
        TSystemSettings in;
        in.TrayModeF = true; // keeps "StartVisible" as the box says
        in.StartVisible = round % 2;
        for (int k = 0; k < boxes.size(); ++k)
            in.*boxes[k].second = ((round * 7 + k * 3) % 5) < 2;
        Dialog d(in);
        for (const auto& [name, field] : boxes) {
            EXPECT_EQ(d.box(name)->isChecked(), in.*field) << name << " round " << round;
            d.box(name)->click();
        }
        d.click("SOpenchk");
        const TSystemSettings out = d.ok();
        for (const auto& [name, field] : boxes)
            EXPECT_EQ(out.*field, !(in.*field)) << name << " round " << round;
        EXPECT_EQ(out.StartVisible, !in.StartVisible) << "round " << round;
        EXPECT_TRUE(out.TrayModeF);
        // Settings the dialog does not show pass through untouched.
        EXPECT_EQ(out.SetupDoneF, in.SetupDoneF);
        EXPECT_EQ(out.WindowWidth, in.WindowWidth);
    }
}

TEST(SystemSettingsDialog, WithoutResidentModeTheWindowAlwaysOpens)
{
    TSystemSettings in;
    in.TrayModeF = true;
    in.StartVisible = true;
    Dialog d(in);
    auto* open = d.box("SOpenchk");
    EXPECT_TRUE(open->isEnabled());
    d.click("SOpenchk"); // unticked while resident...
    d.click("TrayModechk");
    EXPECT_FALSE(open->isEnabled()); // ...then resident mode switched off
    EXPECT_FALSE(open->isChecked());
    const TSystemSettings out = d.ok();
    EXPECT_FALSE(out.TrayModeF);
    EXPECT_TRUE(out.StartVisible);

    in.TrayModeF = false;
    in.StartVisible = false; // as a hand-edited file may have it
    Dialog off(in);
    EXPECT_FALSE(off.box("SOpenchk")->isEnabled());
    EXPECT_TRUE(off.ok().StartVisible);
}

// The shutdown box is the user's choice, open exactly while there are close-time copies
// for the shutdown to follow.
TEST(SystemSettingsDialog, ShutdownIsChosenWhereCloseTimeCopiesRun)
{
    for (const bool shutdown : {false, true})
        for (const bool closeCopies : {false, true}) {
            TSystemSettings in;
            in.ShutdownAfterF = shutdown;
            in.AppCloseAutoExecF = closeCopies;
            Dialog d(in);
            auto* box = d.box("AfterWinDownChk");
            EXPECT_EQ(box->text(), u"完了したらｼｬｯﾄﾀﾞｳﾝする(&S)");
            EXPECT_EQ(box->isChecked(), shutdown) << shutdown << closeCopies;
            EXPECT_EQ(box->isEnabled(), closeCopies) << shutdown << closeCopies;
            if (!closeCopies) {
                // The stored choice survives a dialog that never offered it.
                EXPECT_EQ(d.ok().ShutdownAfterF, shutdown);
                continue;
            }
            box->click();
            d.click("AppCloseAutoExecChk");
            EXPECT_FALSE(box->isEnabled());
            d.click("AppCloseAutoExecChk");
            EXPECT_TRUE(box->isEnabled());
            EXPECT_EQ(d.ok().ShutdownAfterF, !shutdown) << shutdown;
        }
}

// The hot key takes at least two of Ctrl, Alt and Shift; a key pressed with fewer gets
// the default Ctrl+Alt. What is stored reads back as the same key.
TEST(SystemSettingsDialog, HotKeyIsStoredAsShortcutText)
{
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* stored;
    };
    const QList<Case> cases = {
        {Qt::Key_B, Qt::ControlModifier | Qt::AltModifier, "Ctrl+Alt+B"},
        {Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+F5"},
        {Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, "Ctrl+Alt+Shift+Z"},
        {Qt::Key_B, Qt::NoModifier, "Ctrl+Alt+B"},
        {Qt::Key_B, Qt::ShiftModifier, "Ctrl+Alt+B"},
        {Qt::Key_B, Qt::ControlModifier, "Ctrl+Alt+B"},
        {Qt::Key_Backspace, Qt::NoModifier, ""},
    };
    for (const Case& c : cases) {
        Dialog d(TSystemSettings{});
        auto* hotKey = Child<THotKeyEdit>(&d.form, "HotKey1");
        EXPECT_EQ(hotKey->text(), u"Ctrl+Alt+A");
        QTest::keyClick(hotKey, c.key, c.modifiers);
        EXPECT_EQ(hotKey->text(), QString::fromLatin1(c.stored)) << c.stored;
        const QString stored = d.ok().HotKeyText;
        EXPECT_EQ(stored, QString::fromLatin1(c.stored));

        // Loaded again, the same text comes back unchanged.
        TSystemSettings again;
        again.HotKeyText = stored;
        Dialog reloaded(again);
        EXPECT_EQ(reloaded.ok().HotKeyText, stored);
    }

    // Modifier keys alone set nothing yet; text naming no key sets none.
    TSystemSettings odd;
    odd.HotKeyText = QStringLiteral("Ctrl+Alt+");
    Dialog d(odd);
    auto* hotKey = Child<THotKeyEdit>(&d.form, "HotKey1");
    EXPECT_TRUE(hotKey->text().isEmpty());
    QTest::keyClick(hotKey, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(hotKey->text().isEmpty());
}

// What the desktop lacks is said beside its control, and only then; the stored key passes
// through untouched for a session that has global keys.
TEST(SystemSettingsDialog, SaysWhatThisDesktopLacks)
{
    const struct
    {
        bool hotKey, tray;
    } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const auto& c : cases) {
        TSystemSettings in;
        in.HotKeyText = QStringLiteral("Ctrl+Alt+B");
        Dialog d(in);
        d.form.setSchedule({}, QStringLiteral("/opt/velvane/bin/velvane"));
        d.form.setDesktopAbilities({.HotKey = c.hotKey, .Tray = c.tray});
        auto* hotKeyLabel = Child<QLabel>(&d.form, "HotKeyUnavailableLabel");
        const std::string which = std::to_string(c.hotKey) + std::to_string(c.tray);
        EXPECT_EQ(!hotKeyLabel->isHidden(), !c.hotKey) << which;
        EXPECT_EQ(!Child<QLabel>(&d.form, "NoTrayLabel")->isHidden(), !c.tray) << which;
        // The command to bind in the desktop is the one that hands over to this instance.
        EXPECT_TRUE(hotKeyLabel->text().contains(QStringLiteral("/opt/velvane/bin/velvane")));
        EXPECT_EQ(d.ok().HotKeyText, QStringLiteral("Ctrl+Alt+B")) << which;
    }
}

TEST(SystemSettingsDialog, SolidWorksFolderIsKeptOnlyWhereTheProgramIs)
{
    const QString withProgram = MakeTempDir(QStringLiteral("sw"));
    WriteFile(withProgram + u"solidworksexplorer.exe", "MZ");
    const QString without = MakeTempDir(QStringLiteral("empty"));
    struct Case
    {
        const char* what;
        QString stored;
        QString shown;
        QString typed; // null: leave the box as loaded
        QString result;
    };
    const QList<Case> cases = {
        {"search found nothing", QStringLiteral("non"), QString(), QString(), QString()},
        {"known folder", withProgram, withProgram, QString(), withProgram},
        {"folder typed without its last /", QString(), QString(), withProgram.chopped(1),
         withProgram},
        {"program not there", withProgram, withProgram, without, withProgram},
        {"box emptied", withProgram, withProgram, QStringLiteral(""), QString()},
    };
    for (const Case& c : cases) {
        TSystemSettings in;
        in.SolidWorksDir = c.stored;
        Dialog d(in);
        auto* path = Child<QLineEdit>(&d.form, "SolidWorksPathBox");
        EXPECT_EQ(path->text(), c.shown) << c.what;
        if (!c.typed.isNull()) path->setText(c.typed);
        EXPECT_EQ(d.ok().SolidWorksDir, c.result) << c.what;
    }
}

// A schedule that could not start the program is refused while the dialog is still open,
// with the reason; the user can then switch it off. A path with blanks can be scheduled.
TEST(SystemSettingsDialog, ScheduleThatCannotStartTheProgramIsRefusedOnOk)
{
    ScopedResponder responder;
    Dialog d(TSystemSettings{});
    const QString quoted = QStringLiteral("/opt/a \"b\"/velvane");
    d.form.setSchedule({}, quoted);
    d.click("ScheduleDailyRadio");
    d.click("OKB");
    EXPECT_TRUE(d.form.isVisible());
    EXPECT_NE(d.form.result(), QDialog::Accepted);
    ASSERT_EQ(responder.texts().size(), 1);
    EXPECT_TRUE(responder.texts()[0].startsWith(u"ｽｹｼﾞｭｰﾙを設定できませんでした。"));
    EXPECT_TRUE(responder.texts()[0].contains(quoted));
    EXPECT_EQ(Child<QTabWidget>(&d.form, "PageControl1")->currentIndex(), 1);
    d.click("ScheduleOffRadio");
    d.ok();
    EXPECT_EQ(d.form.schedule().kind, ScheduleKind::Off);

    Dialog blanks(TSystemSettings{});
    blanks.form.setSchedule({}, QStringLiteral("/opt/my tools/velvane"));
    blanks.click("ScheduleLoginRadio");
    blanks.ok();
    EXPECT_EQ(blanks.form.schedule().kind, ScheduleKind::AtLogin);
    EXPECT_EQ(responder.texts().size(), 1);
}

// The application page has nothing to set and is not offered; its hidden values still
// pass through (SolidWorksFolderIsKeptOnlyWhereTheProgramIs).
TEST(SystemSettingsDialog, PagesHelpAndHiddenApplicationPage)
{
    Dialog d(TSystemSettings{});
    EXPECT_EQ(d.form.windowTitle(), u"システムの設定");
    auto* pages = Child<QTabWidget>(&d.form, "PageControl1");
    EXPECT_EQ(pages->currentIndex(), 0);
    QStringList titles;
    for (int p = 0; p < pages->count(); ++p)
        titles << pages->tabText(p);
    EXPECT_EQ(titles, (QStringList{u"全般"_s, u"起動と終了"_s}));
    EXPECT_FALSE(Child<QWidget>(&d.form, "ApplicationSheet")->isVisible());
    EXPECT_FALSE(Child<QGroupBox>(&d.form, "AppPathGroup")->isVisible());
    // The path box takes what the system takes (PathBoxTest).
    EXPECT_NE(Child<QLineEdit>(&d.form, "SolidWorksPathBox")->validator(), nullptr);
    QSignalSpy help(&d.form, &TSystempropatyForm::helpRequested);
    const QList<int> contexts = {4, 47};
    for (int p = 0; p < contexts.size(); ++p) {
        pages->setCurrentIndex(p);
        d.click("HelpB");
        EXPECT_EQ(help.takeFirst().at(0).toInt(), contexts[p]) << "page " << p;
    }
    QTest::keyClick(&d.form, Qt::Key_F1);
    EXPECT_EQ(help.takeFirst().at(0).toInt(), 47);

    // Cancel hands out the settings as they came in.
    TSystemSettings in;
    in.printlev2 = false;
    Dialog cancelled(in);
    cancelled.box("printlev2chk")->click();
    cancelled.click("BitBtn1");
    EXPECT_EQ(cancelled.form.result(), QDialog::Rejected);
    EXPECT_FALSE(cancelled.form.settings().printlev2);
}

} // namespace
