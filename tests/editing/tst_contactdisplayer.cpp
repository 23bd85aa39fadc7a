/*
 * Tests ContactDisplayer, the scrolling panel that shows one contact, by calling showContact or
 * clearContact and then walking the content widget by object name: each section is a direct child
 * of the content widget named wd plus its kind, holding an lbCaption label and one lbLine label
 * per shown entity, while the header holds lbName and the imgPhoto label. The checks cover section
 * order, the text of each line, the name block, the 100-line cap with its lbMore count, the
 * shortening of long values, literal display of markup, the photo and its placeholder, and saving
 * the photo through a file dialog. ModalSeam, as these tests use it, hands each modal dialog to
 * the test's callback and records it in shown(). initTestCase must run first, since every expected
 * caption and tooltip is English text.
 */
#include "editing/contactdisplayer.h"

#include "dialogkit/modalseam.h"

#include "tests/support/builders.h"
#include "tests/support/english.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <utility>

namespace {

// The text a user reads in the label, whatever its format.
QString shownText(const QLabel *label)
{
    // Follows QLabel's own rule for its text: rich text when the format says so, or when the
    // format is AutoText and Qt::mightBeRichText finds markup. Plain text is returned unchanged,
    // so a name such as "<b>Ann</b>" in a plain-text label reads back exactly as written.
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (!rich)
        return label->text();
    // Rendering the HTML gives the text a user sees: tags drop out, entities are decoded and a
    // <br/> becomes a newline, so "<b>Home</b><br/>1 Main St" reads as "Home\n1 Main St".
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// Lists the object names of the content widget's layout items, top to bottom, which is the order
// in which the sections appear on screen. Each item is expected to hold a widget.
QStringList sectionOrder(const ContactDisplayer &displayer)
{
    QStringList names;
    const QLayout *layout = displayer.widget()->layout();
    // With no layout, the loop never runs and the list stays empty.
    for (int i = 0; layout && i < layout->count(); ++i)
        names.append(layout->itemAt(i)->widget()->objectName());
    return names;
}

// Searches direct children only, so a nested widget that happens to share a section's name is
// never matched. Returns null when the contact has no such section, and the nameBlock test relies
// on that.
QWidget *section(const ContactDisplayer &displayer, const QString &name)
{
    return displayer.widget()->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
}

// Collects the shown text of the section's lbLine labels in child order. The caption and the
// "more" label have other names and are left out. A missing section gives an empty list, so a
// comparison fails instead of crashing.
QStringList sectionLines(const ContactDisplayer &displayer, const QString &name)
{
    QStringList lines;
    if (const QWidget *found = section(displayer, name)) {
        for (const QLabel *label :
             found->findChildren<QLabel *>(QStringLiteral("lbLine"), Qt::FindDirectChildrenOnly))
            lines.append(shownText(label));
    }
    return lines;
}

// Searches recursively, because the photo label sits inside the header rather than directly under
// the content widget.
QLabel *photoLabel(const ContactDisplayer &displayer)
{
    return displayer.widget()->findChild<QLabel *>(QStringLiteral("imgPhoto"));
}

// Returns a marker text when the label is absent, so a failing QCOMPARE shows the cause instead of
// dereferencing null.
QString nameBlockText(const ContactDisplayer &displayer)
{
    const auto *label = displayer.widget()->findChild<QLabel *>(QStringLiteral("lbName"));
    return label ? shownText(label) : QStringLiteral("<no name label>");
}

// Loads the placeholder from the resources for comparison with the label's pixmap.
// aNameAloneShowsTheHeaderOnly checks that it is not null, because two null images would otherwise
// compare equal.
QImage placeholder()
{
    return QPixmap(QStringLiteral(":res/empty_contact.png")).toImage();
}

// Counts mouse presses that reach the filtered object. Returning false lets every event go on as
// usual, so the counter only observes whether the photo label passed a press on to its parent.
class PressCounter : public QObject
{
public:
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

} // namespace

// Each slot builds its own displayer and contact, so no state carries over between slots apart
// from the temporary directory and the installed translation.
class TestContactDisplayer : public QObject
{
    Q_OBJECT

private:
    // Holds the files that the save tests write; it lives as long as the test object and is
    // removed with it.
    QTemporaryDir dir_;

private slots:
    // Installs English before any test runs, because every caption, label and tooltip below is
    // compared with English text.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY(installEnglish());
    }

    // A contact with only a display name and no entities.
    void aNameAloneShowsTheHeaderOnly()
    {
        ContactDisplayer displayer;
        displayer.showContact(contact(QStringLiteral("Ann Lee")));
        QCOMPARE(sectionOrder(displayer), QStringList{QStringLiteral("wdHeader")});
        QCOMPARE(nameBlockText(displayer), QStringLiteral("Ann Lee"));
        QLabel *photo = photoLabel(displayer);
        QVERIFY(photo);
        QCOMPARE(photo->accessibleName(), QStringLiteral("imgPhoto"));
        // The photo label keeps its 128×128 size even when the contact has no photo.
        QCOMPARE(photo->size(), QSize(128, 128));
        QVERIFY(!placeholder().isNull());
        // The placeholder is shown, and the arrow cursor signals that clicking it offers nothing.
        QCOMPARE(photo->pixmap().toImage(), placeholder());
        QCOMPARE(photo->cursor().shape(), Qt::ArrowCursor);
    }

    void everyKindOfDataIsListed()
    {
        const QDate birthday(1980, 5, 17);
        // Entities whose display is unusual: an event with an unparsable date, a group, which gets
        // no section of its own, a nickname, which appears only in the name block, and an address
        // whose column 1 text is ignored because the line is built from the address parts.
        const Contact full = contact(
            QStringLiteral("Ann Lee"),
            {{pim::ENTITY_NAME,
              entity({{1, QStringLiteral("Ann Lee")}, {2, QStringLiteral("Ann")}})},
             {pim::ENTITY_PHOTO, entity({{15, encodedImage({64, 64}, "PNG")}})},
             {pim::ENTITY_PHONE, entity({{1, QStringLiteral("+1 555 0102")}, {2, 2}})},
             {pim::ENTITY_PHONE,
              entity({{1, QStringLiteral("030 1234")}, {2, 3}, {3, QStringLiteral("Office")}})},
             {pim::ENTITY_EMAIL, entity({{1, QStringLiteral("ann@example.org")}, {2, 4}})},
             {pim::ENTITY_NICKNAME, entity({{1, QStringLiteral("Annie")}})},
             {pim::ENTITY_EVENT,
              entity({{1, QStringLiteral("1980-05-17T00:00:00")}, {2, QStringLiteral("3")}})},
             {pim::ENTITY_EVENT, entity({{1, QStringLiteral("not a date")}, {2, 1}})},
             {pim::ENTITY_GROUP, entity({{1, QStringLiteral("4")}, {2, QStringLiteral("Family")}})},
             {pim::ENTITY_IM,
              entity({{1, QStringLiteral("ann.lee")}, {2, 2}, {5, 4}, {6, QString()}})},
             {pim::ENTITY_IM,
              entity({{1, QStringLiteral("ann")}, {2, 0}, {5, 1}, {6, QStringLiteral("Matrix")}})},
             {pim::ENTITY_NOTE, entity({{1, QStringLiteral("Line one\nLine two")}})},
             {pim::ENTITY_ORGANIZATION, entity({{1, QStringLiteral("ACME")},
                                                {4, QStringLiteral("CEO")},
                                                {5, QStringLiteral("Board")}})},
             {pim::ENTITY_ORGANIZATION,
              entity({{1, QStringLiteral("Beta Ltd")}, {2, 1}, {4, QStringLiteral("Adviser")}})},
             {pim::ENTITY_RELATION, entity({{1, QStringLiteral("Mary")}, {2, 8}})},
             {pim::ENTITY_ADDRESS, entity({{1, QStringLiteral("ignored whole text")},
                                           {2, 1},
                                           {4, QStringLiteral("1 Main St")},
                                           {7, QStringLiteral("Springfield")},
                                           {8, QStringLiteral("IL")},
                                           {9, QStringLiteral("62701")},
                                           {10, QStringLiteral("USA")}})},
             {pim::ENTITY_WEBSITE,
              entity({{1, QStringLiteral("https://ann.example.org")}, {2, 2}})}});

        ContactDisplayer displayer;
        displayer.showContact(full);

        // Sections come in this fixed order whatever order the entities were added in, with notes
        // last. The group entity adds no section.
        QCOMPARE(sectionOrder(displayer),
                 (QStringList{"wdHeader", "wdPhone", "wdEmail", "wdDate", "wdIM", "wdOrganization",
                              "wdRelationship", "wdAddress", "wdWebsite", "wdNotes"}));
        // The first organization goes to the name block as "title - department" followed by the
        // company, so the organization section lists only the second one, Beta Ltd.
        QCOMPARE(nameBlockText(displayer), QStringLiteral("Ann Lee\n\"Annie\"\nCEO - Board\nACME"));

        // Type codes map through a separate table for each kind: phone code 2 and e-mail code 4
        // both read "Mobile". Custom label "Office" beats phone code 3. "not a date" leaves the
        // value after "Anniversary:" empty. IM service 4 with an empty custom service reads
        // "(Skype)". Organization lines put the title before the company. The address is built as
        // street, "city, state postal" and country.
        const QList<std::pair<QString, QStringList>> expected = {
            {"wdPhone", {"Mobile:+1 555 0102", "Office:030 1234"}},
            {"wdEmail", {"Mobile:ann@example.org"}},
            {"wdDate",
             {"Birthday:" + QLocale::system().toString(birthday, QLocale::ShortFormat),
              "Anniversary:"}},
            {"wdIM", {"Work:ann.lee(Skype)", "Other:ann(Matrix)"}},
            {"wdOrganization", {"Work:Adviser Beta Ltd"}},
            {"wdRelationship", {"Mother:Mary"}},
            {"wdAddress", {"Home\n1 Main St\nSpringfield, IL 62701\nUSA"}},
            {"wdWebsite", {"Blog:https://ann.example.org"}},
            {"wdNotes", {"Line one\nLine two"}},
        };
        // Captions are listed in the same order as the expected sections, so index i pairs each
        // section with its caption.
        const QStringList captions = {
            "Phone:",        "E-Mail:",  "Date:",    "IM:",   "Organization:",
            "Relationship:", "Address:", "Website:", "Notes:"};
        for (int i = 0; i < expected.size(); ++i) {
            const auto &[name, lines] = expected.at(i);
            QCOMPARE(sectionLines(displayer, name), lines);
            const auto *caption =
                section(displayer, name)
                    ->findChild<QLabel *>(QStringLiteral("lbCaption"), Qt::FindDirectChildrenOnly);
            QVERIFY(caption);
            QCOMPARE(caption->text(), captions.at(i));
        }
        // The address label's own markup is kept: its label is bold.
        const auto *address =
            section(displayer, "wdAddress")->findChild<QLabel *>(QStringLiteral("lbLine"));
        // Unlike contact values, which are escaped, the displayer's own markup stays: the address
        // label line is bold and ends with a <br/>.
        QVERIFY(address->text().startsWith(QStringLiteral("<b>Home</b><br/>")));
        // Nothing of an ordinary contact is shortened or left out.
        QVERIFY(displayer.widget()->findChildren<QAction *>().isEmpty());
        QVERIFY(!displayer.widget()->findChild<QLabel *>(QStringLiteral("lbMore")));
    }

    // However many entities a kind has, the section lists the first 100 and says how many more.
    void manyEntitiesShowTheFirstAndACount_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QStringList>("firstAndLast");
        QTest::addColumn<QString>("more"); // empty: no such line

        // Phone code 2 reads "Mobile". 10000 entities minus the 100 shown leaves "… and 9900
        // more".
        QTest::newRow("10 000 phones")
            << int(pim::ENTITY_PHONE) << 10000 << "wdPhone" << QStringList{"Mobile:0", "Mobile:99"}
            << QString::fromUtf8("… and 9900 more");
        // Exactly 100 entities fill the cap, so no lbMore label is created.
        QTest::newRow("100 notes, all shown")
            << int(pim::ENTITY_NOTE) << 100 << "wdNotes" << QStringList{"0", "99"} << QString();
        // With the number in the street column and code 1, each line reads "Home\n" plus the
        // number. 101 − 100 = 1 more.
        QTest::newRow("101 addresses")
            << int(pim::ENTITY_ADDRESS) << 101 << "wdAddress" << QStringList{"Home\n0", "Home\n99"}
            << QString::fromUtf8("… and 1 more");
        // The first organization is in the header, not counted among the section's.
        QTest::newRow("102 organizations")
            << int(pim::ENTITY_ORGANIZATION) << 102 << "wdOrganization"
            << QStringList{"Work:1", "Work:100"} << QString::fromUtf8("… and 1 more");
    }
    // The same check runs for four kinds, since each kind builds its lines differently.
    void manyEntitiesShowTheFirstAndACount()
    {
        QFETCH(int, type);
        QFETCH(int, count);
        QFETCH(QString, section);
        QFETCH(QStringList, firstAndLast);
        QFETCH(QString, more);

        Contact wide = contact(QStringLiteral("Ann"));
        // An address line is built from its parts, so the number goes into the street column, 4.
        // Every other kind shows column 1. Phones use code 2; the other kinds use 1, which reads
        // "Home" for addresses and "Work" for organizations.
        const int column = type == pim::ENTITY_ADDRESS ? 4 : 1;
        for (int i = 0; i < count; ++i)
            wide.entities[type].append(
                entity({{column, QString::number(i)}, {2, type == pim::ENTITY_PHONE ? 2 : 1}}));
        ContactDisplayer displayer;
        displayer.showContact(wide);

        const QStringList lines = sectionLines(displayer, section);
        // Every row shows exactly 100 lines, whatever the total.
        QCOMPARE(lines.size(), 100);
        QCOMPARE((QStringList{lines.first(), lines.last()}), firstAndLast);
        // The leading :: reaches the helper function, which the fetched QString named section
        // hides.
        const auto *moreLabel =
            ::section(displayer, section)
                ->findChild<QLabel *>(QStringLiteral("lbMore"), Qt::FindDirectChildrenOnly);
        // A missing label counts as an empty string, which is what the "all shown" row expects.
        QCOMPARE(moreLabel ? moreLabel->text() : QString(), more);
    }

