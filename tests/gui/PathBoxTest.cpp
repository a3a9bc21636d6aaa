// Path boxes take every path the system can take, whole, and refuse longer text with a
// message instead of cutting it.

#include "gui/PathBox.h"

#include "common/GuiSupport.h"
#include "common/TestSupport.h"
#include "dialogs/DirSelectForm.h"
#include "dialogs/PropatyForm.h"
#include "dialogs/SubCopyForm.h"
#include "dialogs/SystempropatyForm.h"
#include "mainwindow/MenteForm.h"
#include "settings/DataRec.h"
#include "settings/SystemSettings.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <memory>

namespace velv::test {
namespace {

// A path the way a user pastes it over the box's text.
void Paste(QLineEdit* box, const QString& text)
{
    box->selectAll();
    box->insert(text);
    QCoreApplication::processEvents(); // the refusal's message comes after the edit
}

// 214 characters: more than the 200 the boxes used to cut at.
QString LongPath()
{
    const QString path = TestRoot() + u'/' + QString(100, u'a') + u'/';
    return path + QString(214 - path.size(), u'b');
}

TEST(PathBox, EveryPathBoxTakesALongPathWholeAndRefusesOneTheSystemCannotTake)
{
    DataRecList.clear();
    NewDataRec(0, QStringLiteral("Work"));
    DataRecList.update(0, [&](TDataRec& r) { r.TagetDir = MakeTempDir(QStringLiteral("work")); });
    TpropatyForm property(0, {});
    TDirSelectForm chooser;
    TSystempropatyForm system(SystemSettings);
    TSubCopyForm sync;
    TMenteForm maintenance(0, false);
    const std::pair<QWidget*, const char*> boxes[] = {{&sync, "pathBox1"},
                                                      {&sync, "PathBox2"},
                                                      {&maintenance, "TagetDirBox"},
                                                      {&system, "SolidWorksPathBox"},
                                                      {&system, "AnsysPathBox"},
                                                      {&property, "TagetDirBox"},
                                                      {&property, "RevisionPathBox"},
                                                      {&property, "MirrorPathBox"},
                                                      {&property, "pathBox1_1"},
                                                      {&property, "PathBox1_2"},
                                                      {&property, "PathBox2_1"},
                                                      {&property, "PathBox2_2"},
                                                      {&chooser, "Edit1"}};
    // Fewer characters than bytes: the limit is counted in the file-name encoding.
    const QString tooLong = u'/' + QString(PathByteLimit() / 3, u'あ');
    ASSERT_LT(tooLong.size(), PathByteLimit());
    ASSERT_FALSE(PathFits(tooLong));
    const QString fits = u'/' + QString((PathByteLimit() - 2) / 3, u'あ');
    ASSERT_TRUE(PathFits(fits));

    for (const auto& [form, name] : boxes) {
        SCOPED_TRACE(name);
        QLineEdit* box = Child<QLineEdit>(form, name);
        ScopedResponder responder;
        Paste(box, LongPath());
        EXPECT_EQ(box->text(), LongPath());
        Paste(box, fits);
        EXPECT_EQ(box->text(), fits);
        EXPECT_TRUE(responder.texts().isEmpty());

        Paste(box, tooLong);
        EXPECT_EQ(box->text(), fits); // refused whole, never cut
        EXPECT_EQ(responder.texts(), QStringList{PathTooLongText(tooLong)});
    }
    DataRecList.clear();
}

// The fault as a user met it: a long target folder, OK, and the backup's folder is the one
// the user pasted.
TEST(PathBox, ALongTargetFolderIsKeptAndCreatedWhole)
{
    DataRecList.clear();
    NewDataRec(0, QStringLiteral("Work"));
    DataRecList.update(0, [&](TDataRec& r) { r.TagetDir = MakeTempDir(QStringLiteral("work")); });
    TpropatyForm property(0, {});
    property.show();
    Paste(Child<QLineEdit>(&property, "TagetDirBox"), LongPath());

    ScopedResponder responder;
    Child<QAbstractButton>(&property, "OKB")->click();

    EXPECT_EQ(property.result(), QDialog::Accepted) << responder.texts().join(u'|').toStdString();
    EXPECT_EQ(DataRecList.at(0).TagetDir, LongPath() + u'/');
    EXPECT_TRUE(QFileInfo(LongPath()).isDir());
    DataRecList.clear();
}

} // namespace
} // namespace velv::test
