/*
 * Tests ItemModelContacts, a flat four-column table of name, phone, e-mail and address, under
 * QAbstractItemModelTester, which checks each index and signal for consistency. init makes a fresh
 * model and tester for every test, and cleanup destroys the tester before the model it watches.
 * Contacts come from the builder helpers or are read back from a real LocalDb in a temporary file.
 * The tests cover display and tool-tip text per column, italic names for contacts without a full
 * name, 18-pixel-wide thumbnails, row colours and heights, the contact pointers carried by
 * indexes, and the reset and insert signals.
 */
#include "app/models/itemmodelcontacts.h"

#include "store/contactcombinerule.h"
#include "store/localdb.h"

#include "tests/support/builders.h"
#include "tests/support/storefixture.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

#include <utility>

namespace {

// The code is given as an int in some rows and as a string in others; the "code as a number" row
// shows both are read as the same code.
Entity phone(const QString &number, const QVariant &code)
{
    return entity({{1, number}, {2, code}, {3, QString()}});
}

QImage emptyContactThumbnail()
{
    // The thumbnail tests compare the fallback picture pixel for pixel, so this must scale exactly
    // as they expect: to width 18 with fast transformation.
    return QPixmap(QStringLiteral(":res/empty_contact.png"))
        .scaledToWidth(18, Qt::FastTransformation)
        .toImage();
}

bool near(const QColor &a, const QColor &b)
{
    // A per-channel tolerance below 16 absorbs JPEG and scaling error; for example (255,0,0)
    // against (241,8,3) counts as near. Alpha is not compared.
    return qAbs(a.red() - b.red()) < 16 && qAbs(a.green() - b.green()) < 16 &&
           qAbs(a.blue() - b.blue()) < 16;
}

} // namespace

class TestItemModelContacts : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ItemModelContacts> model_;
    std::unique_ptr<QAbstractItemModelTester> tester_;

    // Reads one role of a top-level cell; an out-of-range row or column gives an invalid index,
    // and so an invalid QVariant.
    QVariant cell(int row, int column, int role = Qt::DisplayRole) const
    {
        return model_->index(row, column).data(role);
    }

