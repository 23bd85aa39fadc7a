/*
 * Checks the English translation table and the style sheet. The Linguist source table is parsed
 * and the compiled table installed as the application's translator; lupdate is then run over the
 * program's source folders, and each text the code translates without a finished English entry is
 * reported. Each table entry's placeholders, pictures and compiled form, a few fixed texts, and
 * the style sheet's rule order and effect on real widgets are checked as well. The helpers are
 * plain functions over parsed entries, while initTestCase must come first because the other slots
 * read the translator and table it sets up.
 */
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// One message of a Qt Linguist table.
struct TsEntry
{
    // Name of the enclosing context, copied by parseTs into every message inside it.
    QString context;
    QString source;
    QString comment; // the disambiguation, empty for most texts
    // May hold markup, since parseTs reads child elements into the text.
    QString translation;
    QString type; // "unfinished", "vanished" or "obsolete"; empty when finished
};

// Walks the XML once, keeping the latest context name and filling one entry per message, which is
// appended at its end tag. A message without a translation keeps an empty translation and type,
// which entryFault reports as "empty". On malformed XML the entries read so far are returned and
// *error is set; error is written only on failure, so callers must start it empty.
QList<TsEntry> parseTs(const QByteArray &text, QString *error)
{
    QList<TsEntry> entries;
    QString context;
    TsEntry current;
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            entries.append(current);
        } else if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("message")) {
                // Starting each message from scratch keeps a source, comment or type from the
                // previous message from leaking into this one.
                current = TsEntry{context, {}, {}, {}, {}};
            } else if (xml.name() == QLatin1String("source")) {
                current.source = xml.readElementText();
            } else if (xml.name() == QLatin1String("comment")) {
                current.comment = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                // The attribute must be read before readElementText, which moves the reader past
                // the start element that carries it.
                current.type = xml.attributes().value(QLatin1String("type")).toString();
                // In the default mode a child element such as a plural form would raise a reader
                // error instead of being read as text.
                current.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        }
    }
    if (xml.hasError())
        *error = xml.errorString();
    return entries;
}

// An unopenable file gives an empty list with the path and reason in *error, which callers check
// before anything else.
QList<TsEntry> readTs(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + QLatin1String(": ") + file.errorString();
        return {};
    }
    return parseTs(file.readAll(), error);
}

QString entryKey(const QString &context, const QString &source, const QString &comment)
{
    // The separator keeps the parts apart: context "a" with source "bc" and context "ab" with
    // source "c" give different keys.
    return context + QChar(0x1f) + source + QChar(0x1f) + comment;
}

QString describe(const TsEntry &e)
{
    // This "context: source [comment]" form is exactly what the expected problem strings in
    // unansweredTextsAreNamed_data spell out.
    QString text = e.context + QLatin1String(": ") + e.source;
    if (!e.comment.isEmpty())
        text += QLatin1String(" [") + e.comment + QLatin1Char(']');
    return text;
}

// Why the compiled table would not show this entry's English text; empty when it would.
// lrelease leaves out entries of every marked type.
QString entryFault(const TsEntry &e)
{
    // The type is checked first, so an unfinished entry that already has text still counts as
    // unfinished.
    if (!e.type.isEmpty())
        return e.type;
    if (e.translation.isEmpty())
        return QStringLiteral("empty");
    // An entry whose English is its own identifier, such as "IDS_X" for the source IDS_X, would
    // show that identifier on screen.
    if (e.translation.startsWith(QLatin1String("IDS_")))
        return QStringLiteral("identifier as its English text");
    return {};
}

