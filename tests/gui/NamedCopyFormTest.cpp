/*
 * Tests the dialog that copies a file under a new name. A NamedCopy helper builds TNamedCopyForm
 * on a file path, finds its edit box and OK button by object name, and Submit types a name and
 * clicks OK. One test shows that submitting a name that already exists keeps the dialog open and
 * proposes the next free numbered name. The other shows that control characters are refused with
 * one message, that a typed path keeps only its file-name part, and that the cancel button
 * rejects.
 */
#include "dialogs/NamedCopyForm.h"

#include "common/TestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace velv;
using velv::test::MakeTempDir;
using velv::test::ScopedResponder;
using velv::test::WriteFile;

namespace {

struct NamedCopy
{
    TNamedCopyForm form;
    // These initializers run after form is built only because form is declared first; moving these
    // members above it would search a form not yet constructed.
    QLineEdit* edit = form.findChild<QLineEdit*>(u"Edit1"_qs);
    QPushButton* ok = form.findChild<QPushButton*>(u"OKButton"_qs);

    // open() shows the dialog without blocking, so the test can go on to type and click.
    explicit NamedCopy(const QString& path) : form(path) { form.open(); }
    void Submit(const QString& text)
    {
        edit->setText(text);
        QTest::mouseClick(ok, Qt::LeftButton);
    }
};

TEST(NamedCopyForm, KeepingTheProposedNameOffersTheNextFreeCopyName)
{
    const QString dir = MakeTempDir(u"named"_qs);
    WriteFile(dir + u"a.txt", "a");
    WriteFile(dir + u"a_(001).txt", "a");
    NamedCopy dialog(dir + u"a.txt");
    ASSERT_TRUE(dialog.edit && dialog.ok);
    EXPECT_EQ(dialog.form.windowTitle(), u"名前を付けてコピー");
    EXPECT_EQ(dialog.edit->text(), u"a.txt");
    EXPECT_EQ(dialog.form.curdir, dir);

    // a.txt and a_(001).txt both exist, so the dialog stays open and proposes a_(002).txt instead.
    dialog.Submit(u"a.txt"_qs);
    EXPECT_TRUE(dialog.form.isVisible());
    EXPECT_EQ(dialog.edit->text(), u"a_(002).txt");
    dialog.Submit(dialog.edit->text());
    EXPECT_EQ(dialog.form.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.form.newName(), u"a_(002).txt");
}

TEST(NamedCopyForm, TakesTheFileNamePartAndRefusesControlCodes)
{
    const QString dir = MakeTempDir(u"named2"_qs);
    WriteFile(dir + u"a.txt", "a");
    {
        ScopedResponder responder;
        NamedCopy dialog(dir + u"a.txt");
        dialog.Submit(u"x\ty.txt"_qs);
        EXPECT_TRUE(dialog.form.isVisible());
        EXPECT_EQ(responder.texts().size(), 1);
        dialog.Submit(u"elsewhere/b.txt"_qs);
        EXPECT_EQ(dialog.form.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.form.newName(), u"b.txt");
    }
    NamedCopy cancelled(dir + u"a.txt");
    QTest::mouseClick(cancelled.form.findChild<QPushButton*>(u"CanselButton"_qs), Qt::LeftButton);
    EXPECT_EQ(cancelled.form.result(), QDialog::Rejected);
}

} // namespace
