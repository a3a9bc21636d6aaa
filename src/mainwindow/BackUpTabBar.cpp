/*
 * Handles the tab bar's keys, mouse and drags in one event override. Down may hand the focus away
 * through OnDownKey. A left press followed by a move of five pixels or more starts a move-drag
 * that carries the pressed tab's index. A drop whose source is a tab bar is reported as a point
 * through tabDropped. Presses, releases, small moves and an unused Down still reach QTabBar.
 */
#include "mainwindow/BackUpTabBar.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace velv {

namespace {

// DragEnter and DragMove accept a drag only when its data carries this format.
const QString kTabMime = QStringLiteral("application/x-velvane-tab");

} // namespace

TBackUpTabBar::TBackUpTabBar(QWidget* parent) : QTabBar(parent)
{
    setObjectName(QStringLiteral("TabControl1"));
    setExpanding(false);
    setDrawBase(false);
    setAcceptDrops(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

bool TBackUpTabBar::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && OnDownKey && OnDownKey())
            return true;
        break;
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        mTabPressed = mouse->button() == Qt::LeftButton;
        mTabPressPos = mouse->position().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The distance is Manhattan length. From (10,4), a move to (13,6) measures 3+2=5 and
        // starts a drag; a move to (12,5) measures 3 and does not. Clearing the flag first means
        // one press starts at most one drag.
        if (!mTabPressed || (mouse->position().toPoint() - mTabPressPos).manhattanLength() < 5)
            break;
        mTabPressed = false;
        // The drag takes the tab under the press point, not under the current point. A press
        // beside every tab gives -1, and that -1 is still sent.
        const int under = tabAt(mTabPressPos);
        if (under >= 0) setCurrentIndex(under);
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setData(kTabMime, QByteArray::number(under));
        drag->setMimeData(data);
        drag->exec(Qt::MoveAction);
        return true;
    }
    case QEvent::MouseButtonRelease:
        mTabPressed = false;
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Drag events return true whether accepted or ignored, so QTabBar never receives them.
        if (qobject_cast<QTabBar*>(drag->source()) && drag->mimeData()->hasFormat(kTabMime))
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // A drop from anything but a tab bar is swallowed without a signal.
        if (!qobject_cast<QTabBar*>(drop->source())) return true;
        // Only the point is sent; the index packed into the mime data is not read here.
        emit tabDropped(drop->position().toPoint());
        drop->acceptProposedAction();
        return true;
    }
    default:
        break;
    }
    return QTabBar::event(event);
}

} // namespace velv
