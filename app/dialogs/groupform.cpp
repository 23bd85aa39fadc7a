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
    : QDialog(parent), cbGroups_(new QComboBox(this)), mover_(this), store_(store)
{
    setObjectName(QStringLiteral("GroupForm"));
    resize(403, 146);
    setWindowTitle(QStringLiteral("Dialog")); // never shown: the window is frameless

    auto *label = new QLabel(tr("选择已有的组别或者输入新的组别:"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(20, 10, 361, 41);

    cbGroups_->setObjectName(QStringLiteral("cbGroups"));
    cbGroups_->setGeometry(20, 60, 361, 22);
    cbGroups_->setEditable(true);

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

    try {
        const QList<ContactGroup> groups = store_.listGroups();
        for (const ContactGroup &group : groups)
            cbGroups_->addItem(group.name, group._id);
    } catch (const std::exception &e) {
        listError_ = QString::fromUtf8(e.what());
    }
}

bool GroupForm::choose()
{
    if (!listError_.isEmpty()) {
        showError(listError_);
        return false;
    }
    return execDialog(*this) == QDialog::Accepted;
}

void GroupForm::onBtnOKPressed()
{
    chosenName_ = cbGroups_->currentText().trimmed();
    chosenId_ = 0;
    if (chosenName_.isEmpty()) {
        if (askYesNo(tr("IDS_CONFIRM_UNGROUP_CONTACTS")))
            accept();
        return;
    }
    const int index = cbGroups_->findText(chosenName_, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        chosenId_ = cbGroups_->itemData(index).toLongLong();
    accept();
}