// Each text the code translates that the English table does not answer with finished English.
QStringList unansweredTexts(const QList<TsEntry> &asked, const QList<TsEntry> &table)
{
    // For a key found twice the later entry wins here; tableHoldsEachTextOnce reports such
    // duplicates separately.
    QHash<QString, TsEntry> byKey;
    for (const TsEntry &e : table)
        byKey.insert(entryKey(e.context, e.source, e.comment), e);

    QStringList problems;
    for (const TsEntry &a : asked) {
        auto it = byKey.constFind(entryKey(a.context, a.source, a.comment));
        // As QTranslator does, a disambiguated text falls back to the entry without one.
        if (it == byKey.constEnd() && !a.comment.isEmpty())
            it = byKey.constFind(entryKey(a.context, a.source, QString()));
        // A text that is neither in the table nor covered by the fallback is reported as
        // "missing", ahead of any check of the entry's contents.
        const QString fault = it == byKey.constEnd() ? QStringLiteral("missing") : entryFault(*it);
        if (!fault.isEmpty())
            problems.append(describe(a) + QLatin1String(" (") + fault + QLatin1Char(')'));
    }
    return problems;
}

// The program's own source folders: every top-level folder holding C++ sources except the
// tests, benchmarks, tools and build trees ("build*" as the ignore rules have it, or any
// folder CMake configured). Listed at run time, so that a folder added or renamed later is
// scanned without touching this test.
QStringList programSourceFolders(const QString &root)
{
    // Top-level folder names never scanned, in addition to the build trees filtered below.
    const QStringList notProgram = {QStringLiteral("tests"), QStringLiteral("bench"),
                                    QStringLiteral("tools")};
    QStringList folders;
    for (const QFileInfo &dir :
         QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // A folder is skipped when its name starts with "build" or when it holds a CMakeCache.txt,
        // whatever it is called.
        if (notProgram.contains(dir.fileName()) ||
            dir.fileName().startsWith(QLatin1String("build")) ||
            QFile::exists(dir.filePath() + QLatin1String("/CMakeCache.txt")))
            continue;
        // The search goes through all subfolders, and a folder is kept if any .cpp or .h file lies
        // anywhere below it.
        QDirIterator sources(dir.filePath(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                             QDir::Files, QDirIterator::Subdirectories);
        if (sources.hasNext())
            folders.append(dir.filePath());
    }
    return folders;
}

// Sorting and removing duplicates make order and repetition irrelevant: "%2 of %1" and "%1, %2,
// %1" both give [%1, %2].
QStringList placeholders(const QString &text)
{
    QStringList found;
    const QRegularExpression marker(QStringLiteral("%\\d+"));
    for (auto it = marker.globalMatch(text); it.hasNext();)
        found.append(it.next().captured());
    found.sort();
    found.removeDuplicates();
    return found;
}

// An empty result means the resource could not be opened; the style sheet checks fail on that
// first. The Latin-1 decoding matches how the program loads the sheet.
QString styleSheetText()
{
    QFile file(QStringLiteral(":/res/style.css"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll());
}

// Wraps context snippets in the header and root element of a table, so the data rows can stay
// short and still parse.
QByteArray tsFile(const QByteArray &contexts)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">" +
           contexts + "</TS>\n";
}

} // namespace

class TestTexts : public QObject
{
    Q_OBJECT

private:
    // Installed application-wide in initTestCase and kept for the whole run, so every translate
    // call in later slots goes through it.
    QTranslator m_translator;
    QList<TsEntry> m_table;

private slots:
    void initTestCase()
    {
        // Loading must succeed before installing, otherwise an empty translator would be installed
        // and the later comparisons would fail further from the cause.
        QVERIFY(m_translator.load(QStringLiteral(":/en.qm")));
        QVERIFY(QCoreApplication::installTranslator(&m_translator));
        QString error;
        // Reads the source table, whose path the build supplies, rather than the compiled one,
        // because only the source keeps unfinished and obsolete entries visible.
        m_table = readTs(QStringLiteral(MERIVANE_ENGLISH_TS), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!m_table.isEmpty());
    }

