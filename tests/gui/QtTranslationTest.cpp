// Qt's own texts in Japanese: the standard buttons of the program's boxes.

#include "gui/QtTranslation.h"

#include "gui/MessageBoxes.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTranslator>
#include <gtest/gtest.h>

namespace velv::test {
namespace {

// "はい(&Y)" reads "はい" on screen.
QString Shown(const QAbstractButton* button)
{
    QString text = button->text();
    text.remove(QStringLiteral("&"));
    const qsizetype mnemonic = text.indexOf(u'(');
    return mnemonic > 0 ? text.left(mnemonic) : text;
}

TEST(QtTranslation, StandardButtonsOfAQuestionSpeakJapanese)
{
    QTranslator* translator = InstallQtTranslation();
    if (!translator)
        GTEST_SKIP() << "Qt's Japanese translation (qt6-translations-l10n) is not installed";
    const auto box =
        MakeMessageBox({QStringLiteral("削除します。よろしいですか?"), Buttons::YesNo});
    EXPECT_EQ(Shown(box->button(QMessageBox::Yes)), u"はい");
    EXPECT_EQ(Shown(box->button(QMessageBox::No)), u"いいえ");
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

} // namespace
} // namespace velv::test
