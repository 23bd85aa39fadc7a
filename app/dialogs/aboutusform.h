#pragma once

#include "dialogkit/winmovable.h"

#include <QDialog>

class QGraphicsScene;

// The About box: product title and version, the application icon and a link to the home page.
// The caller runs it modally.
class AboutUsForm : public QDialog
{
    Q_OBJECT

public:
    explicit AboutUsForm(QWidget *parent = nullptr);

    static constexpr const char *kVersion = "3.0.01";
    static constexpr const char *kHomePageUrl = "https://www.velmorandix.com/merivane/";

private:
    WinMovable m_mover;
    QGraphicsScene *m_scene;
};
