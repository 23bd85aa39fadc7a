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
    const QString &chosenName() const { return m_chosenName; }
    qint64 chosenId() const { return m_chosenId; }

public slots:
    void onBtnOKPressed();

private:
    QComboBox *m_cbGroups;
    WinMovable m_mover;
    LocalDb &m_store;
    qint64 m_chosenId = 0;
    QString m_chosenName;
    QString m_listError;
};
