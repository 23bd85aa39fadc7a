// What the program writes, it reads back: contacts exported to vCard (and to CSV, where its
// table holds them) and imported again by the program's own importers are the same contacts.

#include "fileexchange/csvimport.h"
#include "fileexchange/textexport.h"
#include "fileexchange/vcardexport.h"
#include "fileexchange/vcardimport.h"

#include "bench/contactgenerator.h"
#include "tests/fileexchange/samplecontacts.h"
#include "tests/support/builders.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

using Columns = QMap<QString, QString>;

// Columns the file formats do not carry, by kind: the group's row id (a database's own), the
// photo digest (computed when stored), what is kept but has no meaning (nickname and
// organization extras), and the organization's label.
bool isCarried(int type, const QString &column)
{
    static const QMap<int, QStringList> dropped{
        {pim::ENTITY_PHOTO, {"data4"}},
        {pim::ENTITY_GROUP, {"data1"}},
        {pim::ENTITY_NICKNAME, {"data2", "data3"}},
        {pim::ENTITY_ORGANIZATION, {"data2", "data3", "data6", "data7", "data9"}},
        {pim::ENTITY_ADDRESS, {"data5", "data6"}},
    };
    return !dropped.value(type).contains(column);
}

// A contact as text: its full name, then per kind the entities' carried, non-empty columns.
QStringList described(const Contact &contact)
{
    QStringList lines{contact.full_name};
    for (auto it = contact.entities.cbegin(); it != contact.entities.cend(); ++it) {
        for (const Entity &e : it.value()) {
            QStringList columns;
            for (auto v = e.values.cbegin(); v != e.values.cend(); ++v) {
                const QString text = v.key() == pim::dataColumn(15)
                                         ? QString::fromLatin1(v.value().toByteArray().toBase64())
                                         : e.text(v.key());
                if (!text.isEmpty() && isCarried(it.key(), v.key()))
                    columns << v.key() + QLatin1Char('=') + text;
            }
            // A custom label takes the place of the label code.
            if (!e.text(pim::dataColumn(3)).isEmpty())
                columns.removeIf(
                    [](const QString &c) { return c.startsWith(QLatin1String("data2=")); });
            // An IM account without a service: "no service" and service 0 ("Other") read alike.
            if (it.key() == pim::ENTITY_IM)
                columns.removeAll(QStringLiteral("data5=0"));
            lines << QStringLiteral("  %1 %2").arg(it.key()).arg(columns.join(QLatin1Char(' ')));
        }
    }
    return lines;
}

QString writeFile(const QDir &dir, const QString &name, AbsExport &exporter,
                  const QList<Contact> &contacts)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(exporter.header(contacts));
    for (const Contact &c : contacts)
        file.write(exporter.contactBytes(c));
    file.write(exporter.footer());
    return path;
}

QList<Contact> readAll(AbsImport &importer, const QString &path)
{
    importer.open(path);
    QList<Contact> contacts;
    while (importer.hasNext())
        contacts << importer.next();
    importer.close();
    return contacts;
}

