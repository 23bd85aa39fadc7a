/*
 * Runs a job thread to its end from the command line while serving a local event loop, and turns
 * SIGINT and SIGTERM into the same cancel the window gives. The signal handler only writes a byte
 * into a socket pair. A QSocketNotifier on the read end wakes the loop, which calls the reporter's
 * cancel once. The reporter's signals drive the printer and record the outcome, and the thread's
 * finished signal quits the loop. After the thread is joined, reports still queued are delivered
 * before the outcome is judged, and a cancel then overrides any outcome but a failure.
 */
#include "cli/clijob.h"

#include "cli/progressprinter.h"
#include "reporting/jobreporter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>

#include <csignal>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Shared between the signal handler and InterruptWatch: index 0 is read by the event loop, index 1
// is written by the handler; both are -1 while no watch lives.
int g_interruptPipe[2] = {-1, -1};

extern "C" void onInterrupt(int signalNumber)
{
    const char byte = 1;
    // Nothing but async-signal-safe calls here: the byte wakes the event loop, which cancels.
    [[maybe_unused]] const ssize_t written = write(g_interruptPipe[1], &byte, 1);
    // Resetting to the default action means a second Ctrl-C or SIGTERM ends the process at once
    // instead of queueing another byte.
    std::signal(signalNumber, SIG_DFL);
}

// Turns SIGINT and SIGTERM into a readable byte for as long as it lives.
class InterruptWatch
{
public:
    InterruptWatch()
    {
        // SOCK_CLOEXEC keeps the two ends from leaking into any process this one executes.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_interruptPipe) != 0)
            throw std::runtime_error("cannot watch for Ctrl-C: no socket pair.");
        struct sigaction action = {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        // SA_RESTART restarts system calls the signal interrupts, so the job's reads and writes do
        // not fail with EINTR.
        action.sa_flags = SA_RESTART;
        // The previous actions are kept so that the destructor can put them back.
        sigaction(SIGINT, &action, &m_previousInt);
        sigaction(SIGTERM, &action, &m_previousTerm);
    }
    ~InterruptWatch()
    {
        // Handlers are restored before the ends are closed, so the handler can never write into a
        // closed or reused descriptor.
        sigaction(SIGINT, &m_previousInt, nullptr);
        sigaction(SIGTERM, &m_previousTerm, nullptr);
        close(g_interruptPipe[0]);
        close(g_interruptPipe[1]);
        g_interruptPipe[0] = g_interruptPipe[1] = -1;
    }
    InterruptWatch(const InterruptWatch &) = delete;
    InterruptWatch &operator=(const InterruptWatch &) = delete;

    int readEnd() const { return g_interruptPipe[0]; }

private:
    struct sigaction m_previousInt = {};
    struct sigaction m_previousTerm = {};
};

} // namespace

JobOutcome runCliJob(QThread &job, JobReporter &reporter, ProgressPrinter &printer)
{
    InterruptWatch watch;
    QEventLoop loop;
    JobOutcome outcome;
    bool interrupted = false;

    QSocketNotifier notifier(watch.readEnd(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        char byte = 0;
        // Reading the byte drains the socket; otherwise the notifier would fire again at once.
        // Only the first byte cancels, so repeated signals call cancel once.
        [[maybe_unused]] const ssize_t got = read(watch.readEnd(), &byte, 1);
        if (!interrupted) {
            interrupted = true;
            reporter.cancel();
        }
    });
    // The reporter's signals come from the job's thread: queued to this one.
    QObject::connect(&reporter, &JobReporter::progressed, &loop,
                     [&](const QString &status, int percent, const QString &text) {
                         printer.show(status, percent, text);
                     });
    QObject::connect(&reporter, &JobReporter::failed, &loop, [&](const QString &message) {
        // Whichever of failed and succeeded arrives last wins; when neither arrives, the outcome
        // keeps its default state, Cancelled.
        outcome = {JobOutcome::State::Failed, message};
    });
    QObject::connect(&reporter, &JobReporter::succeeded, &loop, [&](const QString &tips) {
        outcome = {JobOutcome::State::Succeeded, tips};
    });
    // Queued so that the quit is posted to this thread; if the job ends before loop.exec starts,
    // the posted quit still waits and ends the loop as soon as it runs.
    QObject::connect(&job, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);

    job.start();
    loop.exec();
    // The thread must have fully returned before the caller may destroy the job object.
    job.wait();
    // Reports posted just before the end are still queued: deliver them before judging.
    QCoreApplication::sendPostedEvents(&loop);
    printer.finish();
    // A success reported after Ctrl-C still counts as Cancelled, but a failure keeps its message.
    if (interrupted && outcome.state != JobOutcome::State::Failed)
        outcome = {JobOutcome::State::Cancelled, QString()};
    return outcome;
}
