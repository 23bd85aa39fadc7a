#pragma once

#include <QString>

class JobReporter;
class ProgressPrinter;
class QThread;

// How a job run from the command line ended.
struct JobOutcome
{
    enum class State { Succeeded, Failed, Cancelled };
    State state = State::Cancelled;
    QString message; // the failure's reason, or the success message (may be empty)
};

// Starts `job`, shows its progress through `printer` and waits for it to end, serving the event
// loop meanwhile. Ctrl-C (SIGINT) and SIGTERM cancel the job as the window's Cancel button does;
// the job then closes as it does on a cancel, and the outcome is Cancelled. A second Ctrl-C ends
// the process at once.
JobOutcome runCliJob(QThread &job, JobReporter &reporter, ProgressPrinter &printer);
