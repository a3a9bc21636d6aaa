#pragma once
// Asks for the name of a copy of one file in its own folder. It takes the file's full path
// and hands back the new file name; keeping the proposed name turns it into the next free
// copy name instead of closing.

#include <QDialog>
#include <memory>

namespace Ui {
class TNamedCopyForm;
}

namespace velv {

class TNamedCopyForm : public QDialog
{
    Q_OBJECT
public:
    explicit TNamedCopyForm(const QString& path, QWidget* parent = nullptr);
    ~TNamedCopyForm() override;

    // The file name chosen (after Accepted).
    QString newName() const { return mNewName; }

    QString fname;  // the proposed file name
    QString curdir; // its folder, with the trailing "/"
    QString sfname; // the name the dialog started with

private:
    void OKButtonClick();

    std::unique_ptr<Ui::TNamedCopyForm> ui;
    QString mNewName;
};

} // namespace velv
