/*
 * Runs a job thread to its end while counting the reporter's progress signals and collecting its
 * final message. Success is reported only when the reporter signalled success and was not
 * cancelled.
 */
#include "tests/support/jobrunner.h"

#include "reporting/jobreporter.h"

#include <QThread>

namespace jobrunner {

Outcome run(QThread &job, JobReporter &reporter)
{
    Outcome outcome;
    QObject::connect(
        &reporter, &JobReporter::progressed,
        [&outcome](const QString &, int, const QString &) { ++outcome.progressReports; });
    QObject::connect(&reporter, &JobReporter::failed,
                     [&outcome](const QString &message) { outcome.boxes << message; });
    QObject::connect(&reporter, &JobReporter::succeeded, [&outcome](const QString &tips) {
        outcome.succeeded = true;
        if (!tips.isEmpty())
            outcome.boxes << tips;
    });
    job.start();
    job.wait();
    // The lambdas hold a reference to the local outcome, so every connection is dropped before it
    // goes out of scope.
    QObject::disconnect(&reporter, nullptr, nullptr, nullptr);
    // A job that signalled success but was cancelled counts as failed.
    outcome.succeeded = outcome.succeeded && !reporter.isCancelled();
    return outcome;
}

} // namespace jobrunner
