#pragma once

// Helpers shared by the store tests: real database files made from the real template in
// temporary folders, and compact ways to build entities.

#include "store/contact.h"
#include "store/contactcombinerule.h"
#include "store/localdb.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// An entity from "dataN" → value pairs, for instance entity({{"data1", "555"}, {"data2", 2}}).
inline Entity entity(std::initializer_list<std::pair<const char *, QVariant>> values,
                     const QString &srcId = QString())
{
    Entity e(0, srcId);
    for (const auto &[column, value] : values)
        e.setValue(QString::fromLatin1(column), value);
    return e;
}

inline Entity nameEntity(const QString &first, const QString &last)
{
    Entity e = entity({{"data2", first}, {"data3", last}});
    e.setValue(QStringLiteral("data1"), composeFullName(e));
    return e;
}

// A contact as a device or a file import hands it over: one name entity plus the given ones.
inline Contact person(const QString &first, const QString &last, const EntityMap &entities = {})
{
    const Entity name = nameEntity(first, last);
    Contact c(0, QStringLiteral("src-") + first, name.text(QStringLiteral("data1")));
    c.entities = entities;
    c.entities[pim::ENTITY_NAME].prepend(name);
    return c;
}

// A fresh database file from the template in its own temporary folder.
class TempDb
{
public:
    explicit TempDb(
        std::shared_ptr<AbsContactCombineRule> rule = std::make_shared<LocalDbCombineRule>(),
        const QString &name = QStringLiteral("contacts.db"))
        : path(dir.filePath(name)), db(std::make_unique<LocalDb>(path, std::move(rule)))
    {
        db->createFromTemplate();
    }

    // Runs one statement through a connection of its own (for checks and fixtures the store has
    // no operation for).
    qint64 scalar(const QString &sql) const
    {
        Sqlite3DB raw;
        raw.openThrow(path, SQLITE_OPEN_READWRITE);
        Sqlite3Cursor c = raw.queryThrow(sql);
        return c.moveNext() ? c.getInt64(0) : -1;
    }
    void execute(const QString &sql) const
    {
        Sqlite3DB raw;
        raw.openThrow(path, SQLITE_OPEN_READWRITE);
        raw.executeThrow(sql);
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<LocalDb> db;
};

// Tests run as root on CI, and root writes read-only files anyway. While an object of this class
// lives, the capabilities that let it do so are off in the effective set, so file permissions
// apply to the test as to any user. active() is false when they could not be dropped.
class ObeyFilePermissions
{
public:
    ObeyFilePermissions()
    {
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        m_active = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~ObeyFilePermissions()
    {
        if (m_active)
            syscall(SYS_capset, &m_header, m_saved);
    }
    ObeyFilePermissions(const ObeyFilePermissions &) = delete;
    ObeyFilePermissions &operator=(const ObeyFilePermissions &) = delete;
    bool active() const { return m_active; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};
