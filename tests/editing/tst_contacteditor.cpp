// The contact editor: what it shows of a loaded contact, what it reads back (codes, custom labels,
// dates in every time zone, IM services, addresses), rows added and removed, the photo chosen
// and deleted, and its width.

#include "dialogkit/modalseam.h"
#include "editing/contacteditor.h"
#include "editing/entitieseditors.h"
#include "store/contactcombinerule.h"

#include "tests/editing/samplecontact.h"
#include "tests/support/storefixture.h"
#include "tests/support/timezone.h"
#include "tests/support/widgetdriver.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

namespace {

const QString &col(int n)
{
    return pim::dataColumn(n);
}

// Looks the section up by object name anywhere under the editor; findChild gives null when no
// child has that name, and the callers use the result without a check.
EntitiesEditor *section(const ContactEditor &editor, const char *name)
{
    return editor.findChild<EntitiesEditor *>(QLatin1String(name));
}

// Takes only the section's direct children with that object name, so the row index counts those
// widgets in child order; QList::value gives a null pointer for a row past the end instead of
// asserting.
template <class W>
W *rowWidget(const ContactEditor &editor, const char *sectionName, const char *widget, int row)
{
    const QList<W *> all =
        section(editor, sectionName)
            ->findChildren<W *>(QLatin1String(widget), Qt::FindDirectChildrenOnly);
    return all.value(row);
}

QComboBox *labelCombo(const ContactEditor &editor, const char *sectionName, int row)
{
    return rowWidget<QComboBox>(editor, sectionName, "cbLabel", row);
}

// Finds a line edit anywhere under the editor by object name and returns the first match; the
// single-valued fields (name parts, nickname, job, company) are located this way.
QLineEdit *field(const ContactEditor &editor, const char *name)
{
    return editor.findChild<QLineEdit *>(QLatin1String(name));
}

// Scans the (kind, entities) pairs the editor reads back and returns the first list whose kind
// matches, or an empty list when no section has that kind.
QList<Entity> sectionEntities(const ContactEditor &editor, int type)
{
    for (const auto &[kind, entities] : editor.sectionEntities()) {
        if (kind == type)
            return entities;
    }
    return {};
}

// Delivers pending deferred deletions at once, so widgets released with deleteLater are really
// gone before children are counted.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Each slot builds its own ContactEditor and reaches its widgets by object name; m_dir holds the
// picture files that choosePhoto writes.
class TestContactEditor : public QObject
{
    Q_OBJECT

private slots:
    // The temporary directory must exist before choosePhoto writes files into it, so an invalid
    // one stops the whole run here.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Stored, loaded and read back untouched: every row equals the stored entity, columns the
    // editor does not show included, whatever the time zone.
    void untouchedContactReadsBackAsStored_data()
    {
        QTest::addColumn<QByteArray>("zone");
        // One row per zone from testTimeZones, with the zone name as the row's tag.
        for (const QByteArray &zone : testTimeZones())
            QTest::newRow(zone.constData()) << zone;
    }
    void untouchedContactReadsBackAsStored()
    {
        QFETCH(QByteArray, zone);
        // The sample goes through a temporary store first, so its entities carry the identifiers
        // the store gave them and the read-back comparison covers those too.
        TempDb store;
        const Contact stored = samplecontact::stored(*store.db);
        // The zone is set after the sample is stored, so only loading and reading back run under
        // the tested zone.
        const ScopedTimeZone timeZone(zone);

        ContactEditor editor;
        editor.setContact(stored);
        // Whole entities are compared, identifiers and unshown columns included, section by
        // section against the stored entities of the same type.
        for (const auto &[type, entities] : editor.sectionEntities())
            QCOMPARE(entities, stored.entitiesOf(type));
        QCOMPARE(editor.nameEntity(), stored.entitiesOf(pim::ENTITY_NAME).first());
        QCOMPARE(editor.organizationEntity(), stored.entitiesOf(pim::ENTITY_ORGANIZATION).first());
        QCOMPARE(editor.noteEntity(), stored.entitiesOf(pim::ENTITY_NOTE).first());
        // hasPhoto must hold before photoEntity is compared, since the sample's photo is what the
        // editor should keep untouched.
        QVERIFY(editor.hasPhoto());
        QCOMPARE(editor.photoEntity(), stored.entitiesOf(pim::ENTITY_PHOTO).first());
        // The nickname is written with data2 = 1; its text is what counts.
        QCOMPARE(editor.nicknameEntity().text(col(1)), QStringLiteral("Annie"));
        // Besides its text, only the identifier of the nickname is required to match the stored
        // one.
        QCOMPARE(editor.nicknameEntity()._id, stored.entitiesOf(pim::ENTITY_NICKNAME).first()._id);
    }

