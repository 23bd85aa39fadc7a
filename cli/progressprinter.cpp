/*
 * Draws a job's progress in one of three styles picked by styleFor: Lines prints a new line only
 * when the status text or the tens digit of the percentage changes, and Bar redraws one line in
 * place at most every 50 ms. Quiet draws nothing. finish only ends a bar that was drawn, so
 * calling it after Lines or Quiet output adds no empty line.
 */
#include "cli/progressprinter.h"

#include <unistd.h>

namespace {

constexpr int kBarWidth = 30;
// A terminal is redrawn at most this often: a job may report for every contact.
constexpr qint64 kRedrawIntervalMs = 50;

} // namespace

ProgressPrinter::ProgressPrinter(Style style, FILE *out) : m_style(style), m_out(out) {}

ProgressPrinter::Style ProgressPrinter::styleFor(bool quiet, FILE *out)
{
    if (quiet)
        return Style::Quiet;
    // A terminal can take carriage-return redraws; a file or pipe would collect every redraw, so
    // it gets whole lines.
    return isatty(fileno(out)) ? Style::Bar : Style::Lines;
}

void ProgressPrinter::show(const QString &status, int percent, const QString &progressText)
{
    const int clamped = qBound(0, percent, 100);
    const QString detail = progressText.isEmpty() ? status : status + QLatin1String("  ") +
                                                                 progressText;
    if (m_style == Style::Lines) {
        // Example: 45% and 49% both give 4 and the second is skipped, while 50% gives 5 and
        // prints.
        const int tenth = clamped / 10;
        if (status == m_lastStatus && tenth == m_lastTenth)
            return;
        m_lastStatus = status;
        m_lastTenth = tenth;
        std::fprintf(m_out, "%3d%% %s\n", clamped, detail.toUtf8().constData());
        std::fflush(m_out);
    } else if (m_style == Style::Bar) {
        // The first draw and a 100% draw always go through, so a finished bar never stays stuck
        // below full.
        if (m_barShown && clamped < 100 && m_sinceDrawn.isValid() &&
            m_sinceDrawn.elapsed() < kRedrawIntervalMs)
            return;
        m_sinceDrawn.start();
        // Example: 57% gives 57 * 30 / 100 = 17 '#' and 13 '-'.
        const int filled = clamped * kBarWidth / 100;
        const QByteArray bar = QByteArray(filled, '#') + QByteArray(kBarWidth - filled, '-');
        // "\x1b[K" clears what a longer previous line left behind.
        std::fprintf(m_out, "\r[%s] %3d%% %s\x1b[K", bar.constData(), clamped,
                     detail.toUtf8().constData());
        std::fflush(m_out);
        m_barShown = true;
    }
}

void ProgressPrinter::finish()
{
    // A bar line has no newline of its own, so it is ended here once and then marked as not shown.
    if (m_barShown) {
        std::fputc('\n', m_out);
        std::fflush(m_out);
        m_barShown = false;
    }
}
