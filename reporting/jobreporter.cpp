/*
 * Thins out progress: progress() passes a report on when it is news and otherwise keeps only the
 * newest held-back one. fail() and succeed() pass that held report on first, so receivers see the
 * last count before the terminal signal.
 */
#include "reporting/jobreporter.h"

JobReporter::JobReporter(QObject *parent) : QObject(parent) {}

void JobReporter::progress(const QString &status, int percent, const QString &progressText)
{
    // An invalid timer means nothing has been sent yet, so the first report always goes out.
    const bool news = !m_sinceLastSent.isValid() || status != m_lastSent.status ||
                      percent != m_lastSent.percent ||
                      m_sinceLastSent.elapsed() >= kMinProgressIntervalMs;
    if (!news) {
        m_held = {status, percent, progressText};
        m_holding = true;
        return;
    }
    m_holding = false;
    m_lastSent = {status, percent, progressText};
    m_sinceLastSent.start();
    emit progressed(status, percent, progressText);
}

void JobReporter::flushHeldProgress()
{
    if (!m_holding)
        return;
    m_holding = false;
    emit progressed(m_held.status, m_held.percent, m_held.text);
}

void JobReporter::fail(const QString &message)
{
    flushHeldProgress();
    emit failed(message);
}

void JobReporter::succeed(const QString &tips)
{
    flushHeldProgress();
    emit succeeded(tips);
}
