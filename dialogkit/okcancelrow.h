#pragma once

#include <QString>

class QDialog;
class QPushButton;
class QRect;

// The OK / Cancel row of the small pickers: a widget "layoutWidget" at `geometry` holding
// "btnOK", a stretch and "btnClose". Cancel rejects the dialog; the caller connects OK. The texts
// come from the caller, translated in its own context.
struct OkCancelRow
{
    QPushButton *ok;
    QPushButton *cancel;
};

OkCancelRow addOkCancelRow(QDialog *dialog, const QRect &geometry, const QString &okText,
                           const QString &cancelText);