    void everyTranslatedTextHasFinishedEnglish()
    {
        const QString root = QStringLiteral(MERIVANE_SOURCE_ROOT);
        const QStringList folders = programSourceFolders(root);
        QVERIFY2(!folders.isEmpty(), qPrintable("no source folder below " + root));

        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString found = work.filePath(QStringLiteral("found.ts"));
        // "-I root" lets lupdate read the headers the sources include by folder, so that a
        // member function's texts get its class as their context.
        QProcess lupdate;
        // Folders are passed as absolute paths, so the working directory matters only for how
        // lupdate resolves anything relative.
        lupdate.setWorkingDirectory(root);
        lupdate.setProcessChannelMode(QProcess::MergedChannels);
        // With "-locations none" no file or line data is written; only context, source and comment
        // are compared.
        lupdate.start(QStringLiteral(MERIVANE_LUPDATE),
                      QStringList(folders)
                          << QStringLiteral("-I") << root << QStringLiteral("-locations")
                          << QStringLiteral("none") << QStringLiteral("-ts") << found);
        // Two minutes allows for scanning every folder; on a timeout the process error is shown.
        QVERIFY2(lupdate.waitForFinished(120000), qPrintable(lupdate.errorString()));
        const QString output = QString::fromLocal8Bit(lupdate.readAll());
        // Output is merged into one channel, so a failure prints lupdate's warnings together with
        // its errors.
        QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
                 qPrintable(output));

        QString error;
        const QList<TsEntry> asked = readTs(found, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // An empty result usually means lupdate scanned nothing, so the folders and lupdate's
        // output are printed.
        QVERIFY2(!asked.isEmpty(),
                 qPrintable("lupdate found no text in " + folders.join(", ") + "\n" + output));

        const QStringList problems = unansweredTexts(asked, m_table);
        QVERIFY2(problems.isEmpty(),
                 qPrintable("texts without finished English in " MERIVANE_ENGLISH_TS ":\n  " +
                            problems.join(QLatin1String("\n  "))));
    }

    void unansweredTextsAreNamed_data()
    {
        QTest::addColumn<QByteArray>("asked");
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QStringList>("problems");

        // Builders for a context and a message, combined below into whole tables with tsFile.
        const auto context = [](const char *name, const QByteArray &messages) {
            return "<context><name>" + QByteArray(name) + "</name>" + messages + "</context>";
        };
        const auto message = [](const QByteArray &inner) {
            return "<message>" + inner + "</message>";
        };
        const QByteArray askedX = tsFile(context("MainWindow", message("<source>IDS_X</source>")));
        const auto tableX = [&](const char *rest) {
            return tsFile(
                context("MainWindow", message("<source>IDS_X</source>" + QByteArray(rest))));
        };
        // An empty list: the row expects no problem.
        const QStringList none;

        QTest::newRow("finished entry")
            << askedX << tableX("<translation>Ex</translation>") << none;
        QTest::newRow("no entry") << askedX << tsFile("")
                                  << QStringList{"MainWindow: IDS_X (missing)"};
        QTest::newRow("entry in another context only")
            << askedX
            << tsFile(context("QObject",
                              message("<source>IDS_X</source><translation>Ex</translation>")))
            << QStringList{"MainWindow: IDS_X (missing)"};
        QTest::newRow("unfinished entry")
            << askedX << tableX("<translation type=\"unfinished\">Ex</translation>")
            << QStringList{"MainWindow: IDS_X (unfinished)"};
        QTest::newRow("vanished entry")
            << askedX << tableX("<translation type=\"vanished\">Ex</translation>")
            << QStringList{"MainWindow: IDS_X (vanished)"};
        QTest::newRow("obsolete entry")
            << askedX << tableX("<translation type=\"obsolete\">Ex</translation>")
            << QStringList{"MainWindow: IDS_X (obsolete)"};
        QTest::newRow("empty translation") << askedX << tableX("<translation></translation>")
                                           << QStringList{"MainWindow: IDS_X (empty)"};
        QTest::newRow("identifier copied as its text")
            << askedX << tableX("<translation>IDS_X</translation>")
            << QStringList{"MainWindow: IDS_X (identifier as its English text)"};
        // The asked text carries a disambiguation that the table lacks, and the fallback to the
        // plain entry answers it.
        QTest::newRow("disambiguated text answered by the plain entry")
            << tsFile(
                   context("MainWindow", message("<source>IDS_X</source><comment>menu</comment>")))
            << tableX("<translation>Ex</translation>") << none;
        // The fallback goes only one way: an entry with a disambiguation does not answer the plain
        // text.
        QTest::newRow("plain text not answered by a disambiguated entry")
            << askedX << tableX("<comment>menu</comment><translation>Ex</translation>")
            << QStringList{"MainWindow: IDS_X (missing)"};
        QTest::newRow("every unanswered text listed")
            << tsFile(context("MainWindow", message("<source>IDS_X</source>")) +
                      context("QObject", message("<source>IDS_Y</source>")))
            << tsFile("") << QStringList{"MainWindow: IDS_X (missing)", "QObject: IDS_Y (missing)"};
    }

