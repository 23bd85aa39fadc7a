#pragma once

#include <QString>
#include <QThread>

class LocalDb;
class JobReporter;

// Loads every contact of a phone into the phone's cache database, which is recreated empty
// first. The download is one transaction: a failed load leaves the cache empty. Reports through its
// JobReporter by the job protocol.
class IOSSyncToPCThread : public QThread
{
    Q_OBJECT

public:
    // `db` and `reporter` are not owned; both must outlive the job.
    IOSSyncToPCThread(const QString &udid, LocalDb *db, JobReporter *reporter);

    // The phone's "DeviceName", empty until the connection succeeded. Read it after the job ended.
    QString deviceName() const { return m_deviceName; }

protected:
    void run() override;

private:
    QString m_deviceName;
    LocalDb *const m_db;
    const QString m_udid;
    JobReporter *const m_reporter;
};
