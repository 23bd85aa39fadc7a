#pragma once

#include "dialogkit/winmovable.h"

#include <QDialog>

class LocalDb;
class QComboBox;

// Asks for the contact group of a store: an existing group, a new name, or an empty name to take
// contacts out of their group.
class GroupForm : public QDialog
{
    Q_OBJECT

public:
    // Lists the groups of `store` (not owned; only read here).
    explicit GroupForm(LocalDb &store, QWidget *parent = nullptr);

    // Runs the dialog modally; true when the user confirmed. When the store's groups could not
    // be listed, shows that error and returns false without running the dialog.
    bool choose();

    // After choose() returned true: the trimmed name (empty: remove the contacts from their
    // group) and the id of the existing group of exactly that name (0: none, a new group).
    const QString &chosenName() const { return chosenName_; }
    qint64 chosenId() const { return chosenId_; }

public slots:
    void onBtnOKPressed();

private:
    QComboBox *cbGroups_;
    WinMovable mover_;
    LocalDb &store_;
    qint64 chosenId_ = 0;
    QString chosenName_;
    QString listError_;
};
