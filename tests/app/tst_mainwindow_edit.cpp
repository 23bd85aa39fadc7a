// The window's edit commands, on a local database and on a simulated phone: adding and editing a
// contact, deleting contacts after the question, setting and clearing a group, deleting a group
// with its contacts, deleting a local database and clearing a phone; on a phone the phone then
// holds the change.

#include "editing/contactdisplayer.h"
#include "editing/editcontactform.h"
#include "editing/entitieseditors.h"
#include "tests/support/builders.h"
#include "tests/support/english.h"
#include "tests/support/phonefixture.h"
#include "tests/support/windowfixture.h"
#include "tools/phonesim/addressbook.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>

using namespace windowfixture;
using phonefixture::contactNamesOn;
using phonefixture::contactRecord;
using phonefixture::itemRecord;
using phonefixture::kPhoneEntity;
using phonefixture::udid;

namespace {

const QString kConfirmDelete = QStringLiteral("Confirm to delete selected contacts?");
const QString kDeleted = QStringLiteral("Successfully deleted contact.");

// Joins a file name onto LocalDb::dataFolder(). makeBook writes book.db there and the tests read
// it back through the same path. deleteDatabase also passes a tree caption here, so that check
// expects the caption to be the file name.
QString databasePath(const QString &fileName)
{
    return QDir(LocalDb::dataFolder()).filePath(fileName);
}

// book.db: Ann Lee (555-0101, in the group "Work"), Bob Stone (555-0102), Cleo Annerley.
void makeBook()
{
    // The contacts are listed as Ann, Bob, Cleo, so the tests use rows 0, 1 and 2 for them. Only
    // Ann is a member of "Work", which makes that group node list exactly one contact.
    makeDatabase(databasePath(QStringLiteral("book.db")),
                 {localPerson("Ann", "Lee", "555-0101"), localPerson("Bob", "Stone", "555-0102"),
                  localPerson("Cleo", "Annerley")},
                 std::make_shared<LocalDbCombineRule>(), QStringLiteral("Work"), {"Ann Lee"});
}

// The stored contacts, described one line each with their phones and groups.
QStringList
storedContacts(const QString &path,
               std::shared_ptr<AbsContactCombineRule> rule = std::make_shared<LocalDbCombineRule>())
{
    // Opens the file with a LocalDb of its own, apart from the window, so the assertions check
    // what reached the disk and not what the window shows. phoneAddEditDelete passes an
    // IOSContactCombineRule to read a phone's cache file.
    LocalDb db(path, std::move(rule));
    QStringList lines;
    for (const Contact &c : db.listContacts(0, QString())) {
        QString line = c.full_name;
        // Each phone number is added after a space, from data column 1. Each group is added in
        // brackets, from data column 2. For example, Ann gives "Ann Lee 555-0101 [Work]" and Cleo,
        // with neither, gives just "Cleo Annerley".
        for (const Entity &phone : c.entitiesOf(pim::ENTITY_PHONE))
            line += QLatin1Char(' ') + phone.text(pim::dataColumn(1));
        for (const Entity &group : c.entitiesOf(pim::ENTITY_GROUP))
            line += QStringLiteral(" [") + group.text(pim::dataColumn(2)) + QLatin1Char(']');
        lines << line;
    }
    return lines;
}

// The phone numbers a simulated phone holds, sorted.
QStringList phoneNumbersOn(const phonesim::PhoneSimulator &sim, const QString &phone)
{
    QStringList numbers;
    // Keeps only the records whose entity name is the phone entity and takes their "value" field.
    // The sort makes the result independent of record order: after the edit, the numbers read
    // "555-0103", "555-0111".
    for (const phonesim::Record &record : sim.records(phone)) {
        if (record.value(phonesim::kEntityNameKey).toString() == kPhoneEntity)
            numbers << record.value(QStringLiteral("value")).toString();
    }
    numbers.sort();
    return numbers;
}

QLineEdit *editorField(QDialog &dialog, const char *name)
{
    // Looks the field up by object name, so the form's line edits must carry exactly these names
    // for fillEditForm to reach them.
    return dialog.findChild<QLineEdit *>(QLatin1String(name));
}

// Fills the edit dialog like a user: the first and last name when given, a number typed into a
// new phone row when given, and Apply.
void fillEditForm(QDialog &dialog, const QString &first, const QString &last,
                  const QString &newNumber = QString())
{
    // A null QString leaves the field as the form filled it. editKeepsTheGroup passes QString()
    // for the first name so that "Ann" stays. A non-null empty string would instead overwrite the
    // field with nothing.
    if (!first.isNull())
        editorField(dialog, "txtFirstName")->setText(first);
    if (!last.isNull())
        editorField(dialog, "txtLastName")->setText(last);
    if (!newNumber.isEmpty()) {
        auto *phones = dialog.findChild<EntitiesEditor *>(QStringLiteral("wdPhone"));
        // add() makes a new phone row. The new row's field is taken to be the last direct child
        // QLineEdit named "txtValue" of the phone editor.
        phones->add();
        phones->findChildren<QLineEdit *>(QStringLiteral("txtValue"), Qt::FindDirectChildrenOnly)
            .last()
            ->setText(newNumber);
    }
    // The Save button is clicked with the mouse, so the form runs its own checks. If the form
    // refuses, the dialog is still visible afterwards, as newContactNamedLikeAStoredOne checks.
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btnSave")), Qt::LeftButton);
}

bool isQuestion(QDialog &dialog)
{
    // A message box counts as a question only if it offers a Yes button. The answer lambdas click
    // only on such boxes and return false for any other dialog.
    auto *box = qobject_cast<QMessageBox *>(&dialog);
    return box && box->standardButtons().testFlag(QMessageBox::Yes);
}

QString shownName(const Window &w)
{
    auto *panel = w.window->findChild<ContactDisplayer *>(QStringLiteral("wdContactInfo"));
    auto *name = panel->widget()->findChild<QLabel *>(QStringLiteral("lbName"));
    // Only the label's first line is returned. A text "Dora Aaron\n…" gives "Dora Aaron". If no
    // lbName label exists, the result is an empty string.
    return name ? name->text().section(QLatin1Char('\n'), 0, 0) : QString();
}

} // namespace

