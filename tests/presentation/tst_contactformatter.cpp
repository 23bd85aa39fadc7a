/*
 * Checks the formatter's text output against contacts built with the test builders: the multi-line
 * name block, the captioned sections a details panel lists, the line for an instant-messaging
 * account, and an address as plain text and as markup. Each data row pairs a contact or entity
 * with the exact string expected, so a change to a separator, a field's place or the escaping
 * fails a comparison. A fresh formatter is built for every check, with a German locale only where
 * a date is formatted.
 */
#include "presentation/contactformatter.h"

#include "tests/support/builders.h"

#include <QtTest>

// Each slot builds its own contacts and formatter, so the slots share no state and can run in any
// order.
class TestContactFormatter : public QObject
{
    Q_OBJECT

private slots:
    // The rows show what the block is built from: the name, then the first nickname in quotes,
    // then the first organization as fields 4 and 5 joined by " - " on one line with field 1
    // below; a second nickname or organization adds nothing.
    void nameBlock_data()
    {
        QTest::addColumn<Contact>("person");
        QTest::addColumn<QString>("block");

        QTest::newRow("name only") << contact(QStringLiteral("Ann Lee")) << "Ann Lee";
        QTest::newRow("empty nickname is left out")
            << contact(QStringLiteral("Ann Lee"),
                       {{pim::ENTITY_NICKNAME, entity({{1, QString()}})}})
            << "Ann Lee";
        QTest::newRow("first nickname and first organization")
            << contact(QStringLiteral("Ann Lee"),
                       {{pim::ENTITY_NICKNAME, entity({{1, QStringLiteral("Annie")}})},
                        {pim::ENTITY_NICKNAME, entity({{1, QStringLiteral("Nan")}})},
                        {pim::ENTITY_ORGANIZATION, entity({{1, QStringLiteral("ACME")},
                                                           {4, QStringLiteral("CEO")},
                                                           {5, QStringLiteral("Board")}})},
                        {pim::ENTITY_ORGANIZATION, entity({{1, QStringLiteral("Beta")}})}})
            << "Ann Lee\n\"Annie\"\nCEO - Board\nACME";
        // With only field 5 set, neither the " - " separator nor an empty company line is written.
        QTest::newRow("department without title, no company")
            << contact(QStringLiteral("Bo"),
                       {{pim::ENTITY_ORGANIZATION, entity({{5, QStringLiteral("Sales")}})}})
            << "Bo\nSales";
    }

    void nameBlock()
    {
        QFETCH(Contact, person);
        QFETCH(QString, block);
        QCOMPARE(ContactFormatter().nameBlock(person), block);
    }

    // The sections keep the panel's order and captions, leave out kinds without data and the
    // first organization, and write dates in the formatter's locale.
    void sectionsInOrder()
    {
        // The entities are listed in an order unlike the expected sections (note first, address
        // last), so the check shows that the formatter sets the order itself rather than following
        // the input.
        const Contact person = contact(
            QStringLiteral("Ann Lee"),
            {{pim::ENTITY_NOTE, entity({{1, QStringLiteral("Call <after> 6 & before 9")}})},
             {pim::ENTITY_ORGANIZATION, entity({{1, QStringLiteral("ACME")}})},
             {pim::ENTITY_ORGANIZATION,
              entity({{1, QStringLiteral("Beta Ltd")}, {2, 1}, {4, QStringLiteral("Adviser")}})},
             {pim::ENTITY_EVENT,
              entity({{1, QStringLiteral("1980-05-17T00:00:00")}, {2, QStringLiteral("3")}})},
             {pim::ENTITY_PHONE, entity({{1, QStringLiteral("+1 555 0102")}, {2, 2}})},
             {pim::ENTITY_ADDRESS, entity({{2, 1},
                                           {3, QStringLiteral("Bar & <Grill>")},
                                           {4, QStringLiteral("1 Main St")},
                                           {7, QStringLiteral("Springfield")}})}});

        // The German locale makes the date locale-dependent: 1980-05-17 must come out day first
        // with a two-digit year, as 17.05.80.
        const QList<ContactSection> sections =
            ContactFormatter(QLocale(QLocale::German, QLocale::Germany)).sections(person);
        // Comparing all keys and captions at once shows a missing, extra or misplaced section in a
        // single failure message.
        QStringList keys, captions;
        for (const ContactSection &section : sections) {
            keys << section.key;
            captions << section.caption;
        }
        QCOMPARE(keys, (QStringList{"Phone", "Date", "Organization", "Address", "Notes"}));
        QCOMPARE(captions, (QStringList{"Phone:", "Date:", "Organization:", "Address:", "Notes:"}));
        // These indexes follow the key order just checked; a failed QCOMPARE returns from the
        // slot, so at() is never reached with fewer sections.
        QCOMPARE(sections.at(0).lines, QStringList{"Mobile:+1 555 0102"});
        QCOMPARE(sections.at(1).lines, QStringList{"Birthday:17.05.80"});
        // The second organization gives the label, then field 4 before field 1 with a space
        // between.
        QCOMPARE(sections.at(2).lines, QStringList{"Work:Adviser Beta Ltd"});
        // Plain sections keep contact texts as they are; the address markup escapes them.
        QCOMPARE(sections.at(4).lines, QStringList{"Call <after> 6 & before 9"});
        QCOMPARE(sections.at(4).format, Qt::PlainText);
        QCOMPARE(sections.at(3).format, Qt::RichText);
        // The whole address is one line; the check asks only that the raw "<Grill>" be gone, so
        // any escaped form passes, and the line is printed on failure.
        QCOMPARE(sections.at(3).lines.size(), 1);
        QVERIFY2(!sections.at(3).lines.first().contains(QLatin1String("<Grill>")),
                 qPrintable(sections.at(3).lines.first()));
    }

