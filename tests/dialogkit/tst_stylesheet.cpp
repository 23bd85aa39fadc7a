#include "dialogkit/stylesheet.h"

#include <QTemporaryDir>
#include <QtTest>

// A binary of its own: the style sheet cache lives for the whole process, and every dialog fills
// it with the embedded sheet.
class TestStyleSheet : public QObject
{
    Q_OBJECT

private slots:
    void cachesTheFirstReadableSheet()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());

        QCOMPARE(loadStyleSheet(dir.filePath(QStringLiteral("missing.css"))), QString());

        const QString first = dir.filePath(QStringLiteral("first.css"));
        QFile file(first);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray sheet("QLabel { font-family: \"Caf\xe9\"; }");
        file.write(sheet + '\0' + QByteArray("QWidget { color: red; }"));
        file.close();
        const QString expected = QString::fromLatin1(sheet);
        QCOMPARE(loadStyleSheet(first), expected);

        QCOMPARE(loadStyleSheet(QStringLiteral(":/res/style.css")), expected);
        QVERIFY(QFile::remove(first));
        QCOMPARE(loadStyleSheet(first), expected);
    }
};

QTEST_GUILESS_MAIN(TestStyleSheet)
#include "tst_stylesheet.moc"