private slots:
    void init()
    {
        model_ = std::make_unique<ItemModelContacts>();
        tester_ = std::make_unique<QAbstractItemModelTester>(
            model_.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    void cleanup()
    {
        // The tester is released first because it still refers to the model.
        tester_.reset();
        model_.reset();
    }

    void headerData_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");

        const int h = Qt::Horizontal;
        const int d = Qt::DisplayRole;
        QTest::newRow("name") << 0 << h << d << QVariant(QStringLiteral("Name"));
        QTest::newRow("phone") << 1 << h << d << QVariant(QStringLiteral("Phone"));
        QTest::newRow("e-mail") << 2 << h << d << QVariant(QStringLiteral("E-Mail"));
        QTest::newRow("address") << 3 << h << d << QVariant(QStringLiteral("Address"));
        // Only horizontal display text for sections 0 to 3 gives a header; every other section,
        // orientation or role gives an invalid QVariant.
        QTest::newRow("past the columns") << 4 << h << d << QVariant();
        QTest::newRow("vertical") << 0 << int(Qt::Vertical) << d << QVariant();
        QTest::newRow("tool tip") << 0 << h << int(Qt::ToolTipRole) << QVariant();
        QTest::newRow("edit") << 1 << h << int(Qt::EditRole) << QVariant();
    }

    void headerData()
    {
        QFETCH(int, section);
        QFETCH(int, orientation);
        QFETCH(int, role);
        QFETCH(QVariant, expected);
        QCOMPARE(model_->headerData(section, Qt::Orientation(orientation), role), expected);
    }

    void cells_data()
    {
        QTest::addColumn<Contact>("contact");
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("expected");

        const Entity home = phone(QStringLiteral("+1 555 0100"), 1);
        const Entity mobile = phone(QStringLiteral("+1 555 0102"), QStringLiteral("2"));
        const Entity work = phone(QStringLiteral("+1 555 0103"), 3);
        const Entity mail = entity({{1, QStringLiteral("ann@example.org")}, {2, 1}});
        const Entity address = entity(
            {{1, QStringLiteral("1 Main St, Springfield")}, {4, QStringLiteral("1 Main St")}});
        const Entity addressWithoutText = entity({{4, QStringLiteral("2 Side St")}});

        QTest::newRow("name") << contact(QStringLiteral("Ann Lee")) << 0
                              << QVariant(QStringLiteral("Ann Lee"));
        // The same home entry paired with different second entries is shown once as the later
        // entry and once as the earlier one, so the phone column picks by code, not by position.
        QTest::newRow("home then mobile shows mobile")
            << contact(QStringLiteral("A"), {{3, home}, {3, mobile}}) << 1
            << QVariant(QStringLiteral("+1 555 0102"));
        QTest::newRow("home then work shows home")
            << contact(QStringLiteral("A"), {{3, home}, {3, work}}) << 1
            << QVariant(QStringLiteral("+1 555 0100"));
        // An int code picks the same entry as the string code in the row above.
        QTest::newRow("code as a number")
            << contact(QStringLiteral("A"), {{3, work}, {3, phone(QStringLiteral("7"), 2)}}) << 1
            << QVariant(QStringLiteral("7"));
        QTest::newRow("no phone") << contact(QStringLiteral("A")) << 1 << QVariant();
        QTest::newRow("first e-mail")
            << contact(QStringLiteral("A"),
                       {{4, mail}, {4, entity({{1, QStringLiteral("second@example.org")}})}})
            << 2 << QVariant(QStringLiteral("ann@example.org"));
        QTest::newRow("no e-mail") << contact(QStringLiteral("A"), {{3, home}}) << 2 << QVariant();
        QTest::newRow("address text") << contact(QStringLiteral("A"), {{12, address}}) << 3
                                      << QVariant(QStringLiteral("1 Main St, Springfield"));
        // An address without its whole-text field gives a valid empty string, whereas a contact
        // with no address gives an invalid value.
        QTest::newRow("address without whole text is empty")
            << contact(QStringLiteral("A"), {{12, addressWithoutText}}) << 3 << QVariant(QString());
        QTest::newRow("no address") << contact(QStringLiteral("A")) << 3 << QVariant();
    }

    void cells()
    {
        QFETCH(Contact, contact);
        QFETCH(int, column);
        QFETCH(QVariant, expected);

        model_->setContacts({contact});
        // Validity is compared separately because an invalid QVariant and an empty string both
        // convert to "".
        QCOMPARE(cell(0, column).isValid(), expected.isValid());
        QCOMPARE(cell(0, column).toString(), expected.toString());
        QCOMPARE(cell(0, column, Qt::ToolTipRole).toString(), expected.toString());
        // No cell offers an edit value, and named contacts get no font.
        QVERIFY(!cell(0, column, Qt::EditRole).isValid());
        QVERIFY(!cell(0, column, Qt::FontRole).isValid());
    }

    void namelessContactsShowAStandIn_data()
    {
        QTest::addColumn<Contact>("contact");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("italic");

        const Entity company = entity({{1, QStringLiteral("Acme Ltd")}, {2, 1}});
        const Entity blankCompany = entity({{4, QStringLiteral("Engineer")}});
        const Entity home = phone(QStringLiteral("+1 555 0100"), 1);
        const Entity mobile = phone(QStringLiteral("+1 555 0102"), 2);
        const Entity mail = entity({{1, QStringLiteral("info@acme.example")}});

        // The order tried is company name, then the first phone whatever its code, then e-mail. A
        // name made only of blanks counts as no name, and a contact with nothing to show gets ""
        // and no font.
        QTest::newRow("company") << contact(QString(), {{pim::ENTITY_ORGANIZATION, company}})
                                 << "Acme Ltd" << true;
        QTest::newRow("company before a number")
            << contact(QString(),
                       {{pim::ENTITY_PHONE, mobile}, {pim::ENTITY_ORGANIZATION, company}})
            << "Acme Ltd" << true;
        QTest::newRow("the first number, whatever its label")
            << contact(QString(), {{pim::ENTITY_PHONE, home}, {pim::ENTITY_PHONE, mobile}})
            << "+1 555 0100" << true;
        QTest::newRow("a number before an e-mail address")
            << contact(QString(), {{pim::ENTITY_EMAIL, mail}, {pim::ENTITY_PHONE, home}})
            << "+1 555 0100" << true;
        // An organization entity without its company field is skipped, and the e-mail is used
        // instead.
        QTest::newRow("an organization without a company does not count")
            << contact(QString(),
                       {{pim::ENTITY_ORGANIZATION, blankCompany}, {pim::ENTITY_EMAIL, mail}})
            << "info@acme.example" << true;
        QTest::newRow("a name of blanks is no name")
            << contact(QStringLiteral("  "), {{pim::ENTITY_PHONE, home}}) << "+1 555 0100" << true;
        QTest::newRow("nothing to show") << contact(QString()) << "" << false;
        QTest::newRow("a name wins")
            << contact(QStringLiteral("Ann Lee"), {{pim::ENTITY_ORGANIZATION, company}})
            << "Ann Lee" << false;
    }

    void namelessContactsShowAStandIn()
    {
        QFETCH(Contact, contact);
        QFETCH(QString, shown);
        QFETCH(bool, italic);

        model_->setContacts({contact});
        QCOMPARE(cell(0, 0).toString(), shown);
        QCOMPARE(cell(0, 0, Qt::ToolTipRole).toString(), shown);
        QCOMPARE(cell(0, 0, Qt::FontRole).isValid(), italic);
        QCOMPARE(cell(0, 0, Qt::FontRole).value<QFont>().italic(), italic);
        // The other columns and the contact itself stay as they are.
        QVERIFY(!cell(0, 1, Qt::FontRole).isValid());
        // The displayed text is computed for display only and is never written back into the
        // stored contact.
        QCOMPARE(model_->contactAt(model_->rowIndex(0))->full_name, contact.full_name);
    }

    void thumbnail_data()
    {
        QTest::addColumn<Contact>("contact");
        QTest::addColumn<QColor>("color"); // invalid: the empty-contact picture

        QTest::newRow("jpeg") << contactWithPhoto(QStringLiteral("Photo"),
                                                  encodedImage({40, 20}, "JPEG", Qt::red))
                              << QColor(Qt::red);
        QTest::newRow("png") << contactWithPhoto(QStringLiteral("Photo"),
                                                 encodedImage({36, 36}, "PNG", Qt::blue))
                             << QColor(Qt::blue);
        // BMP data, garbage, empty bytes and a missing photo all fall back to the empty-contact
        // picture.
        QTest::newRow("bmp is no photo")
            << contactWithPhoto(QStringLiteral("Photo"), encodedImage({36, 36}, "BMP", Qt::green))
            << QColor();
        QTest::newRow("garbage") << contactWithPhoto(QStringLiteral("Photo"),
                                                     QByteArray("not an image at all"))
                                 << QColor();
        QTest::newRow("empty bytes")
            << contactWithPhoto(QStringLiteral("Photo"), QByteArray()) << QColor();
        QTest::newRow("no photo") << contact(QStringLiteral("Nobody")) << QColor();
    }

    void thumbnail()
    {
        QFETCH(Contact, contact);
        QFETCH(QColor, color);

        model_->setContacts({contact});
        const QImage shown = cell(0, 0, Qt::DecorationRole).value<QPixmap>().toImage();
        QVERIFY(!shown.isNull());
        QCOMPARE(shown.width(), 18);
        if (color.isValid()) {
            // Only the centre pixel is compared, and only roughly, because JPEG is lossy.
            QVERIFY(near(shown.pixelColor(shown.rect().center()), color));
        } else {
            QVERIFY(!emptyContactThumbnail().isNull());
            // Both images are converted to one format so that a difference in pixel format alone
            // cannot fail an otherwise equal compare.
            QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32),
                     emptyContactThumbnail().convertToFormat(QImage::Format_ARGB32));
        }
        // Only the name column carries a picture.
        for (int column = 1; column < 4; ++column)
            QVERIFY(!cell(0, column, Qt::DecorationRole).isValid());
    }

    void thumbnailKeepsTheAspectRatio()
    {
        model_->setContacts(
            {contactWithPhoto(QStringLiteral("Photo"), encodedImage({400, 200}, "JPEG", Qt::red))});
        const QPixmap shown = cell(0, 0, Qt::DecorationRole).value<QPixmap>();
        // 400x200 scaled to width 18 keeps the 2:1 ratio: 18x9.
        QCOMPARE(shown.size(), QSize(18, 9));
    }

    void rowsAlternateTheirBackground()
    {
        model_->setContacts({contact("a"), contact("b"), contact("c")});
        // Even rows are light grey and odd rows white, starting with grey at row 0; every cell
        // asks for height 25 and leaves the width to the view.
        const QColor expected[] = {QColor(250, 250, 250), QColor(255, 255, 255),
                                   QColor(250, 250, 250)};
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 4; ++column) {
                const QBrush brush = cell(row, column, Qt::BackgroundRole).value<QBrush>();
                QCOMPARE(brush.style(), Qt::SolidPattern);
                QCOMPARE(brush.color(), expected[row]);
                QCOMPARE(cell(row, column, Qt::SizeHintRole).toSize(), QSize(0, 25));
            }
        }
    }

    void indexesCarryTheirContact()
    {
        model_->setContacts({contact("a"), contact("b")});
        QCOMPARE(model_->columnCount(), 4);
        QCOMPARE(model_->rowCount(), 2);
        // The table is flat: no cell has children or a valid parent.
        QCOMPARE(model_->rowCount(model_->index(0, 0)), 0);
        QVERIFY(!model_->parent(model_->index(1, 0)).isValid());

        const QModelIndex first = model_->rowIndex(1);
        QCOMPARE(first, model_->index(1, 0));
        // Only the column-0 index carries the Contact pointer; the other columns carry none, yet
        // contactAt still resolves them through the row.
        QCOMPARE(static_cast<const Contact *>(first.internalPointer())->full_name,
                 QStringLiteral("b"));
        QCOMPARE(model_->contactAt(first), first.internalPointer());
        for (int column = 1; column < 4; ++column) {
            QVERIFY(!model_->index(1, column).internalPointer());
            QCOMPARE(model_->contactAt(model_->index(1, column)), first.internalPointer());
        }
        // Rows -1 and 2, a null index, row 2 and column 4 all lie outside the two-by-four table.
        QVERIFY(!model_->rowIndex(-1).isValid());
        QVERIFY(!model_->rowIndex(2).isValid());
        QVERIFY(!model_->contactAt(QModelIndex()));
        QVERIFY(!model_->index(2, 0).isValid());
        QVERIFY(!model_->index(0, 4).isValid());
    }

    void listChangesNotifyTheViews()
    {
        QSignalSpy reset(model_.get(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(model_.get(), &QAbstractItemModel::rowsInserted);

        model_->setContacts({contact("a"), contact("b")});
        // setContacts and clearContacts reset the whole model, while appendContact inserts one
        // row.
        QCOMPARE(reset.count(), 1);
        model_->appendContact(contact("c"));
        QCOMPARE(inserted.count(), 1);
        // rowsInserted carries (parent, first, last); appending the third contact gives first =
        // last = 2.
        QCOMPARE(inserted.at(0).at(1).toInt(), 2);
        QCOMPARE(inserted.at(0).at(2).toInt(), 2);
        QCOMPARE(cell(2, 0).toString(), QStringLiteral("c"));

        model_->clearContacts();
        QCOMPARE(reset.count(), 2);
        QCOMPARE(model_->rowCount(), 0);
        QVERIFY(!model_->rowIndex(0).isValid());
    }

    // The model holds copies: the caller's list may change afterwards.
    void theListIsACopy()
    {
        QList<Contact> list{contact("a")};
        model_->setContacts(list);
        // Changing the caller's list afterwards must not reach the model.
        list[0].full_name = QStringLiteral("changed");
        list.append(contact("b"));
        QCOMPARE(model_->rowCount(), 1);
        QCOMPARE(cell(0, 0).toString(), QStringLiteral("a"));
    }

    // Views keep indexes (selections, the current row) across appends; the contacts they point
    // to must stay where they are.
    void appendingKeepsEarlierContactsInPlace()
    {
        QTreeView view;
        view.setModel(model_.get());
        model_->setContacts({contact("first")});
        view.setCurrentIndex(model_->rowIndex(0));
        view.selectionModel()->select(model_->rowIndex(0), QItemSelectionModel::Select);
        const auto *before = static_cast<const Contact *>(model_->rowIndex(0).internalPointer());

        // Three hundred appends are enough for a contiguous list to grow several times, so this
        // checks that the first Contact's address survives growth of the list.
        for (int i = 0; i < 300; ++i)
            model_->appendContact(contact(QString::number(i)));

        const QModelIndex kept = view.selectionModel()->selectedRows(0).value(0);
        QCOMPARE(kept.internalPointer(), before);
        QCOMPARE(static_cast<const Contact *>(kept.internalPointer())->full_name,
                 QStringLiteral("first"));
        // The view's current index, set before the appends, still resolves to the same Contact.
        QCOMPARE(model_->contactAt(view.currentIndex()), before);
    }

    // The list as a real store returns it, photos included.
    void listsTheContactsOfAStore()
    {
        TempDb t(std::make_shared<LocalDbCombineRule>(), QStringLiteral("list.db"));
        QVERIFY(t.dir.isValid());
        LocalDb &db = *t.db;
        const QByteArray photo = encodedImage({64, 64}, "JPEG", Qt::red);
        const QList<std::pair<QString, QList<std::pair<int, Entity>>>> stored = {
            {QStringLiteral("Zoe"),
             {{pim::ENTITY_PHONE, phone(QStringLiteral("111"), 1)},
              {pim::ENTITY_PHONE, phone(QStringLiteral("222"), 2)}}},
            {QStringLiteral("Adam"),
             {{pim::ENTITY_EMAIL, entity({{1, QStringLiteral("adam@example.org")}, {2, 2}})},
              {pim::ENTITY_PHOTO, entity({{15, photo}})}}},
        };
        for (const auto &[name, entities] : stored) {
            Contact c(0, QString(), name);
            // insertContact fills c._id, which the entity inserts below need.
            db.insertContact(c);
            for (auto [type, e] : entities)
                db.insertEntity(c._id, type, e);
        }

        model_->setContacts(db.listContacts(0, QString()));
        QCOMPARE(model_->rowCount(), 2);
        // The store lists by full name, so Adam comes before Zoe.
        QCOMPARE(cell(0, 0).toString(), QStringLiteral("Adam"));
        QCOMPARE(cell(0, 2).toString(), QStringLiteral("adam@example.org"));
        // Adam has no phone entity, so his phone cell is invalid.
        QVERIFY(!cell(0, 1).isValid());
        // Pixel (9,9) is the centre of the 18x18 thumbnail made from the 64x64 photo.
        QVERIFY(near(cell(0, 0, Qt::DecorationRole).value<QPixmap>().toImage().pixelColor(9, 9),
                     Qt::red));
        QCOMPARE(cell(1, 0).toString(), QStringLiteral("Zoe"));
        // Zoe's phone column shows "222", the entry with code 2, rather than the first one.
        QCOMPARE(cell(1, 1).toString(), QStringLiteral("222"));
    }

    // A store lists contacts by full name, so those without one come first; their stand-ins do
    // not move them.
    void namelessContactsKeepTheStoresOrder()
    {
        TempDb t(std::make_shared<LocalDbCombineRule>(), QStringLiteral("nameless.db"));
        QVERIFY(t.dir.isValid());
        LocalDb &db = *t.db;
        const QList<std::pair<QString, std::pair<int, Entity>>> stored = {
            {QStringLiteral("Bea"), {pim::ENTITY_PHONE, phone(QStringLiteral("333"), 2)}},
            {QString(), {pim::ENTITY_ORGANIZATION, entity({{1, QStringLiteral("Zeta Corp")}})}},
            {QStringLiteral("Adam"), {pim::ENTITY_PHONE, phone(QStringLiteral("111"), 2)}},
            {QString(), {pim::ENTITY_PHONE, phone(QStringLiteral("000"), 2)}},
        };
        for (const auto &[name, item] : stored) {
            Contact c(0, QString(), name);
            db.insertContact(c);
            Entity e = item.second;
            db.insertEntity(c._id, item.first, e);
        }

        model_->setContacts(db.listContacts(0, QString()));
        QStringList shown;
        QList<bool> italic;
        for (int row = 0; row < model_->rowCount(); ++row) {
            shown << cell(row, 0).toString();
            italic << cell(row, 0, Qt::FontRole).isValid();
        }
        QCOMPARE(shown.mid(2), (QStringList{"Adam", "Bea"}));
        // The two nameless contacts come first, but their relative order depends on the store, so
        // only the set is compared.
        QCOMPARE(QSet<QString>(shown.cbegin(), shown.cbegin() + 2),
                 (QSet<QString>{"Zeta Corp", "000"}));
        // Only the nameless rows get a font, the italic one.
        QCOMPARE(italic, (QList<bool>{true, true, false, false}));
    }
};

int main(int argc, char **argv)
{
    // A QApplication is built explicitly because the model creates pixmaps and some tests create a
    // QTreeView.
    QApplication app(argc, argv);
    TestItemModelContacts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_itemmodelcontacts.moc"
