#include "mainwindow/VersionForm.h"

#include "gui/ImageList.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "settings/BackupListFile.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velv {

QString TverForm::HomePage()
{
    return QStringLiteral("https://velvane.example.org/");
}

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
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    title->setFont(f);
    auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(HomePage()));
    link->setObjectName(QStringLiteral("LinkLabel"));
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(link, &QLabel::linkActivated, this, [this](const QString& url) {
        if (!OpenWithDefaultApplication(url)) InfoBox(OpenFailedText(url));
        accept();
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    text->addWidget(title);
    text->addWidget(link);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
}

} // namespace velv