class TestMainWindowEdit : public QObject
{
    Q_OBJECT

private slots:
    // Installs English once so that every message text compared below is in English. init() clears
    // the application data before each test, so each test starts with no databases until it makes
    // its own.
    void initTestCase() { installEnglish(); }
    void init() { clearApplicationData(); }

    void keysAndMenus();
    void addContactToDatabase();
    void newContactNamedLikeAStoredOne();
    void editKeepsTheGroup();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void setAndClearGroup();
    void deleteGroupWithItsContacts();
    void deleteDatabase();
    void phoneAddEditDelete();
    void clearPhone();

private:
    // The window with book.db current.
    static void showBook(Window &w)
    {
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        // Waits until the window is exposed before selecting, so that later focus and key clicks
        // reach a visible window. child(0) is book.db when it is the only database.
        w.select(w.databases()->child(0));
    }
    static void selectRow(Window &w, int row)
    {
        // Focus goes to the list so that F2, Return and Delete clicks reach it. The current index
        // decides which contact the edit commands open.
        w.list()->setFocus();
        w.list()->setCurrentIndex(w.list()->model()->index(row, 0));
    }
};

void TestMainWindowEdit::keysAndMenus()
{
    makeBook();
    User user;
    Window w;
    // Actions are found by object name. Ctrl+N and Delete are the main window's shortcuts for new
    // contact and delete contacts.
    QCOMPARE(w.action("IDS_MI_NEW_CONTACT")->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    QCOMPARE(w.action("IDS_MI_DEL_CONTACTS")->shortcut(), QKeySequence(QKeySequence::Delete));

    showBook(w);
    selectRow(w, 1);
    // Opens the context menu directly while row 1 (Bob) is current, and finds it as the active
    // popup. Only actions that carry a shortcut are collected, in menu order.
    w.window->contactCreateContextMenu();
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QStringList shortcuts;
    for (QAction *action : menu->actions()) {
        if (!action->shortcut().isEmpty())
            shortcuts << action->objectName() + QLatin1Char('=') +
                             action->shortcut().toString(QKeySequence::PortableText);
    }
    menu->close();
    QCOMPARE(shortcuts, QStringList({"IDS_MI_EDIT_CONTACT=F2", "IDS_MI_DEL_SELECTIONS=Del"}));

    // Enter and F2 in the list open the current row; Escape leaves the dialog open, so Cancel
    // and Yes close it.
    QStringList titles;
    int openAfterEscape = 0;
    // For each edit form: record its title, press Escape, count it if still visible, then press
    // Cancel. Cancel raises "Discard the editing?", which the second branch answers with Yes. Two
    // openings therefore give two titles, a count of 2 and two questions.
    user.answerFirst = [&](QDialog &dialog) {
        if (auto *form = qobject_cast<EditContactForm *>(&dialog)) {
            titles << form->windowTitle();
            QTest::keyClick(form, Qt::Key_Escape);
            openAfterEscape += form->isVisible() ? 1 : 0;
            QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("btnCancel")),
                              Qt::LeftButton);
            return true;
        }
        return isQuestion(dialog) && clickBoxButton(dialog, QMessageBox::Yes);
    };
    // F2 acts on row 1, made current above, and opens Bob. Row 0 with Return then opens Ann, which
    // gives the title order compared below.
    QTest::keyClick(w.list(), Qt::Key_F2);
    selectRow(w, 0);
    QTest::keyClick(w.list(), Qt::Key_Return);
    QCOMPARE(titles, QStringList({"Edit Contact Bob Stone", "Edit Contact Ann Lee"}));
    QCOMPARE(openAfterEscape, 2);
    QCOMPARE(user.boxTexts(), QStringList({"Discard the editing?", "Discard the editing?"}));
}

