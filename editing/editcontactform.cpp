/*
 * Runs the frameless dialog that hosts a ContactEditor for a new or an existing contact, and moves
 * when dragged through m_mover. Apply accepts only when a first or last name is given and, when a
 * database is set, no contact already has the composed full name. Cancel asks before rejecting.
 * After acceptance, the caller passes the combine rule and the original contact to getChanges.
 * That method reads the editor's current state and lists each added, updated and deleted entity by
 * type.
 */
#include "editing/editcontactform.h"

#include "dialogkit/messagebox.h"
#include "dialogkit/stylesheet.h"
#include "editing/contacteditor.h"
#include "store/contactcombinerule.h"
#include "store/localdb.h"

#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// The name parts an edit compares; the phonetic names are not edited.
const QStringList &nameColumns()
{
    // Prefix, first, middle, last and suffix: the same columns ContactEditor edits. The list is
    // built once and shared.
    static const QStringList columns{pim::dataColumn(5), pim::dataColumn(2), pim::dataColumn(4),
                                     pim::dataColumn(3), pim::dataColumn(6)};
    return columns;
}

// The returned pointer points into `list` and is valid only while that list lives. It is null when
// no entity has the id.
const Entity *findById(const QList<Entity> &list, qint64 id)
{
    for (const Entity &e : list) {
        if (e._id == id)
            return &e;
    }
    return nullptr;
}

} // namespace

