#include "dialogkit/winmovable.h"

#include <QMouseEvent>
#include <QWidget>

WinMovable::WinMovable(QWidget *target) : target_(target)
{
    target_->installEventFilter(this);
}

bool WinMovable::eventFilter(QObject *obj, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        pressPos_ = mouse->position().toPoint();
        dragging_ = mouse->button() == Qt::LeftButton;
        break;
    }
    case QEvent::MouseMove:
        // A press at exactly (0, 0) is indistinguishable from "no press yet", so it never drags.
        if (!pressPos_.isNull() && dragging_) {
            const QPoint delta =
                static_cast<QMouseEvent *>(event)->position().toPoint() - pressPos_;
            target_->move(target_->geometry().topLeft() + delta);
        }
        break;
    case QEvent::MouseButtonRelease:
        dragging_ = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(obj, event);
}
