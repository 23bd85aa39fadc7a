#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

// Shows a job's progress on standard error: a bar redrawn in place on a terminal, plain lines
// (one per status, and every tenth of the way) when standard error is a file or a pipe, nothing
// when quiet.
class ProgressPrinter
{
public:
    enum class Style { Bar, Lines, Quiet };

    explicit ProgressPrinter(Style style, FILE *out = stderr);
    // Bar on a terminal, Lines otherwise; Quiet when asked.
    static Style styleFor(bool quiet, FILE *out = stderr);

    void show(const QString &status, int percent, const QString &progressText);
    // Ends a bar line, so that what follows starts on a line of its own.
    void finish();

private:
    Style m_style;
    FILE *m_out;
    QString m_lastStatus;
    int m_lastTenth = -1;
    bool m_barShown = false;
    QElapsedTimer m_sinceDrawn;
};
