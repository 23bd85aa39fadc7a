/*
 * Tests ProgressForm on its own and together with runJob, which runs a worker thread reporting
 * through a JobReporter while the form is shown. CountingJob is that worker: on its own thread it
 * checks the reporter's cancel flag, reports each step and ends with succeed or fail. ModalSeam
 * intercepts every modal dialog. runFormsAndConfirmBoxes lets the progress form run its own event
 * loop and confirms any message box with OK, so results, recorded boxes and reports arriving after
 * a close can all be checked.
 */
#include "dialogkit/modalseam.h"
#include "dialogkit/progressform.h"
#include "reporting/jobreporter.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

// A job that follows the reporting protocol: it reports every step and checks the cancel flag
// before each one, like the jobs that loop over contacts.
class CountingJob : public QThread
{
public:
    // Selects whether run() ends by calling the reporter's succeed or fail.
    enum class Ending { Succeed, Fail };

    CountingJob(JobReporter *reporter, int steps, Ending ending, const QString &message,
                int stepMs = 0)
        : m_reporter(reporter), m_steps(steps), m_ending(ending), m_message(message),
          m_stepMs(stepMs)
    {}

    // Count of steps completed, written by the job thread and read by the test thread, hence
    // atomic.
    std::atomic<int> done{0};

protected:
    void run() override
    {
        // Cancel is checked before each step, so after the flag is set at most the step already
        // under way completes.
        for (int i = 0; i < m_steps; ++i) {
            if (m_reporter->isCancelled())
                break;
            if (m_stepMs > 0)
                msleep(m_stepMs);
            done = i + 1;
            // The percent uses integer division: with 5 steps, step 3 reports 3*100/5 = 60 and
            // "Contacts:3/5", and the last step always reports 100.
            m_reporter->progress(QStringLiteral("Working"), (i + 1) * 100 / m_steps,
                                 QStringLiteral("Contacts:%1/%2").arg(i + 1).arg(m_steps));
        }
        // The ending is reported even after a cancel, so the form must ignore it once it has
        // closed.
        if (m_ending == Ending::Fail)
            m_reporter->fail(m_message);
        else
            m_reporter->succeed(m_message);
    }

private:
    JobReporter *m_reporter;
    int m_steps;
    Ending m_ending;
    QString m_message;
    int m_stepMs;
};

// Runs progress forms for real and closes every message box with OK.
void runFormsAndConfirmBoxes(QDialog &dialog)
{
    // When clickBoxButton reports no OK button was clicked, the dialog is executed for real, so
    // its event loop delivers the job's reports.
    if (!clickBoxButton(dialog, QMessageBox::Ok))
        dialog.exec();
}

} // namespace

