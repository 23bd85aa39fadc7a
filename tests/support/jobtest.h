#pragma once

// Running background jobs in tests without a window, as a terminal front end would: the job's
// reporter is connected directly, its terminal report recorded. Also the English table, so tests
// read the texts users read, and the texts of the message boxes a ModalSeam recorded.

#include "reporting/jobreporter.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <QTranslator>

namespace jobtest {

inline void installEnglish()
{
    static QTranslator translator;
    if (translator.load(QStringLiteral(":/en.qm")))
        QCoreApplication::installTranslator(&translator);
}

struct Outcome
{
    bool succeeded = false;
    // The messages the job ended with: its success tips when not empty, or its failure message.
    QStringList boxes;
    int progressReports = 0;
};

// Starts `job`, waits for it and returns how it ended. The reports are recorded on the job's
// thread; waiting for the job makes them visible here.
inline Outcome run(QThread &job, JobReporter &reporter)
{
    Outcome outcome;
    QObject::connect(&reporter, &JobReporter::progressed,
                     [&outcome](const QString &, int, const QString &) {
                         ++outcome.progressReports;
                     });
    QObject::connect(&reporter, &JobReporter::failed,
                     [&outcome](const QString &message) { outcome.boxes << message; });
    QObject::connect(&reporter, &JobReporter::succeeded, [&outcome](const QString &tips) {
        outcome.succeeded = true;
        if (!tips.isEmpty())
            outcome.boxes << tips;
    });
    job.start();
    job.wait();
    QObject::disconnect(&reporter, nullptr, nullptr, nullptr);
    outcome.succeeded = outcome.succeeded && !reporter.isCancelled();
    return outcome;
}

} // namespace jobtest
