// The edit dialog: its titles, the name checks on Apply (blank names, names the store holds
// already), Cancel and the keys that must not close it, and the change set an edit gives.

#include "dialogkit/modalseam.h"
#include "editing/contacteditor.h"
#include "editing/editcontactform.h"
#include "editing/entitieseditors.h"
#include "store/contactcombinerule.h"

#include "tests/editing/samplecontact.h"
#include "tests/support/english.h"
#include "tests/support/storefixture.h"
#include "tests/support/widgetdriver.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Returns the column key the entity accessors take for data column n; codes are read from column 2
// and custom labels from column 3.
const QString &col(int n)
{
    return pim::dataColumn(n);
}

using Edit = std::function<void(ContactEditor &)>;

// Finds a section of the editor by object name anywhere under it, or null.
EntitiesEditor *section(const ContactEditor &editor, const char *name)
{
    return editor.findChild<EntitiesEditor *>(QLatin1String(name));
}

// Direct children only, so the row index counts widgets of that name in child order; value() gives
// null past the last row.
template <class W>
W *rowWidget(const ContactEditor &editor, const char *sectionName, const char *widget, int row)
{
    return section(editor, sectionName)
        ->findChildren<W *>(QLatin1String(widget), Qt::FindDirectChildrenOnly)
        .value(row);
}

// Sets the text of a line edit found by object name, the way the edits below change single fields.
void setField(ContactEditor &editor, const char *name, const QString &text)
{
    editor.findChild<QLineEdit *>(QLatin1String(name))->setText(text);
}

// A change as the tables write it: "<type> <action> <_id>", the action as added, updated or
// deleted.
QString describe(const ContactChange &change)
{
    // Index 0 is a placeholder, and value() gives an empty word for an action outside the list;
    // for example type 3, action 2 and _id 17 read "3 updated 17".
    static const QStringList actions{"?", "added", "updated", "deleted"};
    return QStringLiteral("%1 %2 %3")
        .arg(change.type)
        .arg(actions.value(change.action))
        .arg(change.entity._id);
}

// One line per change, in the order getChanges gave them, so the comparisons check order as well.
QStringList describe(const ContactChanges &changes)
{
    QStringList lines;
    for (const ContactChange &change : changes)
        lines << describe(change);
    return lines;
}

// The _id of the index-th entity of that type; when there is none, value() gives a default entity
// and its _id.
qint64 idOf(const Contact &c, int type, int index = 0)
{
    return c.entitiesOf(type).value(index)._id;
}

// Answers message boxes with `button` and records their texts.
struct BoxAnswer
{
    // Every modal dialog shown while this object lives is answered by clicking that button.
    explicit BoxAnswer(QMessageBox::StandardButton button)
        : seam([button](QDialog &dialog) { clickBoxButton(dialog, button); })
    {}
    // The texts of the boxes shown so far, in the order they appeared; an empty list means no box
    // came up.
    QStringList texts() const
    {
        QStringList list;
        for (const ModalSeam::Shown &shown : seam.shown())
            list << shown.text;
        return list;
    }
    ModalSeam seam;
};

} // namespace

// Lets the Edit function type be a QTest data column.
Q_DECLARE_METATYPE(Edit)

class TestEditContactForm : public QObject
{
    Q_OBJECT

private slots:
    // English texts must be installed, since titles and warnings are compared as English strings.
    void initTestCase() { QVERIFY(installEnglish()); }