void TestMainWindowEdit::addContactToDatabase()
{
    makeBook();
    User user;
    QString title;
    // Only the edit form is answered. Returning false for every other dialog leaves it unanswered
    // by this lambda.
    user.answerFirst = [&](QDialog &dialog) {
        if (dialog.objectName() != QLatin1String("EditContactForm"))
            return false;
        title = dialog.windowTitle();
        fillEditForm(dialog, QStringLiteral("Dora"), QStringLiteral("Aaron"),
                     QStringLiteral("555-0199"));
        return true;
    };
    Window w;
    showBook(w);

    // The Ctrl+N key is sent to the window itself, so the shortcut checked in keysAndMenus is what
    // opens the form.
    QTest::keyClick(w.window.get(), Qt::Key_N, Qt::ControlModifier);

    QCOMPARE(title, QStringLiteral("Add New Contact"));
    // The new contact is the last row, current and shown, although it sorts first.
    QCOMPARE(w.listedNames(), QStringList({"Ann Lee", "Bob Stone", "Cleo Annerley", "Dora Aaron"}));
    QCOMPARE(w.list()->currentIndex().row(), 3);
    QCOMPARE(shownName(w), QStringLiteral("Dora Aaron"));
    // The total label counts the new contact, going from three to four.
    QCOMPARE(w.total(), QStringLiteral("Total:4"));
    // Reading the file back shows the typed number stored as Dora's phone. Ann's "Work" membership
    // is untouched by the add.
    QCOMPARE(storedContacts(databasePath(QStringLiteral("book.db"))),
             QStringList({"Ann Lee 555-0101 [Work]", "Bob Stone 555-0102", "Cleo Annerley",
                          "Dora Aaron 555-0199"}));
}

