#pragma once

#include <QLockFile>
#include <QString>

// Keeps other Merivane processes from writing a database while this one does: a lock file
// "<database>.lock" beside it, held from construction to destruction. A lock left by a process
// that died is taken over.
class DatabaseLock
{
public:
    // Waits up to `waitMs` for another process to let go, then throws std::runtime_error saying
    // that the database is in use.
    explicit DatabaseLock(const QString &databasePath, int waitMs = kDefaultWaitMs);

    static constexpr int kDefaultWaitMs = 3000;

private:
    QLockFile m_lock;
};
