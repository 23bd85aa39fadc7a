#pragma once

#include <QMessageBox>
#include <QString>

// The program's message boxes: frameless, draggable, styled with the application style sheet,
// titled with the product title, without parent. Each runs modally (through execDialog) and
// returns when the box is closed.

// Shows `text` with `icon` and those of Yes, No, OK and Cancel (in that order) that `buttons`
// holds. Returns the button pressed, or QMessageBox::NoButton when the box was closed otherwise.
QMessageBox::StandardButton showMessageBox(QMessageBox::Icon icon, const QString &text,
                                           QMessageBox::StandardButtons buttons);

// A question with Yes and No; true only when Yes was pressed.
bool askYesNo(const QString &text);

void showWarning(const QString &text);
void showInformation(const QString &text);

// The error description box: "IDS_ERROR_OCCUR_DESC_%1" filled with `detail`.
void showError(const QString &detail);
