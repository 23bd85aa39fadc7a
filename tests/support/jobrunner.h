#pragma once

// Running background jobs in tests without a window, as a terminal front end would: the job's
// reporter is connected directly and its terminal report recorded.

#include <QStringList>

class JobReporter;
class QThread;

namespace jobrunner {

struct Outcome
{
    bool succeeded = false;
    // The messages the job ended with: its success tips when not empty, or its failure message.
    QStringList boxes;
    int progressReports = 0;
};

// Starts `job`, waits for it and returns how it ended. The reports are recorded on the job's
// thread; waiting for the job makes them visible here.
Outcome run(QThread &job, JobReporter &reporter);

} // namespace jobrunner
