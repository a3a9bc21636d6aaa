#pragma once
// The version box: the program's icon, name and versions, where its help pages are (a
// link that opens the folder) and the terms it comes under.

#include <QDialog>

namespace velv {

class TverForm : public QDialog
{
    Q_OBJECT
public:
    explicit TverForm(QWidget* parent = nullptr);
};

} // namespace velv
