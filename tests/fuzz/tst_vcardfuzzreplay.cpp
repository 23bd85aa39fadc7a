// The inputs that once made the vCard reader fail under the fuzzer, and the seeds the fuzzer
// starts from, run through the fuzz entry points: each must read without a fault.

#include "tests/fuzz/vcardfuzz.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestVCardFuzzReplay : public QObject
{
    Q_OBJECT

private slots:
    void replay_data();
    void replay();
};

void TestVCardFuzzReplay::replay_data()
{
    QTest::addColumn<QString>("path");
    const QDir corpus(QStringLiteral(MERIVANE_FUZZ_CORPUS));
    const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
    QVERIFY2(!files.isEmpty(), qPrintable("no corpus in " + corpus.path()));
    for (const QString &name : files)
        QTest::newRow(qPrintable(name)) << corpus.filePath(name);
    const QDir fixtures(QStringLiteral(MERIVANE_FIXTURES "/vcard"));
    for (const QString &name : fixtures.entryList({QStringLiteral("*.vcf")}, QDir::Files))
        QTest::newRow(qPrintable("fixture " + name)) << fixtures.filePath(name);
}

void TestVCardFuzzReplay::replay()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    const auto size = static_cast<size_t>(bytes.size());
    QCOMPARE(fuzzVCardTokenizer(data, size), 0);
    QCOMPARE(fuzzVCardImport(data, size), 0);
}

QTEST_GUILESS_MAIN(TestVCardFuzzReplay)
#include "tst_vcardfuzzreplay.moc"