    void loadShowsEveryField()
    {
        TempDb store;
        ContactEditor editor;
        editor.setContact(samplecontact::stored(*store.db));

        // Object names in the same order as the expected texts below, so one list comparison
        // checks every single-line field.
        const QStringList names{"txtPrefix",   "txtFirstName",  "txtMiddleName",
                                "txtLastName", "txtSuffix",     "txtNickname",
                                "txtJobTitle", "txtDepartment", "txtCompany"};
        QStringList shown;
        for (const QString &name : names)
            shown << field(editor, name.toLatin1().constData())->text();
        QCOMPARE(shown, QStringList(
                            {"Dr.", "Ann", "Q", "Lee", "Jr.", "Annie", "Engineer", "R&D", "Acme"}));
        // The note keeps its line break when shown in the plain text edit.
        QCOMPARE(editor.findChild<QPlainTextEdit *>(QStringLiteral("txtNote"))->toPlainText(),
                 QStringLiteral("Line one\nLine two"));

        // Section by section: the label each row shows and its value.
        QStringList phones;
        // The sample has three phones; each is read as "label=value", so a stored custom label
        // such as "Boat" shows as typed text next to the table labels.
        for (int row = 0; row < 3; ++row)
            phones << labelCombo(editor, "wdPhone", row)->currentText() + QLatin1Char('=') +
                          rowWidget<QLineEdit>(editor, "wdPhone", "txtValue", row)->text();
        QCOMPARE(phones, QStringList({"Mobile=555-0101", "Work Mobile=555-0102", "Boat=555-0103"}));
        QCOMPARE(labelCombo(editor, "wdRelation", 0)->currentText(), QStringLiteral("Spouse"));
        QCOMPARE(labelCombo(editor, "wdWebsite", 0)->currentText(), QStringLiteral("Home page"));
        // The e-mail label box lists its table texts in this order, with "Other" first; comboTexts
        // comes from the widget driver.
        QCOMPARE(comboTexts(labelCombo(editor, "wdEmail", 0)),
                 QStringList({"Other", "Home", "Work", "Mobile"}));

        // Row 1 of the IM section shows the label Work, while its service box shows Signal, a
        // service given as a custom text.
        QCOMPARE(labelCombo(editor, "wdIM", 1)->currentText(), QStringLiteral("Work"));
        QCOMPARE(rowWidget<QComboBox>(editor, "wdIM", "cbService", 0)->currentText(),
                 QStringLiteral("Skype"));
        QCOMPARE(rowWidget<QComboBox>(editor, "wdIM", "cbService", 1)->currentText(),
                 QStringLiteral("Signal"));

        QCOMPARE(labelCombo(editor, "wdAddress", 0)->currentText(), QStringLiteral("Work"));
        // The sample has a single address, so its parts are found anywhere under the section
        // rather than per row.
        const auto *address = section(editor, "wdAddress");
        QStringList parts;
        for (const char *name : {"txtCountry", "txtState", "txtCity", "txtPostcode"})
            parts << address->findChild<QLineEdit *>(QLatin1String(name))->text();
        // The street is a multi-line field, read from a plain text edit rather than a line edit.
        parts << address->findChild<QPlainTextEdit *>(QStringLiteral("txtStreet"))->toPlainText();
        QCOMPARE(parts, QStringList({"USA", "IL", "Springfield", "62701", "1 Main St"}));
    }

