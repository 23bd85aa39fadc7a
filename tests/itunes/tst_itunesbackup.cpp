/*
 * Tests how iTunes backups are found, named and chosen: backup folders are built under a temporary
 * data home, device names are read from their Info.plist in XML, binary and malformed forms, and
 * the selection form is driven through a ModalSeam whose answerer handles each dialog the form
 * opens. The answerers click buttons, change the combo box or the link, and pick folders in the
 * folder chooser, and each test then checks the chosen backup and the list of dialogs the seam
 * saw. XDG_DATA_HOME must be set before iTunesBackupRoot() is read, and the root is emptied before
 * every test.
 */
#include "dialogkit/modalseam.h"
#include "itunes/datasourceselform.h"
#include "itunes/itunesbackup.h"
#include "tests/support/binaryplist.h"
#include "tests/support/widgetdriver.h"

#include <plist/plist.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <memory>

namespace {

// Used as a backup folder name, in the form of a 40-character hexadecimal identifier.
const QString kUdid = QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f901234567");

// Lets a unique_ptr release a libplist node with plist_free.
struct PlistFree
{
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Builds an Info.plist with a product type and, unless `deviceName` is null, a device name,
// serialized as binary or XML.
QByteArray infoPlist(const char *deviceName, bool binary)
{
    PlistPtr dict(plist_new_dict());
    plist_dict_set_item(dict.get(), "Product Type", plist_new_string("iPhone14,2"));
    if (deviceName)
        plist_dict_set_item(dict.get(), "Device Name", plist_new_string(deviceName));
    char *bytes = nullptr;
    uint32_t length = 0;
    if (binary)
        plist_to_bin(dict.get(), &bytes, &length);
    else
        plist_to_xml(dict.get(), &bytes, &length);
    // The serialized bytes are copied into the QByteArray before the libplist buffer is released
    // with std::free.
    const QByteArray result(bytes, int(length));
    std::free(bytes);
    return result;
}

// On failure the checks name the path; a short write fails the size comparison.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

// A backup folder below `root`, with `info` as its Info.plist unless it is null.
QString makeBackup(const QString &root, const QString &name, const QByteArray &info)
{
    // Returns an empty string when the folder cannot be created, so callers compare against a path
    // that does not exist.
    const QString folder = QDir(root).filePath(name);
    if (!QDir().mkpath(folder))
        return QString();
    // A null array means no Info.plist, while QByteArray("") is not null and writes a zero-byte
    // file, which the "empty file" row relies on.
    if (!info.isNull())
        writeFile(QDir(folder).filePath(QStringLiteral("Info.plist")), info);
    return folder;
}

// Clicks the "HERE" link of the manual-choice label, as a user would.
void clickHereLink(QDialog &dialog)
{
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("btnOpenOther"));
    QVERIFY(label && label->isVisible());
    // The link word begins where the text before it ends, so 8 pixels past that width lands inside
    // it, at half the label's height.
    const int x = label->fontMetrics().horizontalAdvance(
        QStringLiteral("(To manually select iTunes Backup, click "));
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(x + 8, label->height() / 2));
}

// Answers a folder chooser with `folder`.
bool pickFolder(QDialog &dialog, const QString &folder)
{
    // Returns false for every other dialog so the answerer can handle it in its own branch.
    auto *chooser = qobject_cast<QFileDialog *>(&dialog);
    if (!chooser)
        return false;
    // The chooser is opened on the parent folder and the folder itself is selected by name.
    chooser->setDirectory(QFileInfo(folder).absolutePath());
    chooser->selectFile(QFileInfo(folder).fileName());
    dialog.accept(); // QFileDialog::accept(), which takes the selection
    return true;
}

} // namespace

