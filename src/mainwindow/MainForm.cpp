#include "mainwindow/MainForm.h"

#include "settings/StartUp.h"

namespace velv {

TVelvMainForm::TVelvMainForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("VelvMainForm"));
    setWindowTitle(QStringLiteral("Velvane"));
    resize(700, 560);
}

void TVelvMainForm::TrayOpenMessage(bool taskMode, const QString& argument)
{
    Q_UNUSED(argument);
    show();
    raise();
    activateWindow();
    AppHiddenF = false;
    TaskModeF = taskMode;
    if (taskMode) {
        mTaskRequested = true;
        emit taskModeRequested();
    }
}

} // namespace velv
