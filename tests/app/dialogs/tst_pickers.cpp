/*
 * Tests the local-database picker, the group picker and the about box by driving their real
 * widgets. initTestCase points XDG_DATA_HOME at a temporary directory and fills
 * LocalDb::dataFolder() with files whose name, creation and modification orders all differ. It
 * also builds a group store that the GroupForm tests share. Tests that run a form modally install
 * a ModalSeam whose callback acts on each dialog as it appears and records what was shown, so
 * chooseName() and choose() return without a user. In these tests the form is the first recorded
 * entry and a message box it raises is the second.
 */
#include "app/dialogs/aboutusform.h"
#include "app/dialogs/groupform.h"
#include "app/dialogs/localdbselform.h"
#include "dialogkit/modalseam.h"
#include "store/contactcombinerule.h"
#include "store/localdb.h"
#include "tests/support/dates.h"
#include "tests/support/storefixture.h"
#include "tests/support/widgetdriver.h"

#include <QComboBox>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Types `text` into the edit field of the dialog's editable combo box, replacing what it holds.
void typeInto(QDialog &dialog, const char *comboName, const QString &text)
{
    auto *combo = dialog.findChild<QComboBox *>(QLatin1String(comboName));
    // QVERIFY2 inside a void helper records the failure and returns from the helper only, so the
    // calling test goes on running after a missing combo.
    QVERIFY2(combo, comboName);
    // Selecting all and deleting clears any proposed name first, so keyClicks replaces the text
    // instead of appending to it; with an empty `text` the field ends up empty, which the "empty"
    // row relies on.
    combo->lineEdit()->selectAll();
    QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
    QTest::keyClicks(combo->lineEdit(), text);
}

} // namespace

class TestPickers : public QObject
{
    Q_OBJECT

private:
    // Holds the XDG data folder and groups.db, and removes them when the test object is destroyed.
    QTemporaryDir home_;
    // Created once in initTestCase, so the groups made there are seen by every GroupForm test that
    // follows.
    std::unique_ptr<LocalDb> store_;

    // Creates an empty file and stamps its modification time; a failed QVERIFY here returns only
    // from this helper.
    void createDatabaseFile(const QString &name, const QDateTime &modified)
    {
        QFile file(QDir(LocalDb::dataFolder()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        // Redirects the per-user data location into the temporary directory, so the database files
        // created below never land among real user data.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.filePath(QStringLiteral("xdg"))));
        // Named so that name order, creation order and modification order all differ.
        const QDateTime base = utc(2024, 5, 1, 12);
        // Modification order is gamma (base), beta (+2 days), alpha (+3 days); name order would be
        // alpha, beta, gamma and creation order beta, alpha, gamma, so only an oldest-first
        // listing gives gamma, beta, alpha.
        createDatabaseFile(QStringLiteral("beta.db"), base.addDays(2));
        createDatabaseFile(QStringLiteral("alpha.db"), base.addDays(3));
        createDatabaseFile(QStringLiteral("gamma.db"), base);
        // A non-.db file and a directory named folder.db are both present, and the expected lists
        // leave them out.
        createDatabaseFile(QStringLiteral("notes.txt"), base);
        QVERIFY(QDir(LocalDb::dataFolder()).mkdir(QStringLiteral("folder.db")));

        // groups.db sits at the top of home_, outside the data folder, and is missing from the
        // picker's expected list.
        store_ = std::make_unique<LocalDb>(home_.filePath(QStringLiteral("groups.db")),
                                           std::make_shared<LocalDbCombineRule>());
        store_->createFromTemplate();
        // Names that differ in letter case make the store's name order visible; groupIdForName
        // adds each group, and the listing test expects exactly these three.
        for (const char *name : {"Work", "family", "Friends"})
            store_->groupIdForName(QLatin1String(name));
    }

    void localDbPickerListsDatabasesOldestFirst()
    {
        LocalDbSelForm form(nullptr, QStringLiteral("iPhone of Ann"));
        auto *combo = form.findChild<QComboBox *>(QStringLiteral("cbLocalDbNames"));
        QVERIFY(combo);
        QVERIFY(combo->isEditable());
        // An empty first entry, then the .db files oldest first.
        QCOMPARE(comboTexts(combo),
                 (QStringList{QString(), QStringLiteral("gamma.db"), QStringLiteral("beta.db"),
                              QStringLiteral("alpha.db")}));
        // The proposed name shows in the edit field while no item is selected.
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(combo->currentText(), QStringLiteral("iPhone of Ann"));
        QCOMPARE(form.size(), QSize(423, 156));
        QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    }

    void localDbPickerLeavesOutReadOnlyDatabases()
    {
        // Contacts are written into the chosen database: one that cannot be written is no choice.
        const QString locked = QDir(LocalDb::dataFolder()).filePath(QStringLiteral("locked.db"));
        createDatabaseFile(QStringLiteral("locked.db"), utc(2024, 5, 10, 12));
        // Owner-read-only, so the picker has to treat the file as unwritable.
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner));
        QStringList listed;
        {
            ObeyFilePermissions asUser;
            // When permission checks cannot be made to apply, a read-only file would still be
            // writable here, so the file is removed and the test skipped rather than passing for
            // the wrong reason.
            if (!asUser.active()) {
                QFile::remove(locked);
                QSKIP("cannot make file permissions apply to this process");
            }
            // Built inside the scope, so the listing happens while permissions are enforced.
            LocalDbSelForm form;
            listed = comboTexts(form.findChild<QComboBox *>(QStringLiteral("cbLocalDbNames")));
        }
        // Removed before the comparison, so a failing compare cannot leave locked.db behind for
        // later tests that expect exactly three databases.
        QVERIFY(QFile::remove(locked));
        QCOMPARE(listed, (QStringList{QString(), QStringLiteral("gamma.db"),
                                      QStringLiteral("beta.db"), QStringLiteral("alpha.db")}));
    }

    void localDbPickerChoosesTypedOrPickedNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        // ".db" is appended unless the name already ends in ".db" in that exact case, and
        // surrounding spaces are kept: "  Trip  " becomes "  Trip  .db", and "Old.DB" becomes
        // "Old.DB.db".
        QTest::newRow("new name gets .db")
            << QStringLiteral("Family") << QStringLiteral("Family.db");
        QTest::newRow("upper-case suffix is not ours")
            << QStringLiteral("Old.DB") << QStringLiteral("Old.DB.db");
        QTest::newRow("spaces around are kept")
            << QStringLiteral("  Trip  ") << QStringLiteral("  Trip  .db");
        QTest::newRow("existing file unchanged")
            << QStringLiteral("beta.db") << QStringLiteral("beta.db");
    }

    void localDbPickerChoosesTypedOrPickedNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        ModalSeam seam([&](QDialog &dialog) {
            typeInto(dialog, "cbLocalDbNames", typed);
            clickButton(dialog, "btnOK");
        });
        LocalDbSelForm form;
        QCOMPARE(form.chooseName(), chosen);
        // A single recorded dialog means the form accepted the name without raising any warning.
        QCOMPARE(seam.shown().size(), 1);
    }

    void localDbPickerTakesAnExistingItem()
    {
        ModalSeam seam([](QDialog &dialog) {
            // Index 3 is alpha.db because index 0 holds the empty entry; the picked item wins over
            // the proposed text.
            dialog.findChild<QComboBox *>(QStringLiteral("cbLocalDbNames"))->setCurrentIndex(3);
            clickButton(dialog, "btnOK");
        });
        LocalDbSelForm form(nullptr, QStringLiteral("proposed"));
        QCOMPARE(form.chooseName(), QStringLiteral("alpha.db"));
    }

    void localDbPickerWarnsAndStaysOpen_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("warning");
        // Empty and blank-only names share one message; each name in the loop below contains one
        // character the picker rejects.
        QTest::newRow("empty") << QString()
                               << QStringLiteral("IDS_PLEASE_SELECT_DATABASE_OR_INPUT_NEW_NAME");
        QTest::newRow("spaces only")
            << QStringLiteral("   ")
            << QStringLiteral("IDS_PLEASE_SELECT_DATABASE_OR_INPUT_NEW_NAME");
        for (const char *bad :
             {"a/b", "c:d", "back\\slash", "star*", "what?", "say\"hi\"", "<tag>", "pipe|"})
            QTest::newRow(bad) << QString::fromLatin1(bad)
                               << QStringLiteral("IDS_INVALID_LOCALDB_NAME");
        // Hidden files are not listed: such a database would be written and never seen again.
        QTest::newRow("leading dot")
            << QStringLiteral(".hidden-backup") << QStringLiteral("IDS_LOCALDB_NAME_LEADING_DOT");
        QTest::newRow("dots only")
            << QStringLiteral("..") << QStringLiteral("IDS_LOCALDB_NAME_LEADING_DOT");
        QTest::newRow("line break")
            << QStringLiteral("Ann\nLee") << QStringLiteral("IDS_LOCALDB_NAME_CONTROL_CHARACTERS");
        QTest::newRow("tab") << QStringLiteral("Ann\tLee")
                             << QStringLiteral("IDS_LOCALDB_NAME_CONTROL_CHARACTERS");
        // A 253-character name must be refused as too long.
        QTest::newRow("too long") << QString(253, QLatin1Char('a'))
                                  << QStringLiteral("IDS_LOCALDB_NAME_TOO_LONG");
    }

    void localDbPickerWarnsAndStaysOpen()
    {
        QFETCH(QString, typed);
        QFETCH(QString, warning);
        bool stayedOpen = false;
        ModalSeam seam([&](QDialog &dialog) {
            // The callback runs for every dialog: on the warning box clickBoxButton presses Ok and
            // returns true; on the form it returns false, so the form path below runs.
            if (clickBoxButton(dialog, QMessageBox::Ok))
                return;
            // Line breaks and tabs cannot be typed, but come with a pasted or proposed name.
            if (typed.contains(QLatin1Char('\n')) || typed.contains(QLatin1Char('\t')))
                dialog.findChild<QComboBox *>(QStringLiteral("cbLocalDbNames"))->setEditText(typed);
            else
                typeInto(dialog, "cbLocalDbNames", typed);
            clickButton(dialog, "btnOK");
            // Read after OK has been pressed and its warning dismissed, this shows the form stayed
            // open; btnClose then closes it, so chooseName returns an empty string.
            stayedOpen = dialog.isVisible();
            clickButton(dialog, "btnClose");
        });
        LocalDbSelForm form;
        QCOMPARE(form.chooseName(), QString());
        QVERIFY(stayedOpen);
        QCOMPARE(seam.shown().size(), 2);
        QCOMPARE(seam.shown().at(1).icon, QMessageBox::Warning);
        QCOMPARE(seam.shown().at(1).text, warning);
    }

    void groupFormListsGroupsByName()
    {
        // The expected order comes from store_->listGroups() itself, so the combo must follow the
        // store's order; each item's data carries that group's id.
        GroupForm form(*store_);
        auto *combo = form.findChild<QComboBox *>(QStringLiteral("cbGroups"));
        QVERIFY(combo);
        QStringList names;
        for (const ContactGroup &group : store_->listGroups())
            names << group.name;
        QCOMPARE(names.size(), 3);
        QCOMPARE(comboTexts(combo), names);
        // Unlike the database picker, the first group is preselected.
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(combo->currentText(), combo->itemText(0));
        for (int i = 0; i < combo->count(); ++i)
            QCOMPARE(combo->itemData(i).toLongLong(), store_->groupIdForName(combo->itemText(i)));
        QCOMPARE(form.size(), QSize(403, 146));
    }

    void groupFormTakesNameAndId_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("existing");
        // A name matches an existing group only after trimming and only in the same letter case; a
        // name with no match gives id 0.
        QTest::newRow("existing group")
            << QStringLiteral("Friends") << QStringLiteral("Friends") << true;
        QTest::newRow("trimmed") << QStringLiteral("  Work ") << QStringLiteral("Work") << true;
        QTest::newRow("other letter case is new")
            << QStringLiteral("work") << QStringLiteral("work") << false;
        QTest::newRow("new group") << QStringLiteral("Club") << QStringLiteral("Club") << false;
    }

    void groupFormTakesNameAndId()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        QFETCH(bool, existing);
        ModalSeam seam([&](QDialog &dialog) {
            typeInto(dialog, "cbGroups", typed);
            clickButton(dialog, "btnOK");
        });
        GroupForm form(*store_);
        QVERIFY(form.choose());
        QCOMPARE(form.chosenName(), name);
        QCOMPARE(form.chosenId(), existing ? store_->groupIdForName(name) : qint64(0));
    }

    void groupFormConfirmsAnUngroup_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("Yes accepts") << true;
        QTest::newRow("No keeps the dialog open") << false;
    }

    void groupFormConfirmsAnUngroup()
    {
        QFETCH(bool, confirm);
        bool openAfterQuestion = false;
        ModalSeam seam([&](QDialog &dialog) {
            if (clickBoxButton(dialog, confirm ? QMessageBox::Yes : QMessageBox::No))
                return;
            // A blank-only name asks to confirm ungrouping. Yes accepts with an empty name and id
            // 0, while No leaves the form open, and the test then cancels it so choose() returns
            // false.
            typeInto(dialog, "cbGroups", QStringLiteral("  "));
            clickButton(dialog, "btnOK");
            openAfterQuestion = dialog.isVisible();
            if (openAfterQuestion)
                clickButton(dialog, "btnCancel");
        });
        GroupForm form(*store_);
        QCOMPARE(form.choose(), confirm);
        QCOMPARE(openAfterQuestion, !confirm);
        QCOMPARE(seam.shown().at(1).text, QStringLiteral("IDS_CONFIRM_UNGROUP_CONTACTS"));
        if (confirm) {
            QCOMPARE(form.chosenName(), QString());
            QCOMPARE(form.chosenId(), qint64(0));
        }
    }

    void groupFormCancelLeavesTheCallerWithoutAGroup()
    {
        ModalSeam seam([](QDialog &dialog) { clickButton(dialog, "btnCancel"); });
        GroupForm form(*store_);
        QVERIFY(!form.choose());
    }

    void groupFormShowsAStoreFailureWithoutOpening()
    {
        // A directory where the database file should be: the store cannot be opened.
        QVERIFY(QDir(home_.path()).mkdir(QStringLiteral("broken.db")));
        LocalDb broken(home_.filePath(QStringLiteral("broken.db")),
                       std::make_shared<LocalDbCombineRule>());
        ModalSeam seam([](QDialog &dialog) { clickBoxButton(dialog, QMessageBox::Ok); });
        GroupForm form(broken);
        // Only the critical box is recorded: the form itself is never shown when the store cannot
        // be read.
        QVERIFY(!form.choose());
        QCOMPARE(seam.shown().size(), 1);
        QCOMPARE(seam.shown().at(0).icon, QMessageBox::Critical);
        // The text must carry the prefix followed by at least one more character.
        QVERIFY(seam.shown().at(0).text.startsWith(QStringLiteral("IDS_ERROR_OCCUR_DESC_")));
        QVERIFY(seam.shown().at(0).text.size() > QStringLiteral("IDS_ERROR_OCCUR_DESC_").size());
    }

    void aboutBoxShowsProductAndVersion()
    {
        ModalSeam seam([](QDialog &dialog) { clickButton(dialog, "btnOK"); });
        AboutUsForm form;
        // Must match the exact product-and-version text.
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("lbProduct"))->text(),
                 QStringLiteral("Merivane v3.0.01"));
        QVERIFY(form.findChild<QLabel *>(QStringLiteral("lbHomePage"))
                    ->text()
                    .contains(QLatin1String(AboutUsForm::kHomePageUrl)));
        // Lets a click on the link open it in the system browser.
        QVERIFY(form.findChild<QLabel *>(QStringLiteral("lbHomePage"))->openExternalLinks());
        auto *picture = form.findChild<QGraphicsView *>(QStringLiteral("picApp"));
        QVERIFY(picture && picture->scene());
        // The icon is optional at run time: without it the box shows no picture.
        const QList<QGraphicsItem *> items = picture->scene()->items();
        // One picture item when the resource loads, none when it is missing.
        QCOMPARE(items.size(), QPixmap(QStringLiteral(":/main_icon")).isNull() ? 0 : 1);
        if (!items.isEmpty())
            QCOMPARE(items.first()->boundingRect().height(), 64.0);
        // The seam presses OK, so the box ends as accepted.
        QCOMPARE(execDialog(form), int(QDialog::Accepted));
    }
};

QTEST_MAIN(TestPickers)
#include "tst_pickers.moc"
