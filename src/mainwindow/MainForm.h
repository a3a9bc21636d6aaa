#pragma once

#include <QMainWindow>

namespace velv {

// The main window. It receives the hand-over of a second start.
class TVelvMainForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TVelvMainForm(QWidget* parent = nullptr);

    // A second start of the program handed over its command line.
    void TrayOpenMessage(bool taskMode, const QString& argument);

    bool taskRequested() const { return mTaskRequested; }

signals:
    void taskModeRequested();

private:
    bool mTaskRequested = false;
};

} // namespace velv
