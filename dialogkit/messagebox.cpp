/*
 * Builds each message box on the stack with the product title, a WinMovable drag helper and the
 * style sheet. It runs the box through execDialog() so that an installed ModalSeam can answer it,
 * then maps the clicked button back to a standard button; the helpers below fix the icon and the
 * buttons.
 */
#include "dialogkit/messagebox.h"

#include "dialogkit/modalseam.h"
#include "dialogkit/stylesheet.h"
#include "dialogkit/winmovable.h"

#include <QAbstractButton>

QMessageBox::StandardButton showMessageBox(QMessageBox::Icon icon, const QString &text,
                                           QMessageBox::StandardButtons buttons)
{
    // Created with no buttons, so only those the loop adds appear, in the loop's order.
    QMessageBox box(icon, QObject::tr("Merivane"), text, QMessageBox::NoButton, nullptr);
    WinMovable mover(&box);
    box.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    box.setStyleSheet(loadStyleSheet());
    for (const QMessageBox::StandardButton button :
         {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok, QMessageBox::Cancel}) {
        if (buttons.testFlag(button))
            box.addButton(button);
    }
    execDialog(box);
    // clickedButton() is null when the box closed without a button press.
    return box.clickedButton() ? box.standardButton(box.clickedButton()) : QMessageBox::NoButton;
}

bool askYesNo(const QString &text)
{
    return showMessageBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void showWarning(const QString &text)
{
    showMessageBox(QMessageBox::Warning, text, QMessageBox::Ok);
}

void showInformation(const QString &text)
{
    showMessageBox(QMessageBox::Information, text, QMessageBox::Ok);
}

void showError(const QString &detail)
{
    showMessageBox(QMessageBox::Critical, QObject::tr("IDS_ERROR_OCCUR_DESC_%1").arg(detail),
                   QMessageBox::Ok);
}
