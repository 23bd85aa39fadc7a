#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

QSet<QString> placeholders(const QString &text)
{
    QSet<QString> found;
    const QRegularExpression marker(QStringLiteral("%\\d+"));
    for (auto it = marker.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured());
    return found;
}

QString styleSheetText()
{
    QFile file(QStringLiteral(":/res/style.css"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll());
}

struct TsMessage
{
    QString context;
    QString source;
    QString translation;
};

// The English table as written, so every entry can be checked against what lrelease compiled.
QList<TsMessage> readEnglishTable(QString *error)
{
    QFile file(QStringLiteral(MERIVANE_ENGLISH_TS));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QList<TsMessage> messages;
    QString context;
    TsMessage current;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            messages.append(current);
        } else if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("message")) {
                current = TsMessage{context, {}, {}};
            } else if (xml.name() == QLatin1String("source")) {
                current.source = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                if (!xml.attributes().value(QLatin1String("type")).isEmpty())
                    *error = QStringLiteral("marked translation: ") + current.source;
                current.translation = xml.readElementText();
            }
        }
    }
    if (xml.hasError())
        *error = xml.errorString();
    return messages;
}

} // namespace

class TestTexts : public QObject
{
    Q_OBJECT

private:
    QTranslator translator_;

private slots:
    void initTestCase()
    {
        QVERIFY(translator_.load(QStringLiteral(":/en.qm")));
        QVERIFY(QCoreApplication::installTranslator(&translator_));
    }

    void englishTexts_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("english");

