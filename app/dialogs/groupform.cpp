/*
 * Lets the user pick a contact group of one store in a frameless modal dialog. The constructor
 * fills an editable combo box with each group's name and its id as item data. A failure to list
 * the groups is kept as text rather than thrown. choose() either shows that error or runs the
 * dialog. The OK handler turns the typed text into m_chosenName and m_chosenId, which the getters
 * return afterwards.
 */
#include "app/dialogs/groupform.h"

#include "dialogkit/messagebox.h"
#include "dialogkit/modalseam.h"
#include "dialogkit/stylesheet.h"
#include "store/localdb.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <exception>

GroupForm::GroupForm(LocalDb &store, QWidget *parent)
    : QDialog(parent), m_cbGroups(new QComboBox(this)), m_mover(this), m_store(store)
{
    setObjectName(QStringLiteral("GroupForm"));
    resize(403, 146);
    setWindowTitle(QStringLiteral("Dialog")); // never shown: the window is frameless

    auto *label = new QLabel(tr("选择已有的组别或者输入新的组别:"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(20, 10, 361, 41);

    m_cbGroups->setObjectName(QStringLiteral("cbGroups"));
    m_cbGroups->setGeometry(20, 60, 361, 22);
    m_cbGroups->setEditable(true);

    auto *btnOK = new QPushButton(tr("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(98, 104, 75, 23);
    auto *btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(238, 104, 75, 23);
    connect(btnOK, &QPushButton::pressed, this, &GroupForm::onBtnOKPressed);
    connect(btnCancel, &QPushButton::pressed, this, &QDialog::reject);

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setStyleSheet(loadStyleSheet());

    // An exception here would abort construction; keeping its message lets choose() report it and
    // return false instead.
    try {
        const QList<ContactGroup> groups = m_store.listGroups();
        for (const ContactGroup &group : groups)
            m_cbGroups->addItem(group.name, group._id);
    } catch (const std::exception &e) {
        m_listError = QString::fromUtf8(e.what());
    }
}

bool GroupForm::choose()
{
    if (!m_listError.isEmpty()) {
        showError(m_listError);
        return false;
    }
    return execDialog(*this) == QDialog::Accepted;
}

void GroupForm::onBtnOKPressed()
{
    // Example: "  Friends " becomes "Friends"; text of only spaces becomes empty and is treated as
    // removing the contacts from their group.
    m_chosenName = m_cbGroups->currentText().trimmed();
    m_chosenId = 0;
    if (m_chosenName.isEmpty()) {
        // Declining the question returns without accept(), so the dialog stays open for another
        // choice.
        if (askYesNo(tr("IDS_CONFIRM_UNGROUP_CONTACTS")))
            accept();
        return;
    }
    // Exact and case-sensitive: with "Friends" listed, "friends" finds no item and keeps id 0, so
    // it counts as a new group.
    const int index = m_cbGroups->findText(m_chosenName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        m_chosenId = m_cbGroups->itemData(index).toLongLong();
    accept();
}
