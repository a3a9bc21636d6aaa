#pragma once
// The tabs of the backups. A tab dragged onto another one asks to move its backup there;
// Down leaves for the file list.

#include <QTabBar>
#include <functional>

namespace velv {

class TBackUpTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit TBackUpTabBar(QWidget* parent = nullptr);

    // Down was pressed: true when the list took the focus (the key is used up then).
    std::function<bool()> OnDownKey;

signals:
    // A tab of this bar was dropped at `pos` (bar coordinates).
    void tabDropped(const QPoint& pos);

protected:
    bool event(QEvent* event) override;

private:
    QPoint mTabPressPos;
    bool mTabPressed = false;
};

} // namespace velv