void TestMainWindowEdit::newContactNamedLikeAStoredOne()
{
    makeBook();
    User user;
    bool refused = false;
    user.answerFirst = [&](QDialog &dialog) {
        if (dialog.objectName() == QLatin1String("EditContactForm")) {
            // "BOB stone" differs from the stored "Bob Stone" only in letter case, yet Save is
            // refused. The refusal message quotes the name as typed.
            fillEditForm(dialog, QStringLiteral("BOB"), QStringLiteral("stone"));
            // Refused: the dialog stays open; the user gives up.
            refused = dialog.isVisible();
            QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btnCancel")),
                              Qt::LeftButton);
            return true;
        }
        return isQuestion(dialog) && clickBoxButton(dialog, QMessageBox::Yes);
    };
    Window w;
    showBook(w);
    // Calls the menu slot directly instead of pressing Ctrl+N. The result is the same form.
    w.window->miNewContact();

    QVERIFY(refused);
    QCOMPARE(user.boxTexts(),
             QStringList({"Contact BOB stone has already existed.", "Discard the editing?"}));
    QCOMPARE(w.listedNames(), QStringList({"Ann Lee", "Bob Stone", "Cleo Annerley"}));
    // Cancelling after the refusal leaves the file with the original three contacts.
    QCOMPARE(storedContacts(databasePath(QStringLiteral("book.db"))).size(), 3);
}

void TestMainWindowEdit::editKeepsTheGroup()
{
    makeBook();
    User user;
    user.answerFirst = [&](QDialog &dialog) {
        if (dialog.objectName() != QLatin1String("EditContactForm"))
            return false;
        // Sets the number in the first "txtValue" field of the phone editor, which holds Ann's
        // existing number. This must happen before fillEditForm, because that call clicks Save.
        QLineEdit *number = dialog.findChild<EntitiesEditor *>(QStringLiteral("wdPhone"))
                                ->findChild<QLineEdit *>(QStringLiteral("txtValue"));
        number->setText(QStringLiteral("555-0111"));
        // QString() as the first name keeps "Ann", so only the last name changes to "Leigh".
        fillEditForm(dialog, QString(), QStringLiteral("Leigh"));
        return true;
    };
    Window w;
    showBook(w);
    selectRow(w, 0);
    // Emits the list's doubleClicked signal for the current row, as a double click would, which
    // opens the edit form.
    w.list()->doubleClicked(w.list()->currentIndex());

    // The row shows the new values in place, and the panel shows them.
    QCOMPARE(w.listedNames(), QStringList({"Ann Leigh", "Bob Stone", "Cleo Annerley"}));
    // Column 1 of the row shows the phone, so the new number appears there without reloading the
    // list.
    QCOMPARE(w.list()->model()->index(0, 1).data().toString(), QStringLiteral("555-0111"));
    QCOMPARE(shownName(w), QStringLiteral("Ann Leigh"));
    // "[Work]" is still on Ann after the edit, so saving the form keeps her group membership.
    QCOMPARE(storedContacts(databasePath(QStringLiteral("book.db"))),
             QStringList({"Ann Leigh 555-0111 [Work]", "Bob Stone 555-0102", "Cleo Annerley"}));
}

