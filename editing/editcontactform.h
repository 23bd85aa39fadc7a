#pragma once

#include "dialogkit/winmovable.h"
#include "store/contactchange.h"

#include <QDialog>

class AbsContactCombineRule;
class ContactEditor;
class LocalDb;
class QLabel;
class QPushButton;

// The dialog in which a contact is added or edited: the contact editor with Apply and Cancel.
// Apply checks the name (and, for a new contact, that the store holds no contact of that name);
// afterwards getChanges() tells what the edit added, updated and deleted.
//
// Child names: "lbTitle", the editor "wdEditContact", "btnSave", "btnCancel".
class EditContactForm : public QDialog
{
    Q_OBJECT

public:
    // `contact` is loaded into the editor when given. `db`, when given, is the store in which a
    // new contact's name must not exist yet; the window passes it for new contacts only. Neither
    // is owned; both must outlive the dialog.
    EditContactForm(const Contact *contact, LocalDb *db, QWidget *parent = nullptr);
    ~EditContactForm() override;

    ContactEditor *editor() const { return m_editor; }

    // The change set of the edit against `contact`, the contact given to the constructor, under
    // the store's merging rule: the name first (updated, or added when the contact has none),
    // then per kind with a section in the editor, in ascending type code, the rows added and
    // updated; then the stored entities of those kinds no row kept, as deleted. Rows whose
    // significant columns are all empty are dropped. Kinds the editor has no place for (group
    // memberships) are left alone.
    ContactChanges getChanges(const AbsContactCombineRule &rule, const Contact &contact) const;

public slots:
    void onBtnSavePressed();
    void onBtnCancelPressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *m_lbTitle = nullptr;
    ContactEditor *m_editor = nullptr;
    QPushButton *m_btnSave = nullptr;
    QPushButton *m_btnCancel = nullptr;
    LocalDb *m_db;
    WinMovable m_mover;
};
