#include "reporting/jobreporter.h"

JobReporter::JobReporter(QObject *parent) : QObject(parent) {}

void JobReporter::progress(const QString &status, int percent, const QString &progressText)
{
    emit progressed(status, percent, progressText);
}

void JobReporter::fail(const QString &message)
{
    emit failed(message);
}

void JobReporter::succeed(const QString &tips)
{
    emit succeeded(tips);
}