class TestITunesBackup : public QObject
{
    Q_OBJECT

private:
    // Stands in as the data home, so the backup root lies inside it.
    QTemporaryDir home_;
    // Holds folders outside the backup root, for picking through the link.
    QTemporaryDir elsewhere_;
    QString root_;

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid() && elsewhere_.isValid());
        // Set before iTunesBackupRoot() is read, which the comparison then confirms.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.path()));
        root_ = iTunesBackupRoot();
        QCOMPARE(root_, home_.filePath(QStringLiteral("Apple Computer/MobileSync/Backup")));
    }

    // Each test starts without backups; the folder is recreated by the first makeBackup() call.
    void init() { QVERIFY(QDir(root_).removeRecursively()); }

    void readsTheDeviceName_data()
    {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QString>("name");
        QTest::newRow("XML") << infoPlist("Ann’s iPhone", false) << QStringLiteral("Ann’s iPhone");
        QTest::newRow("binary") << infoPlist("Bob <work>", true) << QStringLiteral("Bob <work>");
        QTest::newRow("no Info.plist") << QByteArray() << QString();
        QTest::newRow("no device name") << infoPlist(nullptr, false) << QString();
        QTest::newRow("not a property list") << QByteArray("<html>not a plist</html>") << QString();
        // The first 20 bytes of a binary list, cut off before its end.
        QTest::newRow("truncated binary") << infoPlist("Bob", true).left(20) << QString();
        QTest::newRow("empty file") << QByteArray("") << QString();
        QTest::newRow("top level is an array")
            << QByteArray("<?xml version=\"1.0\"?><plist "
                          "version=\"1.0\"><array><string>x</string></array></plist>")
            << QString();
        QTest::newRow("device name is a number")
            << QByteArray(
                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Device Name</key>"
                   "<integer>7</integer></dict></plist>")
            << QString();

        // A file libplist 2.2 cannot be trusted with (it aborts walking a key holding U+0000
        // and overflows its stack on deep nesting) is malformed: no device name, no crash.
        {
            // BinaryPlist builds objects that return int handles; bytes() writes the list with the
            // given handle as its top object.
            BinaryPlist list;
            const int info =
                list.dict({{list.ascii("Device Name"), list.ascii("Ann")},
                           {list.utf16(QString::fromUtf16(u"Last\0Backup", 11)), list.ascii("x")}});
            QTest::newRow("a key holding U+0000") << list.bytes(info) << QString();
        }
        {
            BinaryPlist list;
            const int info = list.dict(
                {{list.ascii("Device Name"), list.utf16(QString::fromUtf16(u"Ann\0Bob", 7))}});
            QTest::newRow("device name holding U+0000") << list.bytes(info) << QString();
        }
        {
            BinaryPlist list;
            // Starting from one empty array, the loop wraps it 200000 more times.
            int inner = list.array({});
            for (int i = 0; i < 200000; ++i)
                inner = list.array({inner});
            const int info = list.dict(
                {{list.ascii("Device Name"), list.ascii("Ann")}, {list.ascii("Nested"), inner}});
            QTest::newRow("binary nested 200000 deep") << list.bytes(info) << QString();
        }
        // One million opening tags followed by as many closing ones, inside a dictionary that does
        // hold a device name.
        QTest::newRow("XML nested 1000000 deep")
            << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Device Name</key>"
               "<string>Ann</string><key>Nested</key>" +
                   QByteArray("<array>").repeated(1000000) +
                   QByteArray("</array>").repeated(1000000) + "</dict></plist>"
            << QString();
    }

    void readsTheDeviceName()
    {
        QFETCH(QByteArray, info);
        QFETCH(QString, name);
        const QString folder = makeBackup(root_, kUdid, info);
        // Every malformed row must give an empty name rather than the "Ann" some of them hold.
        QCOMPARE(readBackupDeviceName(folder), name);
    }

    void listsBackupsUnderTheirDeviceNames()
    {
        makeBackup(root_, kUdid, infoPlist("Ann", false));
        // A copy named after the UDID plus a dash and a suffix is captioned "Ann" followed by the
        // suffix, the dash dropped.
        makeBackup(root_, kUdid + QStringLiteral("-20240501-120000"), infoPlist("Ann", true));
        makeBackup(root_, QStringLiteral("plainfolder"), infoPlist("Carl", false));
        // With no Info.plist the caption falls back to the folder name.
        makeBackup(root_, QStringLiteral("nameless-copy"), QByteArray());
        // Backslash, digit and ampersand must come through as they stand.
        makeBackup(root_, QStringLiteral("odd"), infoPlist("Dan\\1 & co", false));
        // A plain file below the root is not a backup and must not be listed.
        writeFile(QDir(root_).filePath(QStringLiteral("stray-file")), "x");

        QStringList captions;
        for (const ITunesBackup &backup : listITunesBackups(root_))
            captions << backupCaption(backup);
        captions.sort();
        QCOMPARE(captions, (QStringList{QStringLiteral("Ann"), QStringLiteral("Ann20240501-120000"),
                                        QStringLiteral("Carl"), QStringLiteral("Dan\\1 & co"),
                                        QStringLiteral("nameless-copy")}));
        // A root that does not exist gives an empty list.
        QVERIFY(listITunesBackups(home_.filePath(QStringLiteral("missing"))).isEmpty());
    }

    void oneBackupIsPreselected()
    {
        const QString folder = makeBackup(root_, kUdid, infoPlist("Ann", false));
        // The answerer sees each dialog the form shows; with a single backup it must already be
        // selected.
        ModalSeam seam([](QDialog &dialog) {
            auto *combo = dialog.findChild<QComboBox *>(QStringLiteral("cbDevice"));
            QCOMPARE(combo->currentIndex(), 0);
            QCOMPARE(combo->currentText(), QStringLiteral("Ann"));
            clickButton(dialog, "btnOK");
        });
        DataSourceSelForm form;
        ITunesBackup chosen;
        QVERIFY(form.selectITunesBackup(chosen));
        QCOMPARE(chosen.dir, folder);
        QCOMPARE(chosen.deviceName, QStringLiteral("Ann"));
        // Only the selection dialog was shown, with no message box.
        QCOMPARE(seam.shown().size(), 1);
        // The form keeps a fixed size and has no window frame.
        QCOMPARE(form.size(), QSize(421, 152));
        QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    }

    void twoBackupsWaitForAChoice()
    {
        makeBackup(root_, kUdid, infoPlist("Ann", false));
        const QString bob = makeBackup(root_, QStringLiteral("ffff0000"), QByteArray());
        ModalSeam seam([](QDialog &dialog) {
            // The message box shown on an empty choice is answered here, and the answerer returns.
            if (clickBoxButton(dialog, QMessageBox::Ok))
                return;
            auto *combo = dialog.findChild<QComboBox *>(QStringLiteral("cbDevice"));
            QCOMPARE(combo->currentIndex(), -1);
            // No translator is installed in this test, so the label shows its untranslated text.
            QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lbSelDevice"))->text(),
                     QStringLiteral("IDS_TITLE_SEL_ONE_ITUNES_BACKUP"));
            // OK without a choice must leave the dialog open and raise the message box checked
            // below.
            clickButton(dialog, "btnOK");
            QVERIFY(dialog.isVisible());
            // The nameless backup is listed under its folder name.
            combo->setCurrentIndex(combo->findText(QStringLiteral("ffff0000")));
            clickButton(dialog, "btnOK");
        });
        DataSourceSelForm form;
        ITunesBackup chosen;
        QVERIFY(form.selectITunesBackup(chosen));
        QCOMPARE(chosen.dir, bob);
        QCOMPARE(chosen.deviceName, QString());
        // The selection dialog and the message box.
        QCOMPARE(seam.shown().size(), 2);
        QCOMPARE(seam.shown().at(1).text, QStringLiteral("IDS_PLEASE_SELECT_ONE_DATASOURCE"));
    }

    void cancelLeavesTheResultUnchanged()
    {
        makeBackup(root_, kUdid, infoPlist("Ann", false));
        ModalSeam seam([](QDialog &dialog) { clickButton(dialog, "btnClose"); });
        DataSourceSelForm form;
        // Preset values that a cancelled choice must not overwrite.
        ITunesBackup chosen{QStringLiteral("/before"), QStringLiteral("Before")};
        QVERIFY(!form.selectITunesBackup(chosen));
        QCOMPARE(chosen.dir, QStringLiteral("/before"));
        QCOMPARE(chosen.deviceName, QStringLiteral("Before"));
    }

    void theLinkPicksAnyFolderAndWins_data()
    {
        QTest::addColumn<bool>("withBackups");
        QTest::newRow("no backups at all") << false;
        QTest::newRow("over a preselected backup") << true;
    }

    void theLinkPicksAnyFolderAndWins()
    {
        QFETCH(bool, withBackups);
        if (withBackups)
            makeBackup(root_, kUdid, infoPlist("Ann", false));
        const QString other =
            makeBackup(elsewhere_.path(), QStringLiteral("copied"), infoPlist("Eve", true));
        bool emptyState = false;
        // The first call is the selection dialog, which records its state and clicks the link; the
        // second is the folder chooser opened by that link.
        ModalSeam seam([&](QDialog &dialog) {
            if (pickFolder(dialog, other))
                return;
            // With no backups the combo box is disabled and the label shows the empty-state text
            // as it stands.
            emptyState = !dialog.findChild<QComboBox *>(QStringLiteral("cbDevice"))->isEnabled() &&
                         dialog.findChild<QLabel *>(QStringLiteral("lbSelDevice"))->text() ==
                             QStringLiteral("Fond no iTunes Backup");
            clickHereLink(dialog);
        });
        DataSourceSelForm form;
        ITunesBackup chosen;
        QVERIFY(form.selectITunesBackup(chosen));
        // Compared as canonical paths because the chooser may return the folder in a different
        // form.
        QCOMPARE(QFileInfo(chosen.dir).canonicalFilePath(), QFileInfo(other).canonicalFilePath());
        QCOMPARE(chosen.deviceName, QStringLiteral("Eve"));
        // The empty state must be shown only when no backup exists.
        QCOMPARE(emptyState, !withBackups);
        QCOMPARE(seam.shown().size(), 2);
    }

    void cancellingTheFolderChooserKeepsTheDialogOpen()
    {
        bool stayedOpen = false;
        ModalSeam seam([&](QDialog &dialog) {
            if (qobject_cast<QFileDialog *>(&dialog)) {
                // Rejecting the chooser must return to the selection dialog and not close the
                // form.
                dialog.reject();
                return;
            }
            clickHereLink(dialog);
            stayedOpen = dialog.isVisible();
            clickButton(dialog, "btnClose");
        });
        DataSourceSelForm form;
        ITunesBackup chosen;
        QVERIFY(!form.selectITunesBackup(chosen));
        QVERIFY(stayedOpen);
        QCOMPARE(seam.shown().size(), 2);
    }

    void selectsOneOfGivenItems()
    {
        // Each item is an icon, a caption and an id; the id of the chosen item is returned.
        const QList<DataSourceItem> items{
            {QStringLiteral(":res/icon_iPhone.png"), QStringLiteral("Ann"), 11},
            {QStringLiteral(":res/icon_iPhone.png"), QStringLiteral("Bob"), 22}};
        ModalSeam seam([](QDialog &dialog) {
            // With given items the link to pick a folder is hidden and the title comes from the
            // caller.
            QVERIFY(!dialog.findChild<QLabel *>(QStringLiteral("btnOpenOther"))->isVisible());
            QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lbSelDevice"))->text(),
                     QStringLiteral("Which phone?"));
            auto *combo = dialog.findChild<QComboBox *>(QStringLiteral("cbDevice"));
            QCOMPARE(comboTexts(combo),
                     (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob")}));
            combo->setCurrentIndex(1);
            clickButton(dialog, "btnOK");
        });
        DataSourceSelForm form;
        QCOMPARE(form.selectDataSource(QStringLiteral("Which phone?"), items), qint64(22));

        // Replaces the answerer for the second form, whose closing returns 0.
        seam.setAnswerer([](QDialog &dialog) { clickButton(dialog, "btnClose"); });
        DataSourceSelForm cancelled;
        QCOMPARE(cancelled.selectDataSource(QStringLiteral("Which phone?"), items), qint64(0));
    }
};

QTEST_MAIN(TestITunesBackup)
#include "tst_itunesbackup.moc"
