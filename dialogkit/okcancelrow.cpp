/*
 * Builds the row as a child of the dialog, so the dialog owns its widgets, and returns both
 * buttons to the caller.
 */
#include "dialogkit/okcancelrow.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRect>
#include <QSpacerItem>

OkCancelRow addOkCancelRow(QDialog *dialog, const QRect &geometry, const QString &okText,
                           const QString &cancelText)
{
    auto *row = new QWidget(dialog);
    row->setObjectName(QStringLiteral("layoutWidget"));
    row->setGeometry(geometry);
    auto *layout = new QHBoxLayout(row);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(6);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *ok = new QPushButton(okText, row);
    ok->setObjectName(QStringLiteral("btnOK"));
    layout->addWidget(ok);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *cancel = new QPushButton(cancelText, row);
    cancel->setObjectName(QStringLiteral("btnClose"));
    layout->addWidget(cancel);
    // Only Cancel is wired, and on press rather than on click; OK is left for the caller to
    // connect.
    QObject::connect(cancel, &QPushButton::pressed, dialog, &QDialog::reject);
    return {ok, cancel};
}