    // Kinds the contact does not have get no blank row.
    void emptyContactHasNoRows()
    {
        ContactEditor editor;
        // A contact with only a display name and no entities at all.
        editor.setContact(contact(QStringLiteral("Nobody")));
        for (const char *name :
             {"wdPhone", "wdEmail", "wdDate", "wdIM", "wdRelation", "wdAddress", "wdWebsite"})
            QCOMPARE(section(editor, name)->rowCount(), 0);
        // No photo entity means hasPhoto is false.
        QVERIFY(!editor.hasPhoto());
    }

    // What a label combo box reads back: a table text gives its code, anything else (also a
    // table text in other letter case) is a custom label under code 0.
    void labelReadBack_data()
    {
        // sectionName and combo are object names; code and custom are what columns 2 and 3 of row
        // 0 read back.
        QTest::addColumn<QString>("sectionName");
        QTest::addColumn<QString>("combo");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("custom");

        // "Work Mobile" is a phone table text and reads back as code 17 with no custom label.
        QTest::newRow("phone table text") << "wdPhone"
                                          << "cbLabel"
                                          << "Work Mobile" << 17 << "";
        QTest::newRow("phone custom") << "wdPhone"
                                      << "cbLabel"
                                      << "Boat" << 0 << "Boat";
        QTest::newRow("phone lower case") << "wdPhone"
                                          << "cbLabel"
                                          << "mobile" << 0 << "mobile";
        // "Other" is a table text of its own: code 0 with an empty custom label, unlike "Boat",
        // which is code 0 with "Boat" kept.
        QTest::newRow("phone Other") << "wdPhone"
                                     << "cbLabel"
                                     << "Other" << 0 << "";
        // Mobile is the fourth e-mail item (index 3) yet reads back as 4, so codes are looked up
        // by text, not by position in the box.
        QTest::newRow("e-mail code gap") << "wdEmail"
                                         << "cbLabel"
                                         << "Mobile" << 4 << "";
        QTest::newRow("event") << "wdDate"
                               << "cbLabel"
                               << "Anniversary" << 1 << "";
        QTest::newRow("relation") << "wdRelation"
                                  << "cbLabel"
                                  << "Referred by" << 11 << "";
        QTest::newRow("address custom") << "wdAddress"
                                        << "cbLabel"
                                        << "Cabin" << 0 << "Cabin";
        QTest::newRow("website") << "wdWebsite"
                                 << "cbLabel"
                                 << "FTP" << 6 << "";
        // In the IM section the label box holds the row's type, separate from the service box.
        QTest::newRow("IM type") << "wdIM"
                                 << "cbLabel"
                                 << "Work" << 2 << "";
    }
    void labelReadBack()
    {
        QFETCH(QString, sectionName);
        QFETCH(QString, combo);
        QFETCH(QString, typed);
        QFETCH(int, code);
        QFETCH(QString, custom);

        ContactEditor editor;
        const QByteArray name = sectionName.toLatin1();
        // A fresh section has no rows, so add() makes row 0, which the lookups below use.
        section(editor, name.constData())->add();
        auto *box = rowWidget<QComboBox>(editor, name.constData(), combo.toLatin1().constData(), 0);
        // Ctrl+A selects the default text so the typed text replaces it instead of being appended.
        QTest::keyClick(box->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box->lineEdit(), typed);
        // Return in the box must not turn the typed text into an item without a code.
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);

        // value(0) gives a default Entity if the section somehow has no row, and the comparisons
        // then fail rather than crash.
        const Entity e = section(editor, name.constData())->entities().value(0);
        QCOMPARE(e.code(col(2)), code);
        QCOMPARE(e.text(col(3)), custom);
    }

