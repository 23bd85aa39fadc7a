#pragma once

#include "dialogkit/winmovable.h"

#include <QDialog>

class QComboBox;

// Asks for the local database to write into: one of the existing "*.db" files of the data
// folder that can be written, or the name of a new one typed by the user (checked with
// LocalDb::fileNameProblem).
class LocalDbSelForm : public QDialog
{
    Q_OBJECT

public:
    explicit LocalDbSelForm(QWidget *parent = nullptr, const QString &proposedName = QString());

    // Runs the dialog modally. Returns the chosen database file name, ".db" appended when the
    // name does not end with it; empty when the dialog was cancelled.
    QString chooseName();

public slots:
    void onBtnOkPress();

private:
    QComboBox *m_cbLocalDbNames;
    WinMovable m_mover;
    QString m_chosenName;
};
