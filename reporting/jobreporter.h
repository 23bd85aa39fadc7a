#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <atomic>

// How a background job tells whoever runs it what it is doing, and learns that it should stop.
// It knows nothing of windows: the window connects it to a ProgressForm (runJob), a terminal
// front end prints its signals, a test records them.
//
// Job protocol. A job is a QThread subclass constructed with its inputs and a reporter it does
// not own. In run():
//  1. Report progress with progress(), as often as useful: percent is 0..100; progressText is
//     empty (the dialog then shows "Progress:<percent>%") or a count such as "Contacts:3/10".
//  2. End with exactly one terminal report: fail(message) when the job fails (then return at
//     once), or succeed(tips) when it succeeds; tips is the success message to show, or empty.
//     A job that stops because it was cancelled may end without a terminal report.
//  3. A job that loops over contacts checks isCancelled() before each contact and, when it is
//     set, leaves its loop and goes on with its closing steps.
//
// Progress is thinned out: a report is passed on when its status or percentage differs from the
// last one passed on, or when that one is at least kMinProgressIntervalMs old. A report held back
// is passed on before the terminal report, so the last count is always seen. A job may therefore
// report for every contact: a window does not repaint ten thousand times for it.
//
// The report functions are called from the job's thread; the signals are emitted there, so
// receivers in other threads must connect them queued (the default across threads). cancel()
// may be called from any thread.
class JobReporter : public QObject
{
    Q_OBJECT

public:
    explicit JobReporter(QObject *parent = nullptr);

    void progress(const QString &status, int percent, const QString &progressText = QString());
    void fail(const QString &message);
    void succeed(const QString &tips = QString());

    static constexpr qint64 kMinProgressIntervalMs = 33;

    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

signals:
    void progressed(const QString &status, int percent, const QString &progressText);
    void failed(const QString &message);
    void succeeded(const QString &tips);

private:
    struct Progress
    {
        QString status;
        int percent = -1;
        QString text;
    };
    void flushHeldProgress();

    std::atomic<bool> m_cancelled{false};
    // Used on the job's thread only.
    Progress m_lastSent;
    Progress m_held;
    bool m_holding = false;
    QElapsedTimer m_sinceLastSent;
};
