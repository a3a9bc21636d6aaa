/*
 * Splits the given path at its last "/" into the folder and the proposed name. On OK the dialog
 * either puts a free copy name into the box and stays open, or accepts with the typed name.
 */
#include "dialogs/NamedCopyForm.h"

#include "engine/FileActions.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "ui_NamedCopyForm.h"

#include <QPushButton>

namespace velv {

TNamedCopyForm::TNamedCopyForm(const QString& path, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TNamedCopyForm>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    const qsizetype slash = path.lastIndexOf(u'/');
    fname = path.mid(slash + 1);
    curdir = path.left(slash + 1);
    sfname = fname;
    ui->Edit1->setText(fname);
    connect(ui->OKButton, &QPushButton::clicked, this, &TNamedCopyForm::OKButtonClick);
    connect(ui->CanselButton, &QPushButton::clicked, this, &QDialog::reject);
}

TNamedCopyForm::~TNamedCopyForm() = default;

void TNamedCopyForm::OKButtonClick()
{
    const QString text = ui->Edit1->text();
    // Only the part after the last "/" is kept, so a typed path cannot put the copy into another
    // folder.
    const QString t = text.mid(text.lastIndexOf(u'/') + 1);
    // An empty box falls back to the starting name, so the next free copy name is offered.
    if (t.isEmpty() || t == sfname || IsSameFile(curdir + sfname, curdir + t)) {
        // A copy onto the file itself would be no copy: offer the next free copy name.
        ui->Edit1->setText(UniqueCopyName(curdir, t.isEmpty() ? sfname : t));
        return;
    }
    // A non-empty message means the name is refused; the dialog stays open.
    if (const QString why = InvalidFileNameMessage(t); !why.isEmpty()) {
        InfoBox(why);
        return;
    }
    mNewName = t;
    accept();
}

} // namespace velv
