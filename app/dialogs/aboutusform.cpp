/*
 * Builds the frameless About box by hand, widget by widget, at fixed positions. It shows a title,
 * a 64-pixel icon view, the application name joined with kVersion, a one-line description, a
 * rich-text link to kHomePageUrl and an OK button that accepts. The icon is held in m_scene, which
 * the dialog parents and the view only displays. The shared style sheet is applied once all
 * children exist, so they take its rules too.
 */
#include "app/dialogs/aboutusform.h"

#include "dialogkit/stylesheet.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

AboutUsForm::AboutUsForm(QWidget *parent)
    : QDialog(parent), m_mover(this), m_scene(new QGraphicsScene(this))
{
    setObjectName(QStringLiteral("AboutUsForm"));
    resize(400, 194);
    setWindowTitle(QStringLiteral("Dialog")); // never shown: the window is frameless

    auto *lbTitle = new QLabel(tr("关于"), this);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    lbTitle->setGeometry(20, 10, 121, 16);

    auto *picApp = new QGraphicsView(this);
    picApp->setObjectName(QStringLiteral("picApp"));
    picApp->setGeometry(20, 40, 64, 64);
    picApp->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    picApp->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    picApp->setStyleSheet(QStringLiteral("background:Transparent;border:0;"));
    // The icon is drawn separately from the code; without it the box simply shows no picture.
    const QPixmap icon(QStringLiteral(":/main_icon"));
    // A pixmap that failed to load is null; the scene then stays empty and the view shows only its
    // transparent background.
    if (!icon.isNull())
        m_scene->addPixmap(icon.scaledToHeight(64, Qt::FastTransformation));
    picApp->setScene(m_scene);

    auto *lbProduct =
        new QLabel(tr("%1 v%2").arg(QObject::tr("Merivane"), QLatin1String(kVersion)), this);
    lbProduct->setObjectName(QStringLiteral("lbProduct"));
    lbProduct->setGeometry(100, 48, 281, 31);
    lbProduct->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *label = new QLabel(tr("Back up your iPhone contacts."), this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(100, 80, 221, 16);

    auto *lbHomePage = new QLabel(this);
    lbHomePage->setObjectName(QStringLiteral("lbHomePage"));
    lbHomePage->setGeometry(20, 120, 201, 16);
    lbHomePage->setTextFormat(Qt::RichText);
    // With external links enabled, the label itself opens the URL in the system browser when the
    // link is clicked; the dialog gets no signal for it.
    lbHomePage->setOpenExternalLinks(true);
    lbHomePage->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                            .arg(QLatin1String(kHomePageUrl), tr("Visit the Merivane home page")));

    auto *btnOK = new QPushButton(tr("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(160, 160, 75, 23);
    // Connected to pressed rather than clicked, so the dialog accepts as soon as the mouse button
    // goes down.
    connect(btnOK, &QPushButton::pressed, this, &QDialog::accept);

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setStyleSheet(loadStyleSheet());
}