void TestMainWindowEdit::deleteAsksFirst_data()
{
    // Runs the test twice: once answering the question with Yes, once with No.
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestMainWindowEdit::deleteAsksFirst()
{
    QFETCH(bool, yes);
    makeBook();
    User user;
    user.answerFirst = [&](QDialog &dialog) {
        return isQuestion(dialog) &&
               clickBoxButton(dialog, yes ? QMessageBox::Yes : QMessageBox::No);
    };
    Window w;
    showBook(w);
    w.list()->setFocus();
    // Rows 0 and 2 (Ann and Cleo) are added to the selection as whole rows. Bob is left out.
    w.list()->selectionModel()->select(w.list()->model()->index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w.list()->selectionModel()->select(w.list()->model()->index(2, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);

    QTest::keyClick(w.list(), Qt::Key_Delete);

    // With Yes, the question is followed by the success message. With No, only the question
    // appears and nothing is removed.
    QCOMPARE(user.boxTexts(),
             yes ? QStringList({kConfirmDelete, kDeleted}) : QStringList{kConfirmDelete});
    const QStringList left =
        yes ? QStringList{"Bob Stone"} : QStringList{"Ann Lee", "Bob Stone", "Cleo Annerley"};
    QCOMPARE(w.listedNames(), left);
    // The total follows the remaining count: "Total:1" after Yes, "Total:3" after No.
    QCOMPARE(w.total(), QStringLiteral("Total:%1").arg(left.size()));
    QCOMPARE(storedContacts(databasePath(QStringLiteral("book.db"))).size(), left.size());
}

void TestMainWindowEdit::setAndClearGroup()
{
    makeBook();
    User user;
    QString groupName;
    QStringList offered;
    user.answerFirst = [&](QDialog &dialog) {
        // Records the groups the combo box offers, types the wanted name into its edit text, and
        // presses OK.
        if (dialog.objectName() == QLatin1String("GroupForm")) {
            auto *groups = dialog.findChild<QComboBox *>(QStringLiteral("cbGroups"));
            offered = comboTexts(groups);
            groups->setEditText(groupName);
            QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btnOK")),
                              Qt::LeftButton);
            return true;
        }
        return isQuestion(dialog) && clickBoxButton(dialog, QMessageBox::Yes);
    };
    Window w;
    showBook(w);
    const QString path = databasePath(QStringLiteral("book.db"));

    // A new group, named in the dialog.
    groupName = QStringLiteral("Friends");
    // Bob (row 1) and Cleo (row 2) are selected for the new group "Friends".
    w.list()->selectionModel()->select(w.list()->model()->index(1, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w.list()->selectionModel()->select(w.list()->model()->index(2, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w.window->miContactSetGroup();
    // Only "Work" exists before this call, so it is the only group offered.
    QCOMPARE(offered, QStringList{"Work"});
    // The new group becomes a node under book.db, listed before "Work".
    QCOMPARE(w.captions(w.databases()->child(0)), QStringList({"Friends", "Work"}));
    QCOMPARE(storedContacts(path),
             QStringList({"Ann Lee 555-0101 [Work]", "Bob Stone 555-0102 [Friends]",
                          "Cleo Annerley [Friends]"}));

    // An existing group in other letter case: the member carries the group's own name.
    groupName = QStringLiteral("work");
    selectRow(w, 1);
    w.list()->selectionModel()->select(w.list()->model()->index(1, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w.window->miContactSetGroup();
    // The typed "work" matches the existing group, and Bob is stored as "[Work]" with the group's
    // own letter case.
    QCOMPARE(storedContacts(path).value(1), QStringLiteral("Bob Stone 555-0102 [Work]"));

    // An empty name takes the selected contacts out of their group, after the question.
    groupName = QString();
    // A null groupName leaves the edit text empty, so Ann and Bob are removed from their groups
    // after the question. Cleo keeps "[Friends]".
    w.list()->selectionModel()->select(w.list()->model()->index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w.list()->selectionModel()->select(w.list()->model()->index(1, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w.window->miContactSetGroup();
    QCOMPARE(storedContacts(path),
             QStringList({"Ann Lee 555-0101", "Bob Stone 555-0102", "Cleo Annerley [Friends]"}));
    // The boxes in order: one success for each of the two group assignments, then the removal
    // question, then its success.
    QCOMPARE(user.boxTexts(),
             QStringList({"Successfuly set Contact Group", "Successfuly set Contact Group",
                          "Confirm to remove seleted member from the Group?",
                          "Successfuly set Contact Group"}));
}

void TestMainWindowEdit::deleteGroupWithItsContacts()
{
    makeBook();
    User user;
    user.answerFirst = [&](QDialog &dialog) {
        return isQuestion(dialog) && clickBoxButton(dialog, QMessageBox::Yes);
    };
    Window w;
    showBook(w);
    // The first child of book.db is the "Work" group node. Its list shows only Ann.
    w.select(w.databases()->child(0)->child(0));
    QCOMPARE(w.listedNames(), QStringList{"Ann Lee"});

    w.tree()->setFocus();
    // The Delete key on the focused tree deletes the current group node after the question,
    // together with its contacts.
    QTest::keyClick(w.tree(), Qt::Key_Delete);

    QCOMPARE(user.boxTexts(), QStringList({"Confirm to delete the Group?", kDeleted}));
    // No group nodes remain, the current node goes back to the database, and Ann is gone from both
    // the list and the file.
    QCOMPARE(w.captions(w.databases()->child(0)), QStringList());
    QCOMPARE(ItemModelMainTree::nodeOf(w.tree()->currentIndex()), w.databases()->child(0));
    QCOMPARE(w.listedNames(), QStringList({"Bob Stone", "Cleo Annerley"}));
    QCOMPARE(storedContacts(databasePath(QStringLiteral("book.db"))),
             QStringList({"Bob Stone 555-0102", "Cleo Annerley"}));
}

void TestMainWindowEdit::deleteDatabase()
{
    makeBook();
    // A second database is made so that one is left after the deletion.
    makeDatabase(databasePath(QStringLiteral("other.db")), {localPerson("Eve", "Moss")});
    User user;
    user.answerFirst = [&](QDialog &dialog) {
        return isQuestion(dialog) && clickBoxButton(dialog, QMessageBox::Yes);
    };
    Window w;
    showBook(w);
    // Whichever database is first in the tree gets deleted. Its caption is kept to check later
    // that the node and the file are both gone.
    const QString deleted = w.databases()->child(0)->caption;
    w.window->miTreeDel();

    QCOMPARE(user.boxTexts(), QStringList({"Confirm to delete this Local Database?",
                                           "Successfully deleted Local Database."}));
    QCOMPARE(w.databases()->childCount(), 1);
    QVERIFY(w.captions(w.databases()) != QStringList{deleted});
    QVERIFY(!QFileInfo::exists(databasePath(deleted)));
}

void TestMainWindowEdit::phoneAddEditDelete()
{
    phonefixture::SimulatedPhones phones;
    // Two contact records and one phone record. The phone record's number, 555-0101, later shows
    // as Ann's number in the checks below.
    phones.addPhone(
        udid(1), QStringLiteral("Ann's iPhone"),
        {{"1", contactRecord({{"first name", "Ann"}, {"last name", "Lee"}})},
         {"2", contactRecord({{"first name", "Bob"}, {"last name", "Stone"}})},
         {"3/1/0", itemRecord(kPhoneEntity, {{"value", "555-0101"}, {"type", "mobile"}}, {"1"})}});
    User user;
    // answerFirst calls whatever edit holds at that moment. Each step of the test assigns a new
    // lambda, so the form is filled differently for add and for edit.
    std::function<void(QDialog &)> edit;
    user.answerFirst = [&](QDialog &dialog) {
        if (dialog.objectName() == QLatin1String("EditContactForm")) {
            edit(dialog);
            return true;
        }
        return isQuestion(dialog) && clickBoxButton(dialog, QMessageBox::Yes);
    };
    Window w;
    // Polls for up to 15000 ms until the simulated phone appears under the devices node.
    QTRY_COMPARE_WITH_TIMEOUT(w.devices()->childCount(), 1, 15000);
    w.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));

    // Added: on the phone with its number, and listed last.
    edit = [](QDialog &dialog) {
        fillEditForm(dialog, QStringLiteral("Cleo"), QStringLiteral("Annerley"),
                     QStringLiteral("555-0103"));
    };
    w.window->miNewContact();
    QCOMPARE(w.listedNames(), QStringList({"Ann Lee", "Bob Stone", "Cleo Annerley"}));
    QCOMPARE(contactNamesOn(phones.sim, udid(1)),
             QStringList({"Ann Lee", "Bob Stone", "Cleo Annerley"}));
    // The new contact's number reaches the phone next to Ann's. The sorted list gives "555-0101",
    // "555-0103".
    QCOMPARE(phoneNumbersOn(phones.sim, udid(1)), QStringList({"555-0101", "555-0103"}));

    // Edited: Ann's name and number change on the phone.
    edit = [](QDialog &dialog) {
        // Changes Ann's existing number from 555-0101 to 555-0111. With Cleo's number, the sorted
        // list becomes "555-0103", "555-0111".
        dialog.findChild<EntitiesEditor *>(QStringLiteral("wdPhone"))
            ->findChild<QLineEdit *>(QStringLiteral("txtValue"))
            ->setText(QStringLiteral("555-0111"));
        fillEditForm(dialog, QString(), QStringLiteral("Leigh"));
    };
    selectRow(w, 0);
    w.window->miContactEdit();
    QCOMPARE(contactNamesOn(phones.sim, udid(1)),
             QStringList({"Ann Leigh", "Bob Stone", "Cleo Annerley"}));
    QCOMPARE(phoneNumbersOn(phones.sim, udid(1)), QStringList({"555-0103", "555-0111"}));
    QCOMPARE(w.listedNames().first(), QStringLiteral("Ann Leigh"));

    // Deleted after the question: gone from the phone and from the list.
    selectRow(w, 1);
    w.window->miFileDelete();
    QCOMPARE(contactNamesOn(phones.sim, udid(1)), QStringList({"Ann Leigh", "Cleo Annerley"}));
    QCOMPARE(w.listedNames(), QStringList({"Ann Leigh", "Cleo Annerley"}));
    // The phone's local cache file, read with the iOS rule, matches the phone: the two remaining
    // contacts with their numbers.
    QCOMPARE(storedContacts(cacheFile(udid(1)), std::make_shared<IOSContactCombineRule>()),
             QStringList({"Ann Leigh 555-0111", "Cleo Annerley 555-0103"}));
    QCOMPARE(user.errors(), QStringList());
}

void TestMainWindowEdit::clearPhone()
{
    phonefixture::SimulatedPhones phones;
    phones.addPhone(udid(1), QStringLiteral("Ann's iPhone"),
                    {{"1", contactRecord({{"first name", "Ann"}, {"last name", "Lee"}})},
                     {"2", contactRecord({{"first name", "Bob"}, {"last name", "Stone"}})}});
    User user;
    user.answerFirst = [&](QDialog &dialog) {
        return isQuestion(dialog) && clickBoxButton(dialog, QMessageBox::Yes);
    };
    Window w;
    QTRY_COMPARE_WITH_TIMEOUT(w.devices()->childCount(), 1, 15000);
    // Selects the phone's node, so the tree delete command applies to the phone.
    w.select(w.devices()->child(0));

    w.window->miTreeDel();

    // After the connection tips.
    QCOMPARE(user.boxTexts().mid(1),
             QStringList({"Confrim to clear all iPhone contacts?", kDeleted}));
    // Every contact is gone from the phone, and the list and total are empty.
    QCOMPARE(contactNamesOn(phones.sim, udid(1)), QStringList());
    QCOMPARE(w.listedNames(), QStringList());
    QCOMPARE(w.total(), QStringLiteral("Total:0"));
}

QTEST_MAIN(TestMainWindowEdit)
#include "tst_mainwindow_edit.moc"
