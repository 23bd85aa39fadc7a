#pragma once

#include <QString>
#include <QThread>

class LocalDb;
class ProgressForm;

// Loads every contact of a phone into the phone's cache database, which is recreated empty
// first. The download is one transaction: a failed load leaves the cache empty. Reports to its
// ProgressForm by the job protocol.
class IOSSyncToPCThread : public QThread
{
    Q_OBJECT

public:
    // `db` and `form` are not owned; both must outlive the job.
    IOSSyncToPCThread(const QString &udid, LocalDb *db, ProgressForm *form);

    // The phone's "DeviceName", empty until the connection succeeded. Read it after the job ended.
    QString deviceName() const { return m_deviceName; }

protected:
    void run() override;

private:
    QString m_deviceName;
    LocalDb *const db;
    const QString udid;
    ProgressForm *const form;
};
