/*
 * Checks, one data row per path, that the template database, the compiled English table and the
 * style sheet are built into the program's resources.
 */
#include <QFile>
#include <QtTest>

class TestEmbedded : public QObject
{
    Q_OBJECT
private slots:
    void resourcesAreEmbedded_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("template") << ":res/db.db";
        QTest::newRow("english") << ":/en.qm";
        QTest::newRow("style") << ":/res/style.css";
    }
    void resourcesAreEmbedded()
    {
        QFETCH(QString, path);
        QVERIFY2(QFile::exists(path), qPrintable(path));
    }
};

QTEST_GUILESS_MAIN(TestEmbedded)
#include "tst_embedded.moc"