    // A value too long to lay out at once shows its start; the tip says it is shortened and the
    // context menu copies the whole text.
    void longValuesAreShortened_data()
    {
        QTest::addColumn<Contact>("contact");
        QTest::addColumn<QString>("section"); // empty: the name block
        QTest::addColumn<QString>("whole");

        // 8 characters repeated 1 << 17 = 131072 times gives 1048576 characters.
        const QString megabyte = QStringLiteral("Ann Lee ").repeated(1 << 17);
        QTest::newRow("a megabyte name") << contact(megabyte) << QString() << megabyte;
        // One character past the 1000 that aThousandCharactersShowWhole shows whole. The whole
        // block is "Ann\n\"", the 1001 n's and a closing quote: 1007 characters.
        const QString nick = QString(1001, u'n');
        QTest::newRow("a nickname just too long")
            << contact(QStringLiteral("Ann"), {{pim::ENTITY_NICKNAME, entity({{1, nick}})}})
            << QString() << "Ann\n\"" + nick + "\"";
        // 2000 lines of 5 characters each, 10000 in all.
        const QString note = QStringLiteral("Line\n").repeated(2000);
        QTest::newRow("a note of many lines")
            << contact(QStringLiteral("Ann"), {{pim::ENTITY_NOTE, entity({{1, note}})}})
            << "wdNotes" << note;
        // 300 copies of an 8-character piece, 2400 characters full of markup characters that must
        // stay literal even after the cut.
        const QString street = QStringLiteral("<Main> &").repeated(300);
        QTest::newRow("an address")
            << contact(QStringLiteral("Ann"),
                       {{pim::ENTITY_ADDRESS, entity({{2, 1}, {4, street}})}})
            << "wdAddress"
            << "Home\n" + street;
        // 5000 digits; the whole line "Mobile:" plus the number is 5007 characters.
        const QString number = QString(5000, u'5');
        QTest::newRow("a phone number")
            << contact(QStringLiteral("Ann"), {{pim::ENTITY_PHONE, phoneEntity(number)}})
            << "wdPhone"
            << "Mobile:" + number;
    }
    void longValuesAreShortened()
    {
        QFETCH(Contact, contact);
        QFETCH(QString, section);
        QFETCH(QString, whole);

        ContactDisplayer displayer;
        displayer.showContact(contact);
        // An empty section column selects the name label. Otherwise the first lbLine of the named
        // section is used.
        QLabel *label =
            section.isEmpty()
                ? displayer.widget()->findChild<QLabel *>(QStringLiteral("lbName"))
                : ::section(displayer, section)->findChild<QLabel *>(QStringLiteral("lbLine"));
        QVERIFY(label);
        const QString shown = shownText(label);
        // Even the megabyte name must shrink below 2100 shown characters; the size is printed on
        // failure.
        QVERIFY2(shown.size() < 2100, qPrintable(QString::number(shown.size())));
        // U+2026, the horizontal ellipsis, marks where the text was cut.
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown.right(20)));
        // The start is shown as it is (markup in an address stays text).
        const qsizetype cut = shown.indexOf(QChar(0x2026));
        // Up to 900 shown characters before the ellipsis must start the whole text verbatim. For
        // the address, "<Main> &" must appear as typed and not as parsed or escaped markup.
        QVERIFY2(whole.startsWith(shown.left(std::min<qsizetype>(cut, 900))),
                 qPrintable(shown.left(40)));
        // The count is of the whole text as the label would show it, label prefix included: 5007
        // for the phone row.
        QCOMPARE(label->toolTip(),
                 QStringLiteral("Shortened from %1 characters. Right-click to copy the whole text.")
                     .arg(whole.size()));

        // With ActionsContextMenu, a right-click lists the label's own actions, which is how the
        // copy action is offered.
        QCOMPARE(label->contextMenuPolicy(), Qt::ActionsContextMenu);
        auto *copy = label->findChild<QAction *>(QStringLiteral("actCopyWholeText"));
        QVERIFY(copy);
        QVERIFY(label->actions().contains(copy));
        QCOMPARE(copy->text(), QStringLiteral("Copy Whole Text"));
        // Clears the clipboard first, so text left over from an earlier row cannot satisfy the
        // comparison.
        QGuiApplication::clipboard()->clear();
        copy->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), whole);
    }

    // 1000 characters is the boundary that still shows whole: no ellipsis and no copy action,
    // either in the name block or in a note.
    void aThousandCharactersShowWhole()
    {
        const QString note = QString(1000, u'x');
        ContactDisplayer displayer;
        displayer.showContact(
            contact(QString(1000, u'a'), {{pim::ENTITY_NOTE, entity({{1, note}})}}));
        QCOMPARE(nameBlockText(displayer), QString(1000, u'a'));
        QCOMPARE(sectionLines(displayer, QStringLiteral("wdNotes")), QStringList{note});
        QVERIFY(displayer.widget()->findChildren<QAction *>().isEmpty());
    }

    void nameBlock_data()
    {
        QTest::addColumn<Contact>("contact");
        QTest::addColumn<QString>("expected");

        // Company is column 1, title column 4 and department column 5, and no type code is set.
        auto org = [](const QString &company, const QString &title, const QString &department) {
            return std::pair<int, Entity>{pim::ENTITY_ORGANIZATION,
                                          entity({{1, company}, {4, title}, {5, department}})};
        };
        auto nick = [](const QString &name) {
            return std::pair<int, Entity>{pim::ENTITY_NICKNAME, entity({{1, name}})};
        };
        QTest::newRow("name only") << contact("Ann") << "Ann";
        QTest::newRow("nickname") << contact("Ann", {nick("Annie")}) << "Ann\n\"Annie\"";
        // Only the first nickname is looked at: an empty first nickname means no nickname line,
        // even though the second one is "Annie".
        QTest::newRow("only the first nickname counts")
            << contact("Ann", {nick(""), nick("Annie")}) << "Ann";
        QTest::newRow("company only") << contact("Ann", {org("ACME", "", "")}) << "Ann\nACME";
        // Title and department share one line, joined by " - ", and that line comes before the
        // company's.
        QTest::newRow("title and department")
            << contact("Ann", {org("", "CEO", "Board")}) << "Ann\nCEO - Board";
        QTest::newRow("title only") << contact("Ann", {org("", "CEO", "")}) << "Ann\nCEO";
        QTest::newRow("department only") << contact("Ann", {org("", "", "Board")}) << "Ann\nBoard";
        QTest::newRow("nickname and organization")
            << contact("Ann", {nick("Annie"), org("ACME", "CEO", "Board")})
            << "Ann\n\"Annie\"\nCEO - Board\nACME";
        // A second organization adds nothing to the name block.
        QTest::newRow("only the first organization")
            << contact("Ann", {org("ACME", "", ""), org("Beta", "", "")}) << "Ann\nACME";
    }

    void nameBlock()
    {
        QFETCH(Contact, contact);
        QFETCH(QString, expected);
        ContactDisplayer displayer;
        displayer.showContact(contact);
        QCOMPARE(nameBlockText(displayer), expected);
        // One organization lives in the name block only.
        if (contact.entitiesOf(pim::ENTITY_ORGANIZATION).size() < 2)
            QVERIFY(!section(displayer, QStringLiteral("wdOrganization")));
    }

    // Each row shows one entity of one kind and checks the single line it produces.
    void lines_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<Entity>("entity");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("expected");

        const int phone = pim::ENTITY_PHONE;
        // A custom label in column 3 replaces the label from the type code.
        QTest::newRow("custom label wins over the code")
            << phone << entity({{1, "123"}, {2, 2}, {3, "Office"}}) << "wdPhone"
            << "Office:123";
        QTest::newRow("empty custom label uses the table")
            << phone << entity({{1, "123"}, {2, 2}, {3, ""}}) << "wdPhone"
            << "Mobile:123";
        // A code absent from the phone table leaves an empty label before the colon.
        QTest::newRow("code missing from the table")
            << phone << entity({{1, "123"}, {2, 7}}) << "wdPhone"
            << ":123";
        // A code that does not parse as a number is read as "Other".
        QTest::newRow("code that is not a number")
            << phone << entity({{1, "123"}, {2, "abc"}}) << "wdPhone"
            << "Other:123";
        // E-mail code 3 has no entry in the table, so the label is empty.
        QTest::newRow("e-mail gap code")
            << int(pim::ENTITY_EMAIL) << entity({{1, "a@b.c"}, {2, 3}}) << "wdEmail"
            << ":a@b.c";
        // An invalid date leaves the value empty but keeps the label.
        QTest::newRow("event date invalid")
            << int(pim::ENTITY_EVENT) << entity({{1, "1980-13-45T00:00:00"}, {2, 3}}) << "wdDate"
            << "Birthday:";
        // A date without a time part is accepted; 29 February 1928 is a valid leap day.
        QTest::newRow("event date without time")
            << int(pim::ENTITY_EVENT) << entity({{1, "1928-02-29"}, {2, 1}}) << "wdDate"
            << "Anniversary:" +
                   QLocale::system().toString(QDate(1928, 2, 29), QLocale::ShortFormat);
        // The expected date is the one written, 31 December 2100, whatever the system time zone.
        QTest::newRow("event in utc")
            << int(pim::ENTITY_EVENT) << entity({{1, "2100-12-31T23:30:00Z"}, {2, 3}}) << "wdDate"
            << "Birthday:" + QLocale::system().toString(QDate(2100, 12, 31), QLocale::ShortFormat);
        // Service code 4 with an empty custom service name reads "Skype".
        QTest::newRow("im service code 4")
            << int(pim::ENTITY_IM) << entity({{1, "joe"}, {2, 1}, {5, 4}, {6, ""}}) << "wdIM"
            << "Home:joe(Skype)";
        // An unknown service code and no custom name leave empty parentheses.
        QTest::newRow("im unknown service")
            << int(pim::ENTITY_IM) << entity({{1, "joe"}, {2, 1}, {5, 99}}) << "wdIM"
            << "Home:joe()";
        QTest::newRow("relation custom label")
            << int(pim::ENTITY_RELATION) << entity({{1, "Bo"}, {2, 2}, {3, "Twin"}})
            << "wdRelationship"
            << "Twin:Bo";
        QTest::newRow("website other")
            << int(pim::ENTITY_WEBSITE) << entity({{1, "http://x.org"}, {2, 0}}) << "wdWebsite"
            << "Other:http://x.org";
        // Code 0 reads "Other", and a company alone makes the whole value.
        QTest::newRow("organization company only")
            << int(pim::ENTITY_ORGANIZATION) << entity({{1, "ACME"}, {2, 0}}) << "wdOrganization"
            << "Other:ACME";
        // The department comes before the company, separated by a space.
        QTest::newRow("organization department and company")
            << int(pim::ENTITY_ORGANIZATION) << entity({{1, "ACME"}, {2, 1}, {5, "Sales"}})
            << "wdOrganization"
            << "Work:Sales ACME";
        // Without a street, the line after the label is "city, postal code". Code 2 reads "Work".
        QTest::newRow("address city and postal code")
            << int(pim::ENTITY_ADDRESS) << entity({{2, 2}, {7, "Paris"}, {9, "75001"}})
            << "wdAddress"
            << "Work\nParis, 75001";
        // An address with no parts still shows its label and a newline with nothing after it.
        QTest::newRow("address without parts")
            << int(pim::ENTITY_ADDRESS) << entity({{2, 0}}) << "wdAddress"
            << "Other\n";
    }

    void lines()
    {
        QFETCH(int, type);
        QFETCH(Entity, entity);
        QFETCH(QString, section);
        QFETCH(QString, expected);

        // The test contact has a name only, so the section under test is the sole section after
        // the header.
        Contact shown = contact(QStringLiteral("Ann"));
        // The first organization goes to the name block; the one under test is the second.
        if (type == pim::ENTITY_ORGANIZATION)
            shown.entities[type].append(::entity({{1, QStringLiteral("First")}}));
        shown.entities[type].append(entity);

        ContactDisplayer displayer;
        displayer.showContact(shown);
        // One entity must give exactly one line.
        QCOMPARE(sectionLines(displayer, section), QStringList{expected});
    }

    // Contact texts never turn into markup, wherever they are shown.
    void markupInContactTextsShowsLiterally_data()
    {
        QTest::addColumn<Contact>("contact");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("expected");

        // Mixes a tag, an ampersand, quotes and an image tag, so both parsing and entity handling
        // are covered.
        const QString evil = QStringLiteral("<b>Ann</b> & \"Co\" <img src=x>");
        QTest::newRow("name") << contact(evil) << "lbName" << evil;
        QTest::newRow("nickname") << contact("Ann", {{pim::ENTITY_NICKNAME, entity({{1, evil}})}})
                                  << "lbName"
                                  << "Ann\n\"" + evil + "\"";
        QTest::newRow("company") << contact("Ann",
                                            {{pim::ENTITY_ORGANIZATION, entity({{1, evil}})}})
                                 << "lbName"
                                 << "Ann\n" + evil;
        QTest::newRow("phone number")
            << contact("Ann", {{pim::ENTITY_PHONE, entity({{1, evil}, {2, 1}})}}) << "wdPhone"
            << "Home:" + evil;
        // Without a type code in column 2, the label comes only from the custom label in column 3,
        // which is escaped too.
        QTest::newRow("custom label")
            << contact("Ann", {{pim::ENTITY_EMAIL, entity({{1, "a@b.c"}, {3, evil}})}}) << "wdEmail"
            << evil + ":a@b.c";
        QTest::newRow("note") << contact("Ann", {{pim::ENTITY_NOTE, entity({{1, evil}})}})
                              << "wdNotes" << evil;
        QTest::newRow("address street")
            << contact("Ann", {{pim::ENTITY_ADDRESS, entity({{2, 1}, {4, evil}})}}) << "wdAddress"
            << "Home\n" + evil;
        // The address's custom label is shown as written, although the displayer's own address
        // label is otherwise bold markup.
        QTest::newRow("address label and city")
            << contact("Ann", {{pim::ENTITY_ADDRESS,
                                entity({{3, "<i>Villa</i>"}, {4, "A & B"}, {7, "<Town>"}})}})
            << "wdAddress"
            << "<i>Villa</i>\nA & B\n<Town>";
    }

    void markupInContactTextsShowsLiterally()
    {
        QFETCH(Contact, contact);
        QFETCH(QString, section);
        QFETCH(QString, expected);

        ContactDisplayer displayer;
        displayer.showContact(contact);
        // "lbName" marks the name block. value(0) gives an empty string when the section is
        // missing, so the comparison fails cleanly.
        const QString shown = section == QLatin1String("lbName")
                                  ? nameBlockText(displayer)
                                  : sectionLines(displayer, section).value(0);
        QCOMPARE(shown, expected);
    }

    void photoOrPlaceholder_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size"); // empty: the placeholder

        // A 300×200 image scaled to a width of 128 keeps its aspect: 200 × 128 / 300 = 85.33,
        // shown as 85.
        QTest::newRow("jpeg") << encodedImage({300, 200}, "JPEG") << QSize(128, 85);
        // A 64×64 image is enlarged to fill 128×128.
        QTest::newRow("small png") << encodedImage({64, 64}, "PNG") << QSize(128, 128);
        // Bytes that do not decode as an image fall back to the placeholder.
        QTest::newRow("garbage") << QByteArray("\xff\xd8 not really a jpeg") << QSize();
        // BMP bytes decode in Qt but still get the placeholder.
        QTest::newRow("bmp is no photo") << encodedImage({64, 64}, "BMP") << QSize();
    }

    void photoOrPlaceholder()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);

        ContactDisplayer displayer;
        displayer.showContact(contactWithPhoto(QStringLiteral("Ann"), bytes));
        const QLabel *photo = photoLabel(displayer);
        QVERIFY(photo);
        // The label size stays fixed whatever pixmap it shows.
        QCOMPARE(photo->size(), QSize(128, 128));
        if (size.isValid()) {
            QCOMPARE(photo->pixmap().size(), size);
            // A real photo shows the pointing hand, since a left click saves it.
            QCOMPARE(photo->cursor().shape(), Qt::PointingHandCursor);
        } else {
            QCOMPARE(photo->pixmap().toImage(), placeholder());
            QCOMPARE(photo->cursor().shape(), Qt::ArrowCursor);
        }
    }

    void leftClickSavesThePhotoBytes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("proposed");

        // The proposed file name is the contact name plus ".jpg", in the home directory.
        QTest::newRow("plain") << "Ann Lee"
                               << "Ann Lee.jpg";
        // The slash becomes an underscore, so the name cannot form a path into another directory.
        QTest::newRow("slash") << "AC/DC"
                               << "AC_DC.jpg";
    }

    void leftClickSavesThePhotoBytes()
    {
        QFETCH(QString, name);
        QFETCH(QString, proposed);

        // PNG bytes are saved as they are, whatever the proposed name says.
        const QByteArray bytes = encodedImage({40, 40}, "PNG");
        // A target per data row keeps the two rows from writing the same file.
        const QString target =
            dir_.filePath(QStringLiteral("saved-%1.jpg").arg(QTest::currentDataTag()));
        QString offered;
        // Stands in for the user: checks that a save dialog opened, records the path it proposed,
        // then picks the target and accepts.
        ModalSeam seam([&](QDialog &dialog) {
            auto *files = qobject_cast<QFileDialog *>(&dialog);
            QVERIFY(files);
            QCOMPARE(files->acceptMode(), QFileDialog::AcceptSave);
            offered = files->selectedFiles().value(0);
            files->selectFile(target);
            dialog.accept();
        });

        ContactDisplayer displayer;
        // The panel keeps its own copy: the shown contact may be gone by the time of the click.
        displayer.showContact(contactWithPhoto(name, bytes));
        // The displayer must be shown and exposed so the simulated click reaches a mapped widget.
        displayer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&displayer));
        QTest::mouseClick(photoLabel(displayer), Qt::LeftButton);

        // Only the file dialog opened; a successful save shows no message.
        QCOMPARE(seam.shown().size(), 1);
        QCOMPARE(offered, QDir::home().filePath(proposed));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The bytes are written as stored, PNG data in a file named .jpg.
        QCOMPARE(saved.readAll(), bytes);
    }

    void otherClicksOnThePhotoAreSwallowed()
    {
        // The callback does nothing, so the seam only records whether any dialog opened.
        ModalSeam seam([](QDialog &) {});
        ContactDisplayer displayer;
        displayer.showContact(
            contactWithPhoto(QStringLiteral("Ann"), encodedImage({40, 40}, "JPEG")));
        displayer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&displayer));
        // Installed on the photo's parent, the header, to count presses that the photo label
        // passes on.
        PressCounter header;
        photoLabel(displayer)->parentWidget()->installEventFilter(&header);

        // The photo label consumes right and middle clicks: neither reaches the header nor opens a
        // dialog.
        QTest::mouseClick(photoLabel(displayer), Qt::RightButton);
        QTest::mouseClick(photoLabel(displayer), Qt::MiddleButton);
        QCOMPARE(header.presses, 0);
        QVERIFY(seam.shown().isEmpty());

        // A placeholder offers nothing: the press goes on to the header like any other.
        displayer.showContact(contact(QStringLiteral("Bo")));
        PressCounter placeholderHeader;
        photoLabel(displayer)->parentWidget()->installEventFilter(&placeholderHeader);
        // On the placeholder, a left click goes on to the header, counted once.
        QTest::mouseClick(photoLabel(displayer), Qt::LeftButton);
        QCOMPARE(placeholderHeader.presses, 1);
        QVERIFY(seam.shown().isEmpty());
    }

    void aFailedSaveWarnsAndWritesNothing()
    {
        // The folders do not exist, so writing the file fails.
        const QString target = dir_.filePath(QStringLiteral("missing/folder/photo.jpg"));
        ModalSeam seam([&](QDialog &dialog) {
            // Only the file dialog is answered here; the test merely reads how the seam recorded
            // the warning that follows.
            if (auto *files = qobject_cast<QFileDialog *>(&dialog)) {
                files->selectFile(target);
                dialog.accept();
            }
        });
        ContactDisplayer displayer;
        displayer.showContact(
            contactWithPhoto(QStringLiteral("Ann"), encodedImage({40, 40}, "JPEG")));
        displayer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&displayer));
        QTest::mouseClick(photoLabel(displayer), Qt::LeftButton);

        // The file dialog comes first and the warning second, at index 1.
        QCOMPARE(seam.shown().size(), 2);
        QCOMPARE(seam.shown().at(1).icon, QMessageBox::Warning);
        QVERIFY(!seam.shown().at(1).text.isEmpty());
        // The failed save leaves no file behind.
        QVERIFY(!QFile::exists(target));
    }

    void aCancelledSaveWritesNothing()
    {
        // Rejecting every dialog acts as a cancelled save.
        ModalSeam seam([](QDialog &dialog) { dialog.reject(); });
        ContactDisplayer displayer;
        displayer.showContact(
            contactWithPhoto(QStringLiteral("Cancelled"), encodedImage({40, 40}, "JPEG")));
        displayer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&displayer));
        QTest::mouseClick(photoLabel(displayer), Qt::LeftButton);
        QCOMPARE(seam.shown().size(), 1);
        // Nothing was written at the proposed default path in the home directory.
        QVERIFY(!QFile::exists(QDir::home().filePath(QStringLiteral("Cancelled.jpg"))));
    }

    // Content replaced from inside one of its own events must outlive that event.
    void oldContentIsDeletedLater()
    {
        ContactDisplayer displayer;
        displayer.showContact(
            contact(QStringLiteral("Ann"), {{pim::ENTITY_NOTE, entity({{1, "n"}})}}));
        const QPointer<QWidget> shown = displayer.widget();
        // clearContact installs a fresh content widget but must not delete the old one at once.
        displayer.clearContact();
        QVERIFY(shown);
        QVERIFY(displayer.widget() != shown.data());
        // The replacement has no child widgets, since clearing shows no contact.
        QVERIFY(displayer.widget()->findChildren<QWidget *>().isEmpty());
        // Running the deferred deletions removes the old content, which sets the QPointer to null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!shown);
    }

    // The content always spans the visible width: no line hides under the vertical scroll bar,
    // and word-wrapped lines get the height they need.
    void contentFollowsThePanelWidth()
    {
        ContactDisplayer displayer;
        // 250 pixels of height is too little for twelve wrapped notes, so the vertical scroll bar
        // has to appear.
        displayer.resize(300, 250);
        displayer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&displayer));

        Contact tall = contact(QStringLiteral("Ann"));
        // Twelve notes of 60 characters each, long enough to wrap within the 300-pixel width.
        for (int i = 0; i < 12; ++i)
            tall.entities[pim::ENTITY_NOTE].append(entity({{1, QString(60, 'w')}}));
        displayer.showContact(tall);
        // Scroll bar visibility and layout update after events, so QTRY waits for them.
        QTRY_VERIFY(displayer.verticalScrollBar()->isVisible());
        // The viewport has already lost the scroll bar's width, and the content must match it
        // exactly.
        QCOMPARE(displayer.widget()->width(), displayer.viewport()->width());
        const QWidget *notes = section(displayer, QStringLiteral("wdNotes"));
        // The notes section ends inside the content's height, so wrapped lines got the height they
        // need.
        QVERIFY(notes->geometry().bottom() < displayer.widget()->height());

        displayer.showContact(contact(QStringLiteral("Bo")));
        // A short contact drops the scroll bar, and the content widens to the full viewport.
        QTRY_VERIFY(!displayer.verticalScrollBar()->isVisible());
        QCOMPARE(displayer.widget()->width(), displayer.viewport()->width());

        displayer.showContact(tall);
        // Resizing after a contact is shown must widen the content as well.
        displayer.resize(500, 250);
        QTRY_COMPARE(displayer.widget()->width(), displayer.viewport()->width());
    }
};

// Creates a QApplication, which the widgets, the clipboard and the mouse clicks need, before
// running the tests.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestContactDisplayer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_contactdisplayer.moc"