    // An IM line names the account's service: its own name when it has one (a service the
    // phone's table does not know arrives as code 0 with its name), else the table's text.
    void imLine_data()
    {
        QTest::addColumn<Entity>("account");
        QTest::addColumn<QString>("line");

        QTest::newRow("service by code")
            << entity({{1, QStringLiteral("kim")}, {2, 1}, {5, 4}}) << "Home:kim(Skype)";
        QTest::newRow("service the table does not know")
            << entity({{1, QStringLiteral("kim")}, {2, 2}, {5, 0}, {6, QStringLiteral("Signal")}})
            << "Work:kim(Signal)";
        // With no field 2 the label falls back to "Other"; the own name in field 6 beats the code
        // 4 that gives "Skype" in the first row.
        QTest::newRow("own name over the code")
            << entity({{1, QStringLiteral("kim")}, {5, 4}, {6, QStringLiteral("Work Skype")}})
            << "Other:kim(Work Skype)";
        // An unknown code with no own name still keeps the line, with empty parentheses.
        QTest::newRow("code without a name")
            << entity({{1, QStringLiteral("kim")}, {5, 99}}) << "Other:kim()";
    }

    void imLine()
    {
        QFETCH(Entity, account);
        QFETCH(QString, line);
        // The sections check uses a contact whose only entity is this account, so the single
        // expected section also shows that the name alone produces no section.
        QCOMPARE(ContactFormatter::imLine(account), line);
        const QList<ContactSection> sections = ContactFormatter().sections(
            contact(QStringLiteral("Kim"), {{pim::ENTITY_IM, account}}));
        QCOMPARE(sections.size(), 1);
        QCOMPARE(sections.first().lines, QStringList{line});
    }

    void addressAsTextAndMarkup()
    {
        Entity address = entity({{2, 0},
                                 {3, QStringLiteral("Lake <House>")},
                                 {4, QStringLiteral("1 Main & Co")},
                                 {7, QStringLiteral("Springfield")}});
        const QString text = ContactFormatter::addressText(address);
        // The label is taken from entityLabel rather than written out, so this test follows
        // whatever that function returns for code 0.
        QVERIFY2(text.startsWith(entityLabel(pim::ENTITY_ADDRESS, address) + QLatin1Char('\n')),
                 qPrintable(text));
        QVERIFY(text.contains(QLatin1String("1 Main & Co")));

        // In the markup the escaped label is bold and followed by <br/>, "&" becomes "&amp;", and
        // no newline may remain, so every break in the address has to be written as markup.
        const QString html = ContactFormatter::addressHtml(address);
        QVERIFY2(
            html.startsWith(QStringLiteral("<b>%1</b><br/>")
                                .arg(entityLabel(pim::ENTITY_ADDRESS, address).toHtmlEscaped())),
            qPrintable(html));
        QVERIFY(html.contains(QLatin1String("1 Main &amp; Co")));
        QVERIFY(!html.contains(QLatin1String("\n")));
    }
};

QTEST_GUILESS_MAIN(TestContactFormatter)
#include "tst_contactformatter.moc"