        const auto row = [](const char *context, const QString &source, const QString &english) {
            QTest::addRow("%s %s", context, qPrintable(source)) << QString::fromLatin1(context) << source
                                                                << english;
        };
        row("MainWindow", "IDS_MI_BACKUP_CONTACTS", "Backup Contacts");
        row("MainWindow", "IDS_MI_TRANSFER_SELECTIONS_TO_OTHER_IOS_FROM_IOS",
            "Transfer selected contacts from iPhone to iPhone");
        row("MainWindow", "IDS_SEARCH_KEYWORKD_%1", "Keyword:%1");
        row("MainWindow", "IDS_CREATE_DB_FAIL_%1", "Failed to create Local Database. Error:%1");
        row("MainWindow", "IDS_SUC_EXPORT_%1_CONTACTS_TO_FILE", "Successfully exported %1 contacts to File.");
        row("MainWindow", "IDS_UPDATE_GROUP_SUC", "Successfuly set Contact Group");
        row("MainWindow", "IDS_CONFIRM_CLEAR_IOS_CONTACTS", "Confrim to clear all iPhone contacts?");
        row("MainWindow", "Word files(*.doc)", "Word files(*.doc)");
        row("MainWindow", "Total:%1", "Total:%1");
        row("MainWindow", "Unknown Device", "Unknown Device");
        row("MainWindow", "IDS_IPHONE_CONNECTIONS_CONTACTS_SYNC_TIPS",
            "<p><b>Notes:</b></p>\n"
            "<p><nobr><b>1.</b>  If your iPhone is protected with a passcode, please enter your passcode on "
            "iPhone first.</nobr></p>\n"
            "<p><nobr><b>2.</b>  Turn off contacts Sync on your iPhone by 1)Settings->Mail, Contacts, "
            "Calendars->Account; 2) Settings->iCloud</nobr></p>\n"
            "<p><img src=\":res/iphone_setting1.jpg\"/></p>\n"
            "<p><nobr><b>3.</b>  Check \"Sync Contacts\" on iTunes.</nobr></p>\n"
            "<p><img src=\":res/iTunes_setting1.jpg\"/></p>\n");
        row("QObject", "Merivane", "Merivane");
        row("QObject", "IDS_NONE_INSTALL_ITUNES",
            "usbmuxd is required to connect iPhone. Open its download page now?");
        row("QObject", "IDS_ERROR_OCCUR_DESC_%1",
            "An error occurred. Please write to support@velmorandix.com for help.\n\nError info:\"%1\"");
        row("ItemModelMainTree", "IDS_ROOT_DEVICE", "Devices");
        row("ItemModelMainTree", "IDS_ROOT_LOCALDB", "Local Databases");
        row("ProgressForm", "Progress:%1%", "Progress:%1%");
        row("LocalDbSelForm", QStringLiteral("选择要备份到哪个数据库"), "Select one Database for backup");
        row("LocalDbSelForm", QStringLiteral("选择现有的数据库会将短信息附加到里面,输入新的名字会创建新的本地数据库."),
            "Selecting current Database will merge messages;entering new DB name will create a new Database.");
        row("LocalDbSelForm", QStringLiteral("确定"), "Confirm");
        row("LocalDbSelForm", "IDS_INVALID_LOCALDB_NAME",
            "Invalid Local Database name(can't contain \\ / : * ? \" < > |).");
        row("GroupForm", QStringLiteral("选择已有的组别或者输入新的组别:"), "Pick a Group or enter new Group name;");
        row("GroupForm", "IDS_CONFIRM_UNGROUP_CONTACTS", "Confirm to remove seleted member from the Group?");
        row("AboutUsForm", QStringLiteral("关于"), "About");
        row("DataSourceSelForm", QStringLiteral("请选择一个 iTunes 备份:"), "Please select one iTunes Backup");
        row("DataSourceSelForm", QStringLiteral("取消"), "Cancel");
        row("DataSourceSelForm", "IDS_PLEASE_SELECT_ONE_DATASOURCE", "Please select one datasource.");
        row("DataSourceSelForm", "IDS_SELECT_IOS_TO_TRANSFER", "Select an iPhone device to continue.");
        row("BackupContactsToLocalThread", "IDS_SUC_IMPORT_%1_TO_LOCALDB_%2_MERGED",
            "Successfully backup %1 contacts to Local Database;%2 repeated contacts merged.");
        row("BackupContactsToLocalThread", "Contacts:%1/%2", "Contacts:%1/%2");
        row("IOSSyncToPCThread", "IDS_RECEIVING_CONTACTS_FROM_IOS", "Loading contacts from device...");
        row("IOSSyncToDeviceThread", "IDS_SUC_TRANSFER_%1_CONTACTS_TO_IOS_MERGED_%2",
            "Successfully transferred %1 contacts to device, with %2 repeated contacts merged.");
        row("IOSSendChangesThread", "IDS_SENGING_CHANGES_TO_DEVICE", "Updating device contacts now...");
        row("ImportContactsFromiTunesThread", "IDS_SUC_IMPORT_%1_CONTACTS_FROM_ITUNES_%2_MERGED",
            "Successfully imported %1 contacts from iTunes Backup,with %2 repeated contacts merged.");
        row("ImportContactsFromiTunesThread", "IDS_ITUNES_BACKUP_ENCRYPTED",
            "This iTunes Backup is encrypted. Turn off backup encryption in iTunes, back up again, then import.");
        row("ImportContactsToLocalThread", "IDS_SUC_IMPORT_%1_CONTACTS_TO_DB_%2_MERGED",
            "Successfully imported %1 contacts, with %2 repeated contacts merged.");
        row("ExportToFileThread", "IDS_SUC_EXPORT_%1_CONTACTS_TO_FILE", "Successfully exported %1 contacts to File.");
        row("ContactsPrinter", "IDS_PRINT_CONTACTS", "Print Contacts");
        row("EditContactForm", QStringLiteral("新增联系人"), "Add Contact");
        row("EditContactForm", "IDS_EDIT_CONTACT_%1", "Edit Contact %1");
        row("EditContactForm", "IDS_ENTER_FIRSTNAME_OR_LASTNAME", "First name or Last name can't be blank.");
        row("ContactEditor", "<a href=\"#\">Delete Photo</a>", "<a href=\"#\">Delete Photo</a>");
        row("ContactEditor", "Relationshp:", "Relationshp:");
        row("AddrEntitiesEditor", "Postcode", "Postcode");
    }

    void englishTexts()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, english);
        QCOMPARE(QCoreApplication::translate(qPrintable(context), source.toUtf8().constData()), english);
    }

    void identifiersAreLookedUpInTheirOwnContextOnly_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::newRow("menu entry outside the window") << "QObject" << "IDS_MI_BACKUP_CONTACTS";
        QTest::newRow("message box text in the window") << "MainWindow" << "IDS_ERROR_OCCUR_DESC_%1";
        QTest::newRow("file jobs show their progress text as written") << "ExportToFileThread" << "Contacts:%1/%2";
    }

    void identifiersAreLookedUpInTheirOwnContextOnly()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QCOMPARE(translator_.translate(qPrintable(context), source.toUtf8().constData()), QString());
    }

    void everyEntryIsCompiledWithItsPlaceholders()
    {
        QString error;
        const QList<TsMessage> messages = readEnglishTable(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!messages.isEmpty());

        QSet<QString> seen;
        for (const TsMessage &m : messages) {
            const QString where = m.context + QLatin1Char(' ') + m.source;
            QVERIFY2(!seen.contains(where), qPrintable("twice: " + where));
            seen.insert(where);
            QVERIFY2(!m.translation.isEmpty(), qPrintable("empty: " + where));
            QVERIFY2(!m.translation.startsWith(QLatin1String("IDS_")), qPrintable("untranslated: " + where));
            QVERIFY2(placeholders(m.source) == placeholders(m.translation), qPrintable("placeholders: " + where));
            QCOMPARE(translator_.translate(qPrintable(m.context), m.source.toUtf8().constData()), m.translation);
        }
    }

    void styleSheetRulesComeInOrder()
    {
        const QString sheet = styleSheetText();
        QVERIFY(!sheet.isEmpty());
        // The loader reads the sheet as Latin-1 and stops at a zero byte.
        for (const QChar c : sheet)
            QVERIFY2(c.unicode() > 0 && c.unicode() < 0x80, "the style sheet is plain ASCII");
        QCOMPARE(sheet.count(QLatin1Char('{')), sheet.count(QLatin1Char('}')));

        QStringList selectors;
        const QRegularExpression rule(QStringLiteral("([^{}]+)\\{[^{}]*\\}"));
        for (auto it = rule.globalMatch(sheet); it.hasNext();)
            selectors.append(it.next().captured(1).simplified());

        const QStringList expected = {
            "*",
            "QComboBox",
            "QPushButton",
            "QPushButton:hover",
            "#lbTitle",
            "QMessageBox, #DataSourceSelForm, #GroupForm, #LocalDbSelForm, #ProgressForm, #EditContactForm, "
            "#AboutUsForm",
            "#MainWindow",
            "QMenuBar",
            "QMenu",
            "QToolBar",
            "#treeMain",
            "#treeContacts QHeaderView::section",
            "#lbTotal",
        };
        qsizetype next = 0;
        for (const QString &selector : expected) {
            const qsizetype at = selectors.indexOf(selector, next);
            QVERIFY2(at >= 0, qPrintable("missing or out of order: " + selector));
            next = at + 1;
        }
    }

    void styleSheetReachesWidgetsByObjectName()
    {
        // Qt reports a sheet it cannot parse only as a warning.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^Could not parse")));
        QWidget window;
        window.setObjectName(QStringLiteral("MainWindow"));
        window.setStyleSheet(styleSheetText());
        auto *title = new QLabel(QStringLiteral("About"), &window);
        title->setObjectName(QStringLiteral("lbTitle"));
        auto *total = new QLabel(QStringLiteral("Total:0"), &window);
        total->setObjectName(QStringLiteral("lbTotal"));
        auto *button = new QPushButton(QStringLiteral("OK"), &window);
        window.ensurePolished();
        for (QWidget *w : std::initializer_list<QWidget *>{title, total, button})
            w->ensurePolished();

        QVERIFY(title->font().bold());
        QCOMPARE(title->font().pixelSize(), 14);
        QVERIFY(total->font().italic());
        QCOMPARE(total->font().pixelSize(), 14);
        QCOMPARE(button->font().pixelSize(), 11);
        QCOMPARE(button->font().family(), QStringLiteral("Microsoft YaHei"));
        QVERIFY(button->sizeHint().width() >= 65);
    }
};

QTEST_MAIN(TestTexts)
#include "tst_texts.moc"