EditContactForm::EditContactForm(const Contact *contact, LocalDb *db, QWidget *parent)
    : QDialog(parent), m_db(db), m_mover(this)
{
    setObjectName(QStringLiteral("EditContactForm"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Before the widgets exist: set afterwards, the sheet would restyle each of them again.
    setStyleSheet(loadStyleSheet());
    // Tall enough for a contact of a few items of each kind, as far as the screen allows.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // For example, 900 pixels of available height give min(720, 820) = 720, and 500 give 420,
    // raised to 480 below. With no screen the height is 640.
    const int height = screen ? std::min(720, screen->availableGeometry().height() - 80) : 640;
    resize(520, std::max(480, height));

    m_lbTitle = new QLabel(this);
    m_editor = new ContactEditor(this);
    m_btnSave = new QPushButton(tr("Apply"), this);
    m_btnCancel = new QPushButton(tr("Cancel"), this);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(5);
    layout->setContentsMargins(12, 12, 12, 12);

    m_lbTitle->setObjectName(QStringLiteral("lbTitle"));
    m_lbTitle->setMinimumHeight(25);
    m_lbTitle->setTextFormat(Qt::PlainText);
    layout->addWidget(m_lbTitle);
    layout->addWidget(m_editor, 1);

    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_btnSave->setObjectName(QStringLiteral("btnSave"));
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Return in a field must neither save nor ask to discard.
    m_btnSave->setAutoDefault(false);
    m_btnCancel->setAutoDefault(false);
    buttons->addWidget(m_btnSave);
    buttons->addSpacing(40);
    buttons->addWidget(m_btnCancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // This title stays only when no contact is given; the branch below replaces it otherwise.
    setWindowTitle(tr("新增联系人"));

    // Connected to pressed, so the action runs when the button goes down, not on release.
    connect(m_btnSave, &QPushButton::pressed, this, &EditContactForm::onBtnSavePressed);
    connect(m_btnCancel, &QPushButton::pressed, this, &EditContactForm::onBtnCancelPressed);

    if (contact) {
        m_editor->setContact(*contact);
        setWindowTitle(contact->full_name.isEmpty()
                           ? tr("IDS_NEW_CONTACT")
                           : tr("IDS_EDIT_CONTACT_%1").arg(contact->full_name));
    }
    // The window has no frame and so no title bar; this label shows the title inside the dialog.
    m_lbTitle->setText(windowTitle());
}

EditContactForm::~EditContactForm() = default;

void EditContactForm::keyPressEvent(QKeyEvent *event)
{
    // Neither key closes the dialog: a stray press must not lose or save an edit.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Enter) {
        // Accepting the event keeps QDialog from handling it, which would reject the dialog on
        // Escape.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void EditContactForm::onBtnCancelPressed()
{
    // The dialog stays open when the user declines.
    if (askYesNo(tr("IDS_CANCEL_EDIT_CONTACT_WILL_LOST_CHANGES_CONTINUE")))
        reject();
}

void EditContactForm::onBtnSavePressed()
{
    // Either name part is enough. Both are checked trimmed, so names of blanks alone are refused.
    if (m_editor->firstName().trimmed().isEmpty() && m_editor->lastName().trimmed().isEmpty()) {
        showWarning(tr("IDS_ENTER_FIRSTNAME_OR_LASTNAME"));
        return;
    }
    // With no database, the duplicate check is skipped and any named contact is accepted.
    if (m_db) {
        const QString fullName = composeFullName(m_editor->nameEntity());
        try {
            // A nonzero id means the name is already taken, so the dialog stays open for a change.
            if (m_db->findContactIdByName(fullName) != 0) {
                showWarning(tr("IDS_CONTACT_NAME_%1_EXIST").arg(fullName));
                return;
            }
        } catch (const std::exception &e) {
            // A failed lookup is reported and the dialog stays open rather than saving unchecked.
            showError(QString::fromUtf8(e.what()));
            return;
        }
    }
    accept();
}

// Compares the edited state with `contact`, the stored version, and returns changes in ascending
// type order.
ContactChanges EditContactForm::getChanges(const AbsContactCombineRule &rule,
                                           const Contact &contact) const
{
    ContactChanges changes;

    const Entity name = m_editor->nameEntity();
    const QList<Entity> storedNames = contact.entitiesOf(pim::ENTITY_NAME);
    // With no stored name, the edited name is added whether or not it is filled. Otherwise it is
    // updated only when one of the five name parts differs.
    if (storedNames.isEmpty()) {
        changes.append({pim::ENTITY_NAME, ContactChange::ACTION_ADDED, name});
        qDebug("action=ACTION_ADDED, type=pim::ENTITY_NAME, fullName=%s",
               qPrintable(composeFullName(name)));
    } else if (!combineEqualOn(storedNames.first(), name, nameColumns())) {
        changes.append({pim::ENTITY_NAME, ContactChange::ACTION_UPDATED, name});
        qDebug("action=ACTION_UPDATED, type=pim::ENTITY_NAME, fullName=%s",
               qPrintable(composeFullName(name)));
    }

    // Every kind the editor has a place for, in ascending type code, with what the user left.
    QList<std::pair<int, QList<Entity>>> edited = m_editor->sectionEntities();
    // An empty list for the photo means no entity is kept for that kind, so a stored photo is
    // deleted below.
    edited.append({pim::ENTITY_PHOTO, m_editor->hasPhoto() ? QList<Entity>{m_editor->photoEntity()}
                                                           : QList<Entity>{}});
    edited.append({pim::ENTITY_NICKNAME, {m_editor->nicknameEntity()}});
    edited.append({pim::ENTITY_NOTE, {m_editor->noteEntity()}});
    edited.append({pim::ENTITY_ORGANIZATION, {m_editor->organizationEntity()}});
    // Sorting by type puts the changes in ascending type code, whatever order the sections and
    // appended kinds came in.
    std::sort(edited.begin(), edited.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });

    QSet<qint64> kept;
    for (const auto &[type, entities] : edited) {
        const QStringList significant = rule.significantColumns(type);
        const QStringList compare = rule.compareColumns(type);
        const QList<Entity> stored = contact.entitiesOf(type);
        for (const Entity &e : entities) {
            // An entity with none of the rule's significant columns filled is dropped and not
            // kept. For example, a phone row whose number was cleared is skipped here, and its
            // stored original is then deleted below.
            if (combineIsEmpty(e, significant)) {
                qDebug("EditContactForm::getChanges, Empty Entity: type=%d, _id=%lld, srcId=%s",
                       type, static_cast<long long>(e._id), qPrintable(e.src_id));
                continue;
            }
            kept.insert(e._id);
            // An entity with id 0 was never stored, so it is added as it stands.
            if (e._id == 0) {
                changes.append({type, ContactChange::ACTION_ADDED, e});
                qDebug("action=ACTION_ADDED, type=%d", type);
                continue;
            }
            const Entity *original = findById(stored, e._id);
            // An id not found among the stored entities of this kind gives no change. A found one
            // is updated only when it differs on the rule's compare columns.
            if (!original || combineEqualOn(*original, e, compare))
                continue;
            changes.append({type, ContactChange::ACTION_UPDATED, e});
            qDebug("action=ACTION_UPDATED, type=%d {", type);
            for (const QString &column : compare) {
                qDebug("%s(cur)=%s", qPrintable(column), qPrintable(e.text(column)));
                qDebug("%s(src)=%s", qPrintable(column), qPrintable(original->text(column)));
            }
            qDebug("}");
        }
    }

    // Only the kinds the editor shows: a group membership, which it has no place for, stays.
    for (const auto &[type, entities] : edited) {
        // Any stored entity of a listed kind that was not kept has been removed or emptied by the
        // user, so it is deleted. The name kind is not in `edited` and is never deleted.
        for (const Entity &e : contact.entitiesOf(type)) {
            if (kept.contains(e._id))
                continue;
            changes.append({type, ContactChange::ACTION_DELETED, e});
            qDebug("action=ACTION_DELETED, type=%d, _id=%lld, srcId=%s", type,
                   static_cast<long long>(e._id), qPrintable(e.src_id));
        }
    }
    return changes;
}
