/*
 * Lets a frameless window be dragged: an event filter on the target records where the left button
 * went down and, on each move, shifts the window by the cursor's offset from that point. For
 * example, a press at (10,10) followed by a move to (15,12) moves it by (5,2).
 */
#include "dialogkit/winmovable.h"

#include <QMouseEvent>
#include <QWidget>

WinMovable::WinMovable(QWidget *target) : m_target(target)
{
    m_target->installEventFilter(this);
}

bool WinMovable::eventFilter(QObject *obj, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        m_pressPos = mouse->position().toPoint();
        m_dragging = mouse->button() == Qt::LeftButton;
        break;
    }
    case QEvent::MouseMove:
        // A press at exactly (0, 0) is indistinguishable from "no press yet", so it never drags.
        if (!m_pressPos.isNull() && m_dragging) {
            const QPoint delta =
                static_cast<QMouseEvent *>(event)->position().toPoint() - m_pressPos;
            m_target->move(m_target->geometry().topLeft() + delta);
        }
        break;
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        break;
    default:
        break;
    }
    // Events are observed only, never consumed.
    return QObject::eventFilter(obj, event);
}
