#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

// Lets a frameless window be dragged by any point of its surface with the left mouse button.
// Install one per window (held by value); it filters the window's events and never consumes
// them.
class WinMovable : public QObject
{
    Q_OBJECT

public:
    explicit WinMovable(QWidget *target);

    bool eventFilter(QObject *obj, QEvent *event) override;

private:
    QWidget *m_target;
    QPoint m_pressPos;
    bool m_dragging = false;
};
