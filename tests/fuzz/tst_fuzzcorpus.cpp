#include "fuzz/entries/fuzzentries.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>

namespace {

using Entry = std::function<void(const QByteArray &)>;

// Each fuzz target's corpus folder and its entry function.
const QList<std::pair<QString, Entry>> &targets()
{
    static const QList<std::pair<QString, Entry>> all = {
        {QStringLiteral("receivedmessage"), fuzzentries::receivedMessage},
        {QStringLiteral("backupinfo"), fuzzentries::backupInfo},
        {QStringLiteral("vcardtokenizer"), fuzzentries::vcardTokenizer},
        {QStringLiteral("vcardimport"), fuzzentries::vcardImport},
        {QStringLiteral("csv"), fuzzentries::csvFile},
    };
    return all;
}

} // namespace

// Every input the fuzzers kept (the seeds and those that once found a fault) runs through the
// same entry as in the fuzz build, under the sanitizers of the normal build.
class TestFuzzCorpus : public QObject
{
    Q_OBJECT

private slots:
    void replay_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("path");
        for (int t = 0; t < targets().size(); ++t) {
            const QDir dir(QStringLiteral(MERIVANE_FUZZ_CORPUS "/") + targets().at(t).first);
            const QStringList files = dir.entryList(QDir::Files, QDir::Name);
            QVERIFY2(!files.isEmpty(), qPrintable(dir.path()));
            for (const QString &file : files) {
                QTest::newRow(qPrintable(targets().at(t).first + '/' + file))
                    << t << dir.filePath(file);
            }
        }
    }

    void replay()
    {
        QFETCH(int, target);
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        targets().at(target).second(file.readAll());
    }
};

QTEST_GUILESS_MAIN(TestFuzzCorpus)
#include "tst_fuzzcorpus.moc"
