/*
 * Builds the version dialog: the program's icon to the left of a column holding the title, the
 * program and data-format versions, a link to the help folder and the licence line, with an OK
 * button underneath. Each widget gets an object name, so it can be found with findChild. A click
 * on the link goes through linkActivated to the folder opener, not to a browser.
 */
#include "mainwindow/VersionForm.h"

#include "gui/Help.h"
#include "gui/ImageList.h"
#include "platform/Shell.h"
#include "settings/BackupListFile.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace velv {

namespace {

// The label has no parent here. It is reparented to the dialog once the layout it sits in is
// installed on the dialog.
QLabel* NamedLabel(const QString& name, const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    return label;
}

} // namespace

TverForm::TverForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TverForm"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    icon->setPixmap(VelvIcon(QStringLiteral("velvane")).pixmap(48, 48));
    auto* title = new QLabel(QStringLiteral("Velvane Ver") + QString::fromUtf16(kDataVersionText));
    title->setObjectName(QStringLiteral("TitleLabel"));
    QFont f = title->font();
    // The title is 1.4 times the label's default point size and bold; for example, 9 pt becomes
    // 12.6 pt.
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    title->setFont(f);
    auto* version =
        NamedLabel(QStringLiteral("VersionLabel"), QStringLiteral("ﾌﾟﾛｸﾞﾗﾑ %1 / ﾃﾞｰﾀ形式 %2")
                                                       .arg(QStringLiteral(VELV_PROGRAM_VERSION),
                                                            QString::fromUtf16(kDataVersionText)));
    // The pages are there even without a browser: the folder opens in the file manager.
    const QString help = HelpDir();
    auto* link = NamedLabel(
        QStringLiteral("HelpFolderLabel"),
        QStringLiteral("ﾍﾙﾌﾟ: <a href=\"%1\">%2</a>")
            .arg(QUrl::fromLocalFile(help).toString(QUrl::FullyEncoded), help.toHtmlEscaped()));
    // Without these flags the label would draw the anchor but not let it be clicked or reached
    // from the keyboard.
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The lambda captures the path by value, so it stays valid after the constructor returns.
    connect(link, &QLabel::linkActivated, this, [help] { ShowFolderReported(help); });
    auto* licence = NamedLabel(QStringLiteral("LicenceLabel"),
                               QStringLiteral("ﾗｲｾﾝｽ: ﾌﾟﾛﾌﾟﾗｲｴﾀﾘ (© Brindle SoftWare)"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    text->addWidget(title);
    text->addWidget(version);
    text->addWidget(link);
    text->addWidget(licence);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    // The text column takes stretch 1, so extra width goes to the text while the icon stays at the
    // top.
    top->addLayout(text, 1);
    // Giving the layout this dialog as parent installs it, which reparents every widget so the
    // dialog owns and deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
}

} // namespace velv