// A contact whose every labelled item carries a custom label, and every table label that has
// no "TYPE" token of its own.
Contact customLabels()
{
    using samples::labelled;
    Entity signal = entity({{1, "ann:signal"}, {2, 2}, {5, 0}, {6, "Signal"}});
    Entity customIm = entity({{1, "ann@jabber.example"}, {2, 1}, {3, "Chat"}, {5, 8}});
    Entity plainIm = entity({{1, "ann 100%"}, {2, 0}});
    Entity address = samples::address(0, "Kai 3", "Oslo", "", "0150", "Norway", "Cabin");
    address.setValue(pim::dataColumn(11), "no");
    return samples::named(11, nameEntity("Custom", "Labels"),
                          {{pim::ENTITY_PHONE, labelled("100", 0, "Boat")},
                           {pim::ENTITY_PHONE, labelled("108", 8)},
                           {pim::ENTITY_PHONE, labelled("110", 10)},
                           {pim::ENTITY_PHONE, labelled("112", 12)},
                           {pim::ENTITY_PHONE, labelled("114", 14)},
                           {pim::ENTITY_PHONE, labelled("115", 15)},
                           {pim::ENTITY_PHONE, labelled("116", 16)},
                           {pim::ENTITY_PHONE, labelled("117", 17)},
                           {pim::ENTITY_PHONE, labelled("118", 18)},
                           {pim::ENTITY_PHONE, labelled("119", 19)},
                           {pim::ENTITY_PHONE, labelled("120", 20)},
                           {pim::ENTITY_PHONE, labelled("100", 0)},
                           {pim::ENTITY_EMAIL, labelled("a@x", 0)},
                           {pim::ENTITY_EMAIL, labelled("b@x", 2)},
                           {pim::ENTITY_EMAIL, labelled("c@x", 4)},
                           {pim::ENTITY_EMAIL, labelled("d@x", 0, "Old; School, Inc.")},
                           {pim::ENTITY_EVENT, labelled("1999-12-31T00:00:00", 0)},
                           {pim::ENTITY_EVENT, labelled("2010-06-15T00:00:00", 0, "Graduation")},
                           {pim::ENTITY_IM, signal},
                           {pim::ENTITY_IM, customIm},
                           {pim::ENTITY_IM, plainIm},
                           {pim::ENTITY_RELATION, labelled("Zed", 0)},
                           {pim::ENTITY_RELATION, labelled("Kim", 11)},
                           {pim::ENTITY_RELATION, labelled("Lou", 0, "Godmother")},
                           {pim::ENTITY_ADDRESS, address},
                           {pim::ENTITY_WEBSITE, labelled("ftp://files.example", 6)},
                           {pim::ENTITY_WEBSITE, labelled("https://x.example", 0)},
                           {pim::ENTITY_WEBSITE, labelled("https://y.example", 3, "Portfolio")}});
}

} // namespace

class TestExportRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void vcardReadsBackTheSameContacts_data();
    void vcardReadsBackTheSameContacts();
    void csvReadsBackWhatItsTableHolds();
};

void TestExportRoundTrip::vcardReadsBackTheSameContacts_data()
{
    QTest::addColumn<QList<Contact>>("contacts");
    QTest::newRow("every kind") << QList<Contact>{samples::everything()};
    QTest::newRow("right to left, CJK") << QList<Contact>{samples::rightToLeft(), samples::cjk()};
    QTest::newRow("custom labels") << QList<Contact>{customLabels()};
    QTest::newRow("generated address book")
        << ContactGenerator(7, ContactGenerator::Profile::Phone).generate(300);
}

void TestExportRoundTrip::vcardReadsBackTheSameContacts()
{
    QFETCH(QList<Contact>, contacts);
    QTemporaryDir dir;
    VCardExport exporter;
    const QString path = writeFile(QDir(dir.path()), QStringLiteral("out.vcf"), exporter, contacts);
    VCardImport importer;
    const QList<Contact> read = readAll(importer, path);
    QCOMPARE(read.size(), contacts.size());
    for (int i = 0; i < contacts.size(); ++i)
        QCOMPARE(described(read.at(i)), described(contacts.at(i)));
}

void TestExportRoundTrip::csvReadsBackWhatItsTableHolds()
{
    // One value per column: one item per label, no custom labels, no photo (a table has no
    // place for them).
    QList<Contact> contacts;
    for (Contact c : {samples::everything(), samples::rightToLeft(), samples::cjk()}) {
        c.entities.remove(pim::ENTITY_PHOTO);
        for (auto it = c.entities.begin(); it != c.entities.end(); ++it) {
            if (!labelTableFor(it.key()))
                continue;
            QList<Entity> &items = it.value();
            QSet<int> labels;
            QList<Entity> kept;
            for (Entity &e : items) {
                if (!e.text(pim::dataColumn(3)).isEmpty())
                    continue;
                if (labels.contains(e.code(pim::dataColumn(2))))
                    continue;
                labels.insert(e.code(pim::dataColumn(2)));
                kept << e;
            }
            items = kept;
        }
        contacts << c;
    }
    QTemporaryDir dir;
    CSVExport exporter;
    const QString path = writeFile(QDir(dir.path()), QStringLiteral("out.csv"), exporter, contacts);
    CSVImport importer;
    const QList<Contact> read = readAll(importer, path);
    QCOMPARE(read.size(), contacts.size());
    // Columns have an order of their own: items are compared whatever their order.
    const auto unordered = [](const Contact &c) {
        QStringList lines = described(c);
        std::sort(lines.begin() + 1, lines.end());
        return lines;
    };
    for (int i = 0; i < contacts.size(); ++i)
        QCOMPARE(unordered(read.at(i)), unordered(contacts.at(i)));
}

QTEST_MAIN(TestExportRoundTrip)
#include "tst_exportroundtrip.moc"
