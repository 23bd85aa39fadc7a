#pragma once

// Real database files in tests: made from the real template in temporary folders, read back as
// text, and guarded file permissions for the tests that need a write to fail.

#include "store/contactcombinerule.h"
#include "store/localdb.h"

#include <QStringList>
#include <QTemporaryDir>

#include <exception>
#include <memory>

#include <linux/capability.h>

// A fresh database file from the template in its own temporary folder.
class TempDb
{
public:
    explicit TempDb(
        std::shared_ptr<AbsContactCombineRule> rule = std::make_shared<LocalDbCombineRule>(),
        const QString &name = QStringLiteral("contacts.db"));

    // Runs one statement through a connection of its own (for checks and fixtures the store has
    // no operation for).
    qint64 scalar(const QString &sql) const;
    void execute(const QString &sql) const;

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<LocalDb> db;
};

// One line per contact ("<full name> [<src_id>]") followed by its entities' lines in text order
// ("  <type> [<src_id>] data1=… data2=…", non-empty columns only, photo bytes by size), contacts
// by full name. Without ids the src_ids are left out.
QStringList describe(LocalDb &db, bool withIds = true);
// The same lines for one contact in memory.
QStringList describe(const Contact &contact, bool withIds = true);

// The text of a failure, as the tests compare it.
inline QString what(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// Tests run as root on CI, and root writes read-only files anyway. While an object of this class
// lives, the capabilities that let it do so are off in the effective set, so file permissions
// apply to the test as to any user. active() is false when they could not be dropped.
class ObeyFilePermissions
{
public:
    ObeyFilePermissions();
    ~ObeyFilePermissions();
    ObeyFilePermissions(const ObeyFilePermissions &) = delete;
    ObeyFilePermissions &operator=(const ObeyFilePermissions &) = delete;
    bool active() const { return m_active; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};
