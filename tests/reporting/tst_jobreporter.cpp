#include "reporting/jobreporter.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

// Counts to `steps`, reporting each step and checking for a cancel before each, then ends with
// one terminal report.
class CountingJob : public QThread
{
public:
    CountingJob(JobReporter *reporter, int steps, bool fails)
        : m_reporter(reporter), m_steps(steps), m_fails(fails)
    {}

    std::atomic<int> done{0};

protected:
    void run() override
    {
        for (int i = 1; i <= m_steps; ++i) {
            if (m_reporter->isCancelled())
                return;
            done = i;
            m_reporter->progress(QStringLiteral("Counting"), i * 100 / m_steps,
                                 i % 2 ? QString()
                                       : QStringLiteral("Contacts:%1/%2").arg(i).arg(m_steps));
        }
        if (m_fails)
            m_reporter->fail(QStringLiteral("disk full"));
        else
            m_reporter->succeed(QStringLiteral("Counted %1.").arg(m_steps));
    }

private:
    JobReporter *m_reporter;
    int m_steps;
    bool m_fails;
};

} // namespace

class TestJobReporter : public QObject
{
    Q_OBJECT

private slots:
    // A receiver in this thread gets every report queued, in the order the job made them.
    void reportsArriveInOrderAcrossThreads_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("ending");
        QTest::newRow("success") << false << QStringLiteral("succeeded:Counted 4.");
        QTest::newRow("failure") << true << QStringLiteral("failed:disk full");
    }

    void reportsArriveInOrderAcrossThreads()
    {
        QFETCH(bool, fails);
        QFETCH(QString, ending);
        JobReporter reporter;
        QObject receiver;
        QStringList seen;
        connect(&reporter, &JobReporter::progressed, &receiver,
                [&](const QString &status, int percent, const QString &text) {
                    QCOMPARE(QThread::currentThread(), receiver.thread());
                    seen << QStringLiteral("%1 %2 %3").arg(status).arg(percent).arg(text);
                });
        connect(&reporter, &JobReporter::failed, &receiver,
                [&](const QString &message) { seen << QStringLiteral("failed:") + message; });
        connect(&reporter, &JobReporter::succeeded, &receiver,
                [&](const QString &tips) { seen << QStringLiteral("succeeded:") + tips; });

        CountingJob job(&reporter, 4, fails);
        job.start();
        QVERIFY(job.wait(10000));
        QVERIFY(seen.isEmpty()); // queued: nothing is delivered until this thread's loop runs
        QCoreApplication::sendPostedEvents();
        QCOMPARE(seen, (QStringList{"Counting 25 ", "Counting 50 Contacts:2/4", "Counting 75 ",
                                    "Counting 100 Contacts:4/4", ending}));
    }

    // A job may report every contact: a report that changes neither status nor percentage within
    // the interval is held back, and the last one held arrives before the terminal report.
    void progressIsThinnedButNoStepIsLost()
    {
        constexpr int contacts = 20000;
        JobReporter reporter;
        QStringList seen;
        QList<int> percents;
        connect(&reporter, &JobReporter::progressed,
                [&](const QString &status, int percent, const QString &text) {
                    seen << status + QLatin1Char(' ') + text;
                    if (percents.isEmpty() || percents.last() != percent)
                        percents << percent;
                });
        connect(&reporter, &JobReporter::succeeded,
                [&](const QString &tips) { seen << QStringLiteral("succeeded:") + tips; });

        for (int i = 1; i <= contacts; ++i)
            reporter.progress(QStringLiteral("Merging"), i * 50 / contacts,
                              QStringLiteral("Contacts:%1/%2").arg(i).arg(contacts));
        for (int i = 1; i <= contacts; ++i)
            reporter.progress(QStringLiteral("Sending"), 50,
                              QStringLiteral("Records:%1/%2").arg(i).arg(contacts));
        reporter.succeed(QStringLiteral("done"));

        QList<int> everyStep;
        for (int percent = 0; percent <= 50; ++percent)
            everyStep << percent;
        QCOMPARE(percents, everyStep);
        QVERIFY2(seen.size() < contacts / 10, qPrintable(QString::number(seen.size())));
        QVERIFY(seen.contains(QStringLiteral("Sending Records:1/20000")));
        QCOMPARE(seen.mid(seen.size() - 2),
                 (QStringList{"Sending Records:20000/20000", "succeeded:done"}));
    }

    // Cancel comes from another thread while the job runs; the job stops at its next check and
    // makes no terminal report.
    void cancelStopsTheJobAtItsNextCheck()
    {
        constexpr int steps = 1000000;
        JobReporter reporter;
        QSignalSpy succeeded(&reporter, &JobReporter::succeeded);
        QSignalSpy failed(&reporter, &JobReporter::failed);
        CountingJob job(&reporter, steps, false);
        job.start();
        QTRY_VERIFY(job.done > 0);
        QVERIFY(!reporter.isCancelled());
        reporter.cancel();
        QVERIFY(job.wait(10000));
        QVERIFY(reporter.isCancelled());
        QVERIFY(job.done < steps);
        QCOMPARE(succeeded.size() + failed.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestJobReporter)
#include "tst_jobreporter.moc"