class TestProgressForm : public QObject
{
    Q_OBJECT

private slots:
    void buildsTheFramelessForm()
    {
        ProgressForm form(QStringLiteral("Loading"));
        QCOMPARE(form.objectName(), QStringLiteral("ProgressForm"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Loading"));
        QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
        // The fixed form size and the Cancel button geometry must match exactly.
        QCOMPARE(form.size(), QSize(350, 122));
        auto *cancel = form.findChild<QPushButton *>(QStringLiteral("btnCancel"));
        QVERIFY(cancel);
        QCOMPARE(cancel->geometry(), QRect(130, 90, 75, 23));
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        QVERIFY(!form.isRejected());
    }

    void updateProgressShowsStatusValueAndText_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("progressText");
        QTest::addColumn<QString>("shown");
        QTest::newRow("percentage") << 40 << QString() << QStringLiteral("Progress:40%");
        QTest::newRow("zero") << 0 << QString() << QStringLiteral("Progress:0%");
        // An empty progress text makes the label show "Progress:" with the percent; a non-empty
        // text is shown verbatim instead.
        QTest::newRow("count") << 30 << QStringLiteral("Contacts:3/10")
                               << QStringLiteral("Contacts:3/10");
    }

    void updateProgressShowsStatusValueAndText()
    {
        QFETCH(int, percent);
        QFETCH(QString, progressText);
        QFETCH(QString, shown);
        ProgressForm form;
        form.updateProgress(QStringLiteral("Reading contacts"), percent, progressText);
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("lbStatus"))->text(),
                 QStringLiteral("Reading contacts"));
        QCOMPARE(form.findChild<QProgressBar *>(QStringLiteral("progressBar"))->value(), percent);
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("lbProgress"))->text(), shown);
    }

    void succeedClosesAcceptedAndShowsItsTips_data()
    {
        QTest::addColumn<QString>("tips");
        QTest::addColumn<int>("boxes");
        // Empty tips close the form without any box; non-empty tips produce exactly one
        // information box with that text.
        QTest::newRow("no tips, no box") << QString() << 0;
        QTest::newRow("tips in an information box")
            << QStringLiteral("Successfully exported 3 contacts to File.") << 1;
    }

    void succeedClosesAcceptedAndShowsItsTips()
    {
        QFETCH(QString, tips);
        QFETCH(int, boxes);
        ModalSeam seam(runFormsAndConfirmBoxes);
        ProgressForm form;
        form.succeed(tips);
        // succeed leaves the result Accepted even though the form was never executed.
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(!form.isRejected());
        QCOMPARE(seam.shown().size(), boxes);
        if (boxes) {
            QCOMPARE(seam.shown().at(0).text, tips);
            QCOMPARE(seam.shown().at(0).icon, QMessageBox::Information);
        }
    }

    void errorOccurredShowsTheErrorThenRejects()
    {
        ModalSeam seam(runFormsAndConfirmBoxes);
        ProgressForm form;
        // The critical box is shown first, then the form ends rejected with isRejected set.
        form.errorOccurred(QStringLiteral("disk full"));
        QCOMPARE(seam.shown().size(), 1);
        QCOMPARE(seam.shown().at(0).icon, QMessageBox::Critical);
        QVERIFY2(seam.shown().at(0).text.contains(QStringLiteral("disk full")),
                 qPrintable(seam.shown().at(0).text));
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(form.isRejected());
    }

    void cancelRejectsAndSetsTheFlag()
    {
        // Clicks the form's own Cancel button while the form runs under execDialog.
        ModalSeam seam([](QDialog &dialog) {
            QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btnCancel")),
                              Qt::LeftButton);
        });
        ProgressForm form;
        QCOMPARE(execDialog(form), int(QDialog::Rejected));
        QVERIFY(form.isRejected());
        QVERIFY(!form.isVisible());
    }

    void reportsAfterTheFormClosedAreDiscarded()
    {
        ModalSeam seam(runFormsAndConfirmBoxes);
        ProgressForm form;
        // Rejecting first closes the form; the later progress, error and success reports must
        // change nothing, so the bar stays at 0 and no box is recorded.
        form.reject();
        form.updateProgress(QStringLiteral("late"), 90, QString());
        form.errorOccurred(QStringLiteral("late failure"));
        form.succeed(QStringLiteral("late success"));
        QVERIFY(seam.shown().isEmpty());
        QVERIFY(form.isRejected());
        QCOMPARE(form.findChild<QProgressBar *>(QStringLiteral("progressBar"))->value(), 0);
    }

    void runJobReportsTheJobsEnding_data()
    {
        QTest::addColumn<int>("ending");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<int>("icon");
        // An icon of -1 means no box follows the form; otherwise the box's record comes after the
        // form's, at index 1.
        QTest::newRow("success, silent")
            << int(CountingJob::Ending::Succeed) << QString() << true << -1;
        QTest::newRow("success with tips")
            << int(CountingJob::Ending::Succeed) << QStringLiteral("Done.") << true
            << int(QMessageBox::Information);
        QTest::newRow("failure") << int(CountingJob::Ending::Fail) << QStringLiteral("phone gone")
                                 << false << int(QMessageBox::Critical);
    }

    void runJobReportsTheJobsEnding()
    {
        QFETCH(int, ending);
        QFETCH(QString, message);
        QFETCH(bool, succeeded);
        QFETCH(int, icon);
        ModalSeam seam(runFormsAndConfirmBoxes);
        ProgressForm form;
        JobReporter reporter;
        // Five steps with no delay; runJob must wait for the thread, so every step is done and the
        // last label reads "Contacts:5/5".
        CountingJob job(&reporter, 5, CountingJob::Ending(ending), message);
        QCOMPARE(runJob(job, reporter, form), succeeded);
        QVERIFY(job.isFinished());
        QCOMPARE(job.done.load(), 5);
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("lbProgress"))->text(),
                 QStringLiteral("Contacts:5/5"));
        // The form's record is always first, ahead of any closing box.
        QCOMPARE(seam.shown().at(0).name, QStringLiteral("ProgressForm"));
        if (icon < 0) {
            QCOMPARE(seam.shown().size(), 1);
        } else {
            QCOMPARE(seam.shown().size(), 2);
            QCOMPARE(int(seam.shown().at(1).icon), icon);
            QVERIFY(seam.shown().at(1).text.contains(message));
        }
    }

    void cancelStopsALoopingJob()
    {
        // At 1 ms per step, 100000 steps would take over 100 s, so the test finishes in time only
        // if Cancel stops the loop.
        constexpr int steps = 100000;
        ModalSeam seam([](QDialog &dialog) {
            if (clickBoxButton(dialog, QMessageBox::Ok))
                return;
            auto *bar = dialog.findChild<QProgressBar *>(QStringLiteral("progressBar"));
            // QTRY_VERIFY keeps processing events until the bar moves, so Cancel is pressed only
            // after the job has reported at least once.
            QTRY_VERIFY(bar->value() > 0);
            QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btnCancel")),
                              Qt::LeftButton);
        });
        ProgressForm form;
        JobReporter reporter;
        CountingJob job(&reporter, steps, CountingJob::Ending::Succeed,
                        QStringLiteral("All copied."), 1);
        QVERIFY(!runJob(job, reporter, form));
        QVERIFY(job.isFinished());
        QVERIFY(form.isRejected());
        QVERIFY(reporter.isCancelled());
        // A done count below steps shows that the loop broke early on the cancel flag.
        QVERIFY2(job.done < steps, "the job ran to its end despite Cancel");
        // The job's closing report arrives after the form closed: it must not show a box.
        QCoreApplication::sendPostedEvents();
        // Only the form's record remains; the job's closing success report with "All copied."
        // produced no box.
        QCOMPARE(seam.shown().size(), 1);
    }
};

QTEST_MAIN(TestProgressForm)
#include "tst_progressform.moc"