    void imServiceReadBack_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("service");
        QTest::addColumn<QString>("customService");
        // "Google Talk" is a service table text and reads back as service 6 with no custom
        // service.
        QTest::newRow("known") << "Google Talk" << 6 << "";
        QTest::newRow("unknown to the table") << "Signal" << 0 << "Signal";
        // Matching is case-sensitive here as well: "skype" is a custom service, although "Skype"
        // is shown by a stored row.
        QTest::newRow("other case") << "skype" << 0 << "skype";
    }
    void imServiceReadBack()
    {
        QFETCH(QString, typed);
        QFETCH(int, service);
        QFETCH(QString, customService);

        ContactEditor editor;
        section(editor, "wdIM")->add();
        // A new IM row starts with the label Home and the service Other.
        QCOMPARE(labelCombo(editor, "wdIM", 0)->currentText(), QStringLiteral("Home"));
        auto *box = rowWidget<QComboBox>(editor, "wdIM", "cbService", 0);
        QCOMPARE(box->currentText(), QStringLiteral("Other"));
        // The service is set through the edit text only, with no item chosen, as when the user
        // types it.
        box->setEditText(typed);
        rowWidget<QLineEdit>(editor, "wdIM", "txtValue", 0)->setText(QStringLiteral("ann"));

        const Entity e = section(editor, "wdIM")->entities().value(0);
        QCOMPARE(e.text(col(1)), QStringLiteral("ann"));
        // The default label Home reads back as code 1, the same as the empty IM row in
        // emptyAddedRows.
        QCOMPARE(e.code(col(2)), 1);
        // The service goes to column 5 and a custom service text to column 6.
        QCOMPARE(e.code(col(5)), service);
        QCOMPARE(e.text(col(6)), customService);
    }

    // A stored date shows as its own day and a changed one is stored at midnight of the chosen
    // day, in every time zone.
    void datesKeepTheirDay_data()
    {
        QTest::addColumn<QByteArray>("zone");
        for (const QByteArray &zone : testTimeZones())
            QTest::newRow(zone.constData()) << zone;
    }
    void datesKeepTheirDay()
    {
        QFETCH(QByteArray, zone);
        // The zone is set before the editor exists, so both showing and writing dates run under
        // it.
        const ScopedTimeZone timeZone(zone);
        ContactEditor editor;
        // entity() takes column values, then the source id, then the _id, as the checks of _id 7
        // and src_id "ev" below show.
        editor.setContact(
            contact(QStringLiteral("Ann"),
                    {{pim::ENTITY_EVENT, entity({{1, "1928-03-01T00:00:00"}, {2, 3}}, "ev", 7)},
                     {pim::ENTITY_EVENT, entity({{1, "1815-12-10T00:00:00"}, {2, 1}}, "ev2", 8)}}));

        auto *first = rowWidget<QDateTimeEdit>(editor, "wdDate", "dtValue", 0);
        // Both dates lie before 1970, and each must show as its stored day, not the day before or
        // after, in every zone.
        QCOMPARE(first->text(), QStringLiteral("1928-03-01"));
        QCOMPARE(rowWidget<QDateTimeEdit>(editor, "wdDate", "dtValue", 1)->text(),
                 QStringLiteral("1815-12-10"));
        // Only the first row is changed; the second must still read back its stored text.
        first->setDate(QDate(1965, 7, 4));

        const QList<Entity> dates = section(editor, "wdDate")->entities();
        QCOMPARE(dates.value(0).text(col(1)), QStringLiteral("1965-07-04T00:00:00"));
        // A changed date keeps the row's identifiers.
        QCOMPARE(dates.value(0)._id, qint64(7));
        QCOMPARE(dates.value(0).src_id, QStringLiteral("ev"));
        QCOMPARE(dates.value(1).text(col(1)), QStringLiteral("1815-12-10T00:00:00"));

        // A new row shows today at midnight.
        section(editor, "wdDate")->add();
        const Entity added = section(editor, "wdDate")->entities().value(2);
        // A new date row reads back code 3.
        QCOMPARE(added.code(col(2)), 3);
        // storedDateTime parses the stored text; only the time is checked, since today's date
        // depends on when the test runs.
        QCOMPARE(storedDateTime(added.text(col(1))).time(), QTime(0, 0));
    }

    // A date the program cannot read is kept as stored while the row is left alone.
    void unreadableDateIsKept()
    {
        ContactEditor editor;
        // "someday" is no date the editor can parse; the entity also carries an empty custom label
        // in column 3.
        const Entity odd = entity({{1, "someday"}, {2, 3}, {3, ""}}, "ev", 9);
        editor.setContact(contact(QStringLiteral("Ann"), {{pim::ENTITY_EVENT, odd}}));
        // The whole entity, unreadable text included, must come back as it was stored.
        QCOMPARE(section(editor, "wdDate")->entities(), QList<Entity>{odd});
    }

    void addressRowWritesItsText()
    {
        ContactEditor editor;
        auto *address = section(editor, "wdAddress");
        // The section is empty before add(), so the address fields found below belong to the new
        // row.
        address->add();
        address->findChild<QLineEdit *>(QStringLiteral("txtCity"))->setText(QStringLiteral("Oslo"));
        Entity e = address->entities().value(0);
        // A row that was never stored has _id 0 and, for an address, code 1.
        QCOMPARE(e._id, qint64(0));
        QCOMPARE(e.code(col(2)), 1);
        QCOMPARE(e.text(col(7)), QStringLiteral("Oslo"));
        // Column 1 holds the formatted address; with only the city set it is just "Oslo", and
        // column 11 stays unset.
        QCOMPARE(e.text(col(1)), QStringLiteral("Oslo"));
        QVERIFY(!e.hasValue(col(11)));

        address->findChild<QPlainTextEdit *>(QStringLiteral("txtStreet"))
            ->setPlainText(QStringLiteral("Karl Johans gate 1"));
        address->findChild<QLineEdit *>(QStringLiteral("txtPostcode"))
            ->setText(QStringLiteral("0154"));
        address->findChild<QLineEdit *>(QStringLiteral("txtCountry"))
            ->setText(QStringLiteral("Norway"));
        e = address->entities().value(0);
        // The formatted text joins street, "city, postcode" and country with line breaks: "Karl
        // Johans gate 1", "Oslo, 0154", "Norway".
        QCOMPARE(e.text(col(1)), QStringLiteral("Karl Johans gate 1\nOslo, 0154\nNorway"));
        QCOMPARE(e.text(col(10)), QStringLiteral("Norway"));
        QCOMPARE(e.text(col(9)), QStringLiteral("0154"));
        QCOMPARE(e.text(col(4)), QStringLiteral("Karl Johans gate 1"));
    }

    // Rows added with the add button and left empty read back empty, with the section's code.
    void emptyAddedRows_data()
    {
        // The code an untouched new row reads back: 2 for a phone, 1 for the other sections.
        QTest::addColumn<QString>("sectionName");
        QTest::addColumn<int>("code");
        QTest::newRow("phone") << "wdPhone" << 2;
        QTest::newRow("e-mail") << "wdEmail" << 1;
        QTest::newRow("relation") << "wdRelation" << 1;
        QTest::newRow("address") << "wdAddress" << 1;
        QTest::newRow("website") << "wdWebsite" << 1;
        QTest::newRow("IM") << "wdIM" << 1;
    }
    void emptyAddedRows()
    {
        QFETCH(QString, sectionName);
        QFETCH(int, code);
        ContactEditor editor;
        // The add button is clicked with the mouse, which needs the editor shown and exposed.
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        auto *target = section(editor, sectionName.toLatin1().constData());
        QTest::mouseClick(target->findChild<QToolButton *>(QStringLiteral("btnAdd")),
                          Qt::LeftButton);
        QCOMPARE(target->rowCount(), 1);
        const Entity e = target->entities().value(0);
        QCOMPARE(e._id, qint64(0));
        QVERIFY(e.src_id.isEmpty());
        // An empty added row is still read back, with empty text and no custom label, while the
        // section's code is set.
        QVERIFY(e.text(col(1)).isEmpty());
        QCOMPARE(e.code(col(2)), code);
        QVERIFY(e.text(col(3)).isEmpty());
    }

    void removeTakesTheRowOfItsButton()
    {
        ContactEditor editor;
        // Three phones with _id 1, 2 and 3, so a removed row shows as a missing identifier.
        editor.setContact(contact(QStringLiteral("Ann"),
                                  {{pim::ENTITY_PHONE, entity({{1, "1"}, {2, 2}}, "a", 1)},
                                   {pim::ENTITY_PHONE, entity({{1, "2"}, {2, 2}}, "b", 2)},
                                   {pim::ENTITY_PHONE, entity({{1, "3"}, {2, 2}}, "c", 3)}}));
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // The remove button of the middle row, which must take that row and no other.
        QTest::mouseClick(rowWidget<QToolButton>(editor, "wdPhone", "btnRemove", 1),
                          Qt::LeftButton);
        // The row's widgets go on deferred deletion, so they are flushed before the value edits
        // are counted.
        flushDeletes();

        QList<qint64> ids;
        for (const Entity &e : sectionEntities(editor, pim::ENTITY_PHONE))
            ids << e._id;
        // _id 2 is gone and the others keep their order.
        QCOMPARE(ids, QList<qint64>({1, 3}));
        // Only two value edits remain as direct children of the phone section.
        QCOMPARE(
            section(editor, "wdPhone")
                ->findChildren<QLineEdit *>(QStringLiteral("txtValue"), Qt::FindDirectChildrenOnly)
                .size(),
            2);

        // A row added afterwards goes below the others.
        section(editor, "wdPhone")->add();
        // The section reads back three rows again, the new one last.
        QCOMPARE(sectionEntities(editor, pim::ENTITY_PHONE).size(), 3);
        // The new row is last, with _id 0, as a row not yet stored.
        QCOMPARE(sectionEntities(editor, pim::ENTITY_PHONE).last()._id, qint64(0));
    }

    void deletePhotoLink()
    {
        ContactEditor editor;
        // An 80 x 40 JPEG is shown scaled to 64 x 32, keeping its aspect ratio.
        editor.setContact(contactWithPhoto(QStringLiteral("Ann"), encodedImage({80, 40}, "JPEG")));
        auto *photo = editor.findChild<QLabel *>(QStringLiteral("lbPhoto"));
        QCOMPARE(photo->pixmap().size(), QSize(64, 32));
        QVERIFY(editor.hasPhoto());

        auto *link = editor.findChild<QLabel *>(QStringLiteral("lbDeletePhoto"));
        // The link signal is emitted directly; its argument is not checked here.
        emit link->linkActivated(QStringLiteral("#"));
        QVERIFY(!editor.hasPhoto());
        // After deletion the label still holds a pixmap 64 pixels wide.
        QCOMPARE(photo->pixmap().width(), 64);
    }

    // A chosen picture is stored as a JPEG that fits 320 x 320; a file that is no JPEG or PNG
    // changes nothing.
    void choosePhoto_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("stored");
        // 1000 x 500 fits 320 x 320 as 320 x 160, and 300 x 600 as 160 x 320; an invalid QSize
        // means no photo is kept.
        QTest::newRow("wide PNG") << encodedImage({1000, 500}, "PNG") << QSize(320, 160);
        QTest::newRow("tall JPEG") << encodedImage({300, 600}, "JPEG") << QSize(160, 320);
        QTest::newRow("BMP") << encodedImage({50, 50}, "BMP") << QSize();
        QTest::newRow("not a picture") << QByteArray("hello") << QSize();
    }
    void choosePhoto()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, stored);
        // One file per data row, named after the row's tag, inside the temporary directory.
        const QString path =
            m_dir.filePath(QStringLiteral("photo-%1").arg(QTest::currentDataTag()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        QString filter;
        // The seam takes the place of the modal dialog: it checks that the dialog is a file
        // dialog, records its filters, chooses the file and accepts; a failing QVERIFY in it
        // leaves only the lambda.
        ModalSeam seam([&](QDialog &dialog) {
            auto *files = qobject_cast<QFileDialog *>(&dialog);
            QVERIFY(files);
            filter = files->nameFilters().join(QLatin1String(";;"));
            files->selectFile(path);
            dialog.accept();
        });
        ContactEditor editor;
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        auto *photo = editor.findChild<QLabel *>(QStringLiteral("lbPhoto"));
        // A right click must open no dialog; only a left click on the photo does.
        QTest::mouseClick(photo, Qt::RightButton);
        QCOMPARE(seam.shown().size(), 0);
        QTest::mouseClick(photo, Qt::LeftButton);
        QCOMPARE(seam.shown().size(), 1);
        QCOMPARE(filter, QStringLiteral("Images (*.png *.jpg)"));

        // BMP and non-image bytes leave the editor without a photo.
        QCOMPARE(editor.hasPhoto(), stored.isValid());
        if (!stored.isValid())
            return;
        const Entity e = editor.photoEntity();
        // Column 15 holds the encoded bytes; reading them back checks the format is JPEG and the
        // size the fitted one.
        const QByteArray jpeg = e.value(col(15)).toByteArray();
        QBuffer buffer;
        buffer.setData(jpeg);
        QImageReader reader(&buffer);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), stored);
        // Column 4 carries photoDigest of exactly the stored JPEG bytes.
        QCOMPARE(e.text(col(4)), photoDigest(jpeg));
        // The label shows the new photo 64 pixels wide, the same width as for a loaded one.
        QCOMPARE(photo->pixmap().width(), 64);
    }

    // The wheel over a label box or a date changes a value only in the field that has the focus
    // (elsewhere it scrolls the form, which a synthetic wheel event cannot show: Qt hands such
    // an event to its receiver only).
    void wheelScrollsTheFormNotTheValues()
    {
        ContactEditor editor;
        editor.setContact(
            contact(QStringLiteral("Ann"),
                    {{pim::ENTITY_EVENT, entity({{1, "2012-09-01T00:00:00"}, {2, 1}}, "e", 1)}}));
        editor.resize(400, 300);
        editor.show();
        // The window must be active for setFocus below to give the date field focus.
        QApplication::setActiveWindow(&editor);
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        auto *date = rowWidget<QDateTimeEdit>(editor, "wdDate", "dtValue", 0);
        auto *label = labelCombo(editor, "wdDate", 0);
        // One notch downward (-120) at point (5, 5) inside the target, sent straight to it.
        const auto wheel = [](QWidget *target) {
            const QPointF inside(5, 5);
            QWheelEvent event(inside, target->mapToGlobal(inside), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &event);
        };
        wheel(date);
        wheel(label);
        // Without focus neither widget changes: the date and the label stay as loaded.
        QCOMPARE(date->date(), QDate(2012, 9, 1));
        QCOMPARE(label->currentText(), QStringLiteral("Anniversary"));

        date->setFocus();
        QVERIFY(date->hasFocus());
        wheel(date);
        // With focus the same wheel event changes the date.
        QVERIFY(date->date() != QDate(2012, 9, 1));
    }

    void formFollowsTheWidth()
    {
        ContactEditor editor;
        editor.resize(500, 400);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // The form's minimum width follows the editor's width, 40 less each time: 500 gives 460
        // and 640 gives 600.
        QCOMPARE(editor.widget()->minimumWidth(), 460);
        editor.resize(640, 400);
        QCOMPARE(editor.widget()->minimumWidth(), 600);
    }

private:
    // Lives as long as the test object, so the picture files stay for every choosePhoto row and
    // are removed afterwards.
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestContactEditor)
#include "tst_contacteditor.moc"
