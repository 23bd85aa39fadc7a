/*
 * Takes the lock file beside the database, waiting up to waitMs, and throws a runtime_error naming
 * the database when it cannot.
 */
#include "cli/databaselock.h"

#include <QFileInfo>

#include <stdexcept>

DatabaseLock::DatabaseLock(const QString &databasePath, int waitMs)
    : m_lock(databasePath + QLatin1String(".lock"))
{
    // A lock is stale only when the process holding it is gone, however long it has been held.
    m_lock.setStaleLockTime(0);
    if (m_lock.tryLock(waitMs))
        return;
    const QString name = QFileInfo(databasePath).fileName();
    QString reason;
    // LockFailedError means another process holds it: its process id and application go into the
    // message. Any other error is taken as an unwritable folder.
    if (m_lock.error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host, application;
        m_lock.getLockInfo(&pid, &host, &application);
        reason = QStringLiteral("database \"%1\" is in use by another process (%2, process %3); "
                                "try again when it has finished.")
                     .arg(name, application.isEmpty() ? QStringLiteral("unknown") : application)
                     .arg(pid);
    } else {
        reason = QStringLiteral("database \"%1\" cannot be locked: its folder cannot be written.")
                     .arg(name);
    }
    throw std::runtime_error(reason.toStdString());
}