    void unansweredTextsAreNamed()
    {
        QFETCH(QByteArray, asked);
        QFETCH(QByteArray, table);
        QFETCH(QStringList, problems);
        QString error;
        // Both parses share one error string, which is written only on failure, so a failure in
        // either one shows up in the next comparison.
        const QList<TsEntry> askedEntries = parseTs(asked, &error);
        const QList<TsEntry> tableEntries = parseTs(table, &error);
        QCOMPARE(error, QString());
        QCOMPARE(unansweredTexts(askedEntries, tableEntries), problems);
    }

    void tableHoldsEachTextOnce()
    {
        // lrelease keeps one of two entries for the same text, whichever it likes.
        QSet<QString> seen;
        QStringList twice;
        // The first occurrence of a key is not listed; each later one is, so three copies of a
        // text give two lines.
        for (const TsEntry &e : std::as_const(m_table)) {
            const QString key = entryKey(e.context, e.source, e.comment);
            if (seen.contains(key))
                twice.append(describe(e));
            seen.insert(key);
        }
        QCOMPARE(twice, QStringList());
    }

    void englishEntry_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("fault");
        // One row per table entry, so a failure names the entry; names are simplified and cut to
        // 80 characters because sources can be long or span lines.
        for (const TsEntry &e : std::as_const(m_table)) {
            QTest::addRow("%s", qPrintable(describe(e).simplified().left(80)))
                << e.context << e.source << e.comment << e.translation << entryFault(e);
        }
    }

    // Each entry is finished, keeps the placeholders its source carries (else arg() fills
    // nothing), is compiled into ":/en.qm" as written, and shows only embedded pictures.
    void englishEntry()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, comment);
        QFETCH(QString, english);
        QFETCH(QString, fault);
        // The fault comes from the data function, so this fails with the reason, such as
        // "unfinished", beside the entry's name.
        QCOMPARE(fault, QString());
        QCOMPARE(placeholders(english), placeholders(source));
        const QByteArray disambiguation = comment.toUtf8();
        // A null disambiguation is passed for an entry without a comment, matching the key such an
        // entry is compiled under.
        QCOMPARE(m_translator.translate(qPrintable(context), source.toUtf8().constData(),
                                        comment.isEmpty() ? nullptr : disambiguation.constData()),
                 english);
        const QRegularExpression picture(QStringLiteral("<img src=\"([^\"]+)\""));
        for (auto it = picture.globalMatch(english); it.hasNext();) {
            // The src must name a path that exists; a resource path such as ":/..." counts only if
            // that picture is built in.
            const QString file = it.next().captured(1);
            QVERIFY2(QFile::exists(file), qPrintable("not embedded: " + file));
        }
    }

    void fixedProductTexts_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("english");
        QTest::newRow("product title of every window and message box") << "QObject"
                                                                       << "Merivane"
                                                                       << "Merivane";
        QTest::newRow("question at start-up without phone support")
            << "QObject"
            << "IDS_NONE_INSTALL_ITUNES"
            << "usbmuxd is required to connect iPhone. Open its download page now?";
        QTest::newRow("refusal of an encrypted backup")
            << "ImportContactsFromiTunesThread"
            << "IDS_ITUNES_BACKUP_ENCRYPTED"
            << "This iTunes Backup is encrypted. Turn off backup encryption in iTunes, back up "
               "again, then import.";
    }

    void fixedProductTexts()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, english);
        // The lookup goes through QCoreApplication, and so through the translator installed in
        // initTestCase.
        QCOMPARE(QCoreApplication::translate(qPrintable(context), source.toUtf8().constData()),
                 english);
    }

    void errorDescriptionEndsWithTheDetail()
    {
        // The %1 in the identifier is literal text of the key; arg then fills the placeholder in
        // the English text with the detail.
        const QString text = QCoreApplication::translate("QObject", "IDS_ERROR_OCCUR_DESC_%1")
                                 .arg(QStringLiteral("disk full"));
        QVERIFY2(text.endsWith(QLatin1String("\n\nError info:\"disk full\"")), qPrintable(text));
        // The text must also contain something shaped like an e-mail address: non-space
        // characters, "@", more characters, a dot and a word.
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\S+@\\S+\\.\\w+"))),
                 qPrintable("no support address: " + text));
    }

    void styleSheetRulesComeInOrder()
    {
        const QString sheet = styleSheetText();
        QVERIFY(!sheet.isEmpty());
        // The loader reads the sheet as Latin-1 and stops at a zero byte.
        for (const QChar c : sheet)
            QVERIFY2(c.unicode() > 0 && c.unicode() < 0x80, "the style sheet is plain ASCII");
        // Equal brace counts catch an unclosed rule; the rule pattern below would otherwise skip
        // it without a word.
        QCOMPARE(sheet.count(QLatin1Char('{')), sheet.count(QLatin1Char('}')));

        QStringList selectors;
        // Captures the text before each innermost brace pair; simplified() turns a selector list
        // spread over lines into a single line.
        const QRegularExpression rule(QStringLiteral("([^{}]+)\\{[^{}]*\\}"));
        for (auto it = rule.globalMatch(sheet); it.hasNext();)
            selectors.append(it.next().captured(1).simplified());

        const QStringList expected = {
            "*",
            "QComboBox",
            "QPushButton",
            "QPushButton:hover",
            "#lbTitle",
            "QMessageBox, #DataSourceSelForm, #GroupForm, #LocalDbSelForm, #ProgressForm, "
            "#EditContactForm, "
            "#AboutUsForm",
            "#MainWindow",
            "QMenuBar",
            "QMenu",
            "QToolBar",
            "#treeMain",
            "#treeContacts QHeaderView::section",
            "#lbTotal",
        };
        // An ordered subsequence check: each selector must come after the one found before it,
        // while other rules may sit in between, so [*, QLabel, QComboBox] passes for [*,
        // QComboBox].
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
        // The object names match the sheet's id selectors, so those rules reach these widgets as
        // they would in the program.
        QWidget window;
        window.setObjectName(QStringLiteral("MainWindow"));
        window.setStyleSheet(styleSheetText());
        auto *title = new QLabel(QStringLiteral("About"), &window);
        title->setObjectName(QStringLiteral("lbTitle"));
        auto *total = new QLabel(QStringLiteral("Total:0"), &window);
        total->setObjectName(QStringLiteral("lbTotal"));
        auto *button = new QPushButton(QStringLiteral("OK"), &window);
        // Polishing applies the sheet now without showing the window; the children are polished
        // one by one because the window's polish does not reach them.
        window.ensurePolished();
        for (QWidget *w : std::initializer_list<QWidget *>{title, total, button})
            w->ensurePolished();

        // These values are what the sheet's rules for the title, the total and push buttons set.
        QVERIFY(title->font().bold());
        QCOMPARE(title->font().pixelSize(), 14);
        QVERIFY(total->font().italic());
        QCOMPARE(total->font().pixelSize(), 14);
        QCOMPARE(button->font().pixelSize(), 11);
        QCOMPARE(button->font().family(), QStringLiteral("Microsoft YaHei"));
        QVERIFY(button->sizeHint().width() >= 65);
    }
};

// QTEST_MAIN rather than a GUI-less main, because the last slot creates widgets and so needs a
// QApplication.
QTEST_MAIN(TestTexts)
#include "tst_texts.moc"