    void titles_data()
    {
        QTest::addColumn<bool>("given");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("title");
        // No contact gives "Add Contact", a contact with an empty name "Add New Contact", and a
        // named one "Edit Contact" followed by the name.
        QTest::newRow("no contact") << false << ""
                                    << "Add Contact";
        QTest::newRow("new contact") << true << ""
                                     << "Add New Contact";
        QTest::newRow("existing contact") << true << "Ann Lee"
                                          << "Edit Contact Ann Lee";
    }
    void titles()
    {
        QFETCH(bool, given);
        QFETCH(QString, fullName);
        QFETCH(QString, title);
        const Contact c = contact(fullName);
        // Without a contact the form gets a null pointer; no store is passed.
        EditContactForm form(given ? &c : nullptr, nullptr);
        QCOMPARE(form.windowTitle(), title);
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("lbTitle"))->text(), title);
        // The form has no window frame, so the lbTitle label carries the title on screen.
        QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
    }

    // Apply refuses a name without first and last name, and for a new contact a name the store
    // holds already, ignoring ASCII case; "%" and "_" are plain characters there.
    void applyChecksTheName_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("warning");

        // The same warning for spaces only and for a blank name of an existing contact.
        const QString blank = QStringLiteral("First name or Last name can't be blank.");
        QTest::newRow("spaces only") << true << "  "
                                     << "" << blank;
        QTest::newRow("blank, existing contact") << false << ""
                                                 << " " << blank;
        QTest::newRow("last name only") << true << ""
                                        << "Stone"
                                        << "";
        QTest::newRow("taken") << true << "Ann"
                               << "Lee"
                               << "Contact Ann Lee has already existed.";
        QTest::newRow("taken, other case") << true << "ANN"
                                           << "lee"
                                           << "Contact ANN lee has already existed.";
        // As a LIKE pattern "100%" would match the stored "1000", and "A_n" would match "Ann";
        // neither row may warn.
        QTest::newRow("percent is no wildcard") << true << "100%"
                                                << "Juice"
                                                << "";
        QTest::newRow("underscore is no wildcard") << true << "A_n"
                                                   << "Lee"
                                                   << "";
        // "Juice%" is stored literally, so the exact name is found and refused.
        QTest::newRow("taken with percent") << true << "1000"
                                            << "Juice%"
                                            << "Contact 1000 Juice% has already existed.";
        // An existing contact gets no store, so its own name is not checked against the contacts
        // already held.
        QTest::newRow("existing contact keeps its name") << false << "Ann"
                                                         << "Lee"
                                                         << "";
    }
    void applyChecksTheName()
    {
        QFETCH(bool, isNew);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, warning);

        TempDb store;
        // Three people are merged into the store first; merged is not checked.
        for (const Contact &c : {localPerson("Ann", "Lee"), localPerson("1000", "Juice"),
                                 localPerson("1000", "Juice%")}) {
            Contact stored;
            bool merged = false;
            store.db->mergeContact(c, stored, merged);
        }
        // An existing contact is the first one the store lists.
        const Contact edited = isNew ? Contact() : store.db->listContacts(0, QString()).first();
        // Only a new contact gets the store, which the duplicate check needs.
        EditContactForm form(&edited, isNew ? store.db.get() : nullptr);
        setField(*form.editor(), "txtFirstName", first);
        setField(*form.editor(), "txtLastName", last);

        BoxAnswer user(QMessageBox::Ok);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        clickButton(form, "btnSave");
        // A warning shows exactly one box, the form stays open and its result stays 0; without one
        // it is accepted and closed.
        QCOMPARE(user.texts(), warning.isEmpty() ? QStringList() : QStringList{warning});
        QCOMPARE(form.result(), warning.isEmpty() ? int(QDialog::Accepted) : 0);
        QCOMPARE(form.isVisible(), !warning.isEmpty());
    }

    void cancelAsks_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void cancelAsks()
    {
        QFETCH(bool, yes);
        const Contact c = localPerson("Ann", "Lee");
        EditContactForm form(&c, nullptr);
        // The question is answered Yes or No, depending on the row.
        BoxAnswer user(yes ? QMessageBox::Yes : QMessageBox::No);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        clickButton(form, "btnCancel");
        QCOMPARE(user.texts(), QStringList{"Discard the editing?"});
        // Yes closes the form, No leaves it open, and the result is Rejected in both cases.
        QCOMPARE(form.isVisible(), !yes);
        QCOMPARE(form.result(), int(QDialog::Rejected));
    }

    // Escape and the keypad's Enter neither close nor apply; Return in a field does neither.
    void keysThatDoNotClose()
    {
        const Contact c = localPerson("Ann", "Lee");
        EditContactForm form(&c, nullptr);
        // The answer is Yes, so any box would close the form; the empty text list proves none came
        // up.
        BoxAnswer user(QMessageBox::Yes);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QLineEdit *first = form.editor()->findChild<QLineEdit *>(QStringLiteral("txtFirstName"));
        first->setFocus();
        // Escape sent to the form itself, then keys sent to a focused field.
        QTest::keyClick(&form, Qt::Key_Escape);
        QTest::keyClick(first, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(first, Qt::Key_Escape);
        QTest::keyClick(first, Qt::Key_Return);
        QVERIFY(form.isVisible());
        QCOMPARE(form.result(), 0);
        QCOMPARE(user.texts(), QStringList());
    }

    // An edit of the stored sample and the change set it gives, under the local databases'
    // rule. "<n>" in an expected line stands for the _id of the sample's entity.
    void changes_data()
    {
        // Each row pairs an edit of the loaded sample with the change lines it must give.
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("no change") << Edit([](ContactEditor &) {}) << QStringList();
        QTest::newRow("name") << Edit([](ContactEditor &e) {
            setField(e, "txtFirstName", QStringLiteral("Anna"));
        }) << QStringList{"1 updated name"};
        QTest::newRow("suffix removed")
            << Edit([](ContactEditor &e) { setField(e, "txtSuffix", QString()); })
            << QStringList{"1 updated name"};
        // Clearing a stored phone's value turns it into a deletion, not an update.
        QTest::newRow("phone cleared") << Edit([](ContactEditor &e) {
            rowWidget<QLineEdit>(e, "wdPhone", "txtValue", 1)->clear();
        }) << QStringList{"3 deleted phone1"};
        // Changing only the label box is an update of that phone.
        QTest::newRow("phone label only") << Edit([](ContactEditor &e) {
            rowWidget<QComboBox>(e, "wdPhone", "cbLabel", 0)->setEditText(QStringLiteral("Work"));
        }) << QStringList{"3 updated phone0"};
        // The third phone's custom label "Boat" replaced by the table text "Pager" is an update.
        QTest::newRow("custom label to table label") << Edit([](ContactEditor &e) {
            rowWidget<QComboBox>(e, "wdPhone", "cbLabel", 2)->setEditText(QStringLiteral("Pager"));
        }) << QStringList{"3 updated phone2"};
        // Two phones and an e-mail are added, but only row 3 gets a value; the empty rows give no
        // change.
        QTest::newRow("phone added, empty row dropped") << Edit([](ContactEditor &e) {
            section(e, "wdPhone")->add();
            section(e, "wdPhone")->add();
            rowWidget<QLineEdit>(e, "wdPhone", "txtValue", 3)->setText(QStringLiteral("555-9"));
            section(e, "wdEmail")->add();
        }) << QStringList{"3 added 0"};
        QTest::newRow("nickname cleared")
            << Edit([](ContactEditor &e) { setField(e, "txtNickname", QString()); })
            << QStringList{"5 deleted nickname"};
        // resetPhoto removes the photo, which is reported as a deletion.
        QTest::newRow("photo deleted")
            << Edit([](ContactEditor &e) { e.resetPhoto(); }) << QStringList{"2 deleted photo"};
        QTest::newRow("date changed") << Edit([](ContactEditor &e) {
            rowWidget<QDateTimeEdit>(e, "wdDate", "dtValue", 0)->setDate(QDate(1928, 3, 2));
        }) << QStringList{"6 updated event0"};
        QTest::newRow("address city") << Edit([](ContactEditor &e) {
            section(e, "wdAddress")
                ->findChild<QLineEdit *>(QStringLiteral("txtCity"))
                ->setText(QStringLiteral("Chicago"));
        }) << QStringList{"12 updated address"};
        QTest::newRow("note and organization") << Edit([](ContactEditor &e) {
            e.findChild<QPlainTextEdit *>(QStringLiteral("txtNote"))->clear();
            setField(e, "txtCompany", QStringLiteral("Globex"));
        }) << QStringList{"10 updated organization", "9 deleted note"};
        // Name first, then additions and updates by ascending type (8 before 11), then deletions
        // by type (3 before 13).
        QTest::newRow("order: name, kinds ascending, deletions last") << Edit([](ContactEditor &e) {
            setField(e, "txtLastName", QStringLiteral("Stone"));
            rowWidget<QLineEdit>(e, "wdWebsite", "txtValue", 0)->clear();
            rowWidget<QLineEdit>(e, "wdIM", "txtValue", 1)->setText(QStringLiteral("al"));
            rowWidget<QLineEdit>(e, "wdPhone", "txtValue", 0)->clear();
            section(e, "wdRelation")->add();
            rowWidget<QLineEdit>(e, "wdRelation", "txtValue", 1)->setText(QStringLiteral("Cy"));
        })
                                                                      << QStringList{
                                                                             "1 updated name",
                                                                             "8 updated im1",
                                                                             "11 added 0",
                                                                             "3 deleted phone0",
                                                                             "13 deleted website"};
    }
    void changes()
    {
        QFETCH(Edit, edit);
        QFETCH(QStringList, expected);

        TempDb store;
        const Contact stored = samplecontact::stored(*store.db);
        EditContactForm form(&stored, nullptr);
        // The edit runs on the form's own editor, which holds the loaded sample.
        edit(*form.editor());
        // Compared with the stored contact under the local databases' rule.
        const ContactChanges changes = form.getChanges(LocalDbCombineRule(), stored);

        // Names used at the end of expected lines, each mapped to the _id of that entity in the
        // stored sample.
        const QList<std::pair<QString, qint64>> names{
            {"name", idOf(stored, pim::ENTITY_NAME)},
            {"photo", idOf(stored, pim::ENTITY_PHOTO)},
            {"phone0", idOf(stored, pim::ENTITY_PHONE, 0)},
            {"phone1", idOf(stored, pim::ENTITY_PHONE, 1)},
            {"phone2", idOf(stored, pim::ENTITY_PHONE, 2)},
            {"nickname", idOf(stored, pim::ENTITY_NICKNAME)},
            {"event0", idOf(stored, pim::ENTITY_EVENT)},
            {"im1", idOf(stored, pim::ENTITY_IM, 1)},
            {"note", idOf(stored, pim::ENTITY_NOTE)},
            {"organization", idOf(stored, pim::ENTITY_ORGANIZATION)},
            {"address", idOf(stored, pim::ENTITY_ADDRESS)},
            {"website", idOf(stored, pim::ENTITY_WEBSITE)}};
        QStringList wanted;
        // A line ending in " name" gets the name replaced by its _id: "3 deleted phone1" becomes
        // "3 deleted " plus the second phone's _id, while "3 added 0" is left as it is.
        for (QString line : expected) {
            for (const auto &[name, id] : names) {
                if (line.endsWith(QLatin1Char(' ') + name))
                    line = line.left(line.size() - name.size()) + QString::number(id);
            }
            wanted << line;
        }
        // Order and content are compared line by line.
        QCOMPARE(describe(changes), wanted);
        // A group membership has no place in the editor and is never reported.
        for (const ContactChange &change : changes)
            QVERIFY(change.type != pim::ENTITY_GROUP);
    }

    // What the changes carry: an update the entity as edited with its identifiers and the
    // columns the editor does not show, a deletion the entity as stored.
    void changesCarryTheEntities()
    {
        TempDb store;
        const Contact stored = samplecontact::stored(*store.db);
        EditContactForm form(&stored, nullptr);
        setField(*form.editor(), "txtFirstName", QStringLiteral("Anna"));
        rowWidget<QComboBox>(*form.editor(), "wdPhone", "cbLabel", 1)
            ->setEditText(QStringLiteral("Car phone"));
        rowWidget<QLineEdit>(*form.editor(), "wdEmail", "txtValue", 0)->clear();
        const ContactChanges changes = form.getChanges(LocalDbCombineRule(), stored);
        // The first name, the phone label and the e-mail give three changes, in that order.
        QCOMPARE(changes.size(), 3);

        const Entity name = changes.at(0).entity;
        QCOMPARE(name._id, idOf(stored, pim::ENTITY_NAME));
        // The display name is rebuilt from all name parts, while column 7, which the editor does
        // not show, keeps "An".
        QCOMPARE(name.text(col(1)), QStringLiteral("Dr. Anna Q Lee Jr."));
        QCOMPARE(name.text(col(7)), QStringLiteral("An"));

        const Entity phone = changes.at(1).entity;
        QCOMPARE(phone._id, idOf(stored, pim::ENTITY_PHONE, 1));
        // A custom label is code 0 with the text in column 3; the value stays the stored one.
        QCOMPARE(phone.code(col(2)), 0);
        QCOMPARE(phone.text(col(3)), QStringLiteral("Car phone"));
        QCOMPARE(phone.text(col(1)), QStringLiteral("555-0102"));

        // The deletion carries the stored e-mail entity whole.
        QCOMPARE(changes.at(2), ContactChange(pim::ENTITY_EMAIL, ContactChange::ACTION_DELETED,
                                              stored.entitiesOf(pim::ENTITY_EMAIL).first()));
    }

    // The phone caches' rule gives the same answer for an untouched contact.
    void untouchedUnderThePhoneRule()
    {
        // The store is made with the phone rule too, so the sample is stored the way that rule
        // keeps it.
        TempDb store(std::make_shared<IOSContactCombineRule>());
        const Contact stored = samplecontact::stored(*store.db);
        EditContactForm form(&stored, nullptr);
        QCOMPARE(describe(form.getChanges(IOSContactCombineRule(), stored)), QStringList());
    }

    // A new contact: the name comes first, as added, then its items.
    void newContact()
    {
        // An empty contact is passed, not a null pointer, so the form treats it as new.
        const Contact empty;
        EditContactForm form(&empty, nullptr);
        setField(*form.editor(), "txtLastName", QStringLiteral("Stone"));
        section(*form.editor(), "wdPhone")->add();
        rowWidget<QLineEdit>(*form.editor(), "wdPhone", "txtValue", 0)
            ->setText(QStringLiteral("555-0102"));
        setField(*form.editor(), "txtNickname", QStringLiteral("Rocky"));

        const ContactChanges changes = form.getChanges(LocalDbCombineRule(), empty);
        // Name, phone and nickname are each added with _id 0, the name first.
        QCOMPARE(describe(changes), QStringList({"1 added 0", "3 added 0", "5 added 0"}));
        QCOMPARE(changes.at(0).entity.text(col(1)), QStringLiteral("Stone"));
        // The new phone reads back code 2 and the nickname code 1.
        QCOMPARE(changes.at(1).entity.code(col(2)), 2);
        QCOMPARE(changes.at(2).entity.code(col(2)), 1);
    }

    // The debug lines of an update name the kind and both values of every compared column.
    void debugLines()
    {
        // Codes are stored as text ("2", "1"); the debug lines show them as stored.
        const Contact stored =
            contact(QStringLiteral("Ann"),
                    {{pim::ENTITY_NAME, entity({{1, "Ann"}, {2, "Ann"}}, QString(), 1)},
                     {pim::ENTITY_PHONE, entity({{1, "555"}, {2, "2"}, {3, ""}}, "p", 2)},
                     {pim::ENTITY_EMAIL, entity({{1, "a@b.c"}, {2, "1"}, {3, ""}}, "m", 3)}});
        EditContactForm form(&stored, nullptr);
        // The label Home turns the phone's code from 2 into 1, which is the only column that
        // differs.
        rowWidget<QComboBox>(*form.editor(), "wdPhone", "cbLabel", 0)
            ->setEditText(QStringLiteral("Home"));
        rowWidget<QLineEdit>(*form.editor(), "wdEmail", "txtValue", 0)->clear();
        // An empty website row is added; it logs an empty entity with _id 0 and gives no change.
        section(*form.editor(), "wdWebsite")->add();

        // Each line must be emitted as a debug message, or QTest fails the test.
        for (const char *line :
             {"action=ACTION_UPDATED, type=3 {", "data1(cur)=555", "data1(src)=555", "data2(cur)=1",
              "data2(src)=2", "data3(cur)=", "data3(src)=", "}",
              "EditContactForm::getChanges, Empty Entity: type=4, _id=3, "
              "srcId=m",
              "EditContactForm::getChanges, Empty Entity: type=13, _id=0, "
              "srcId=",
              "action=ACTION_DELETED, type=4, _id=3, srcId=m"})
            QTest::ignoreMessage(QtDebugMsg, line);
        // Only the phone update and the e-mail deletion are reported.
        QCOMPARE(describe(form.getChanges(LocalDbCombineRule(), stored)),
                 QStringList({"3 updated 2", "4 deleted 3"}));
    }
};

QTEST_MAIN(TestEditContactForm)
#include "tst_editcontactform.moc"
