#pragma once
// The version box: the program's icon, name and data version, and a link to its web page.

#include <QDialog>

namespace velv {

class TverForm : public QDialog
{
    Q_OBJECT
public:
    explicit TverForm(QWidget* parent = nullptr);

    static QString HomePage();
};

} // namespace velv
