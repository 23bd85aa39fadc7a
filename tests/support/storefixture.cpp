/*
 * Store test fixtures. TempDb builds a database from the template in its own temporary folder. Its
 * scalar and execute run SQL through separate connections to the same file. describe turns
 * contacts into sorted text lines, and ObeyFilePermissions drops and later restores two
 * capabilities in the effective set.
 */
#include "tests/support/storefixture.h"

#include <sys/syscall.h>
#include <unistd.h>

// path reads `dir`, and db reads path: this works only because the class declares dir, path and db
// in that order.
TempDb::TempDb(std::shared_ptr<AbsContactCombineRule> rule, const QString &name)
    : path(dir.filePath(name)), db(std::make_unique<LocalDb>(path, std::move(rule)))
{
    db->createFromTemplate();
}

qint64 TempDb::scalar(const QString &sql) const
{
    // Each call opens and drops its own connection. A missing row returns -1, so a first value of
    // -1 reads the same as no row.
    Sqlite3DB raw;
    raw.openThrow(path, SQLITE_OPEN_READWRITE);
    Sqlite3Cursor c = raw.queryThrow(sql);
    return c.moveNext() ? c.getInt64(0) : -1;
}

void TempDb::execute(const QString &sql) const
{
    Sqlite3DB raw;
    raw.openThrow(path, SQLITE_OPEN_READWRITE);
    raw.executeThrow(sql);
}

QStringList describe(const Contact &contact, bool withIds)
{
    const auto id = [withIds](const QString &srcId) {
        return withIds ? QStringLiteral(" [%1]").arg(srcId) : QString();
    };
    // The contact line comes first, followed by its entity lines sorted as text.
    QStringList lines{contact.full_name + id(contact.src_id)};
    QStringList entities;
    for (auto kind = contact.entities.cbegin(); kind != contact.entities.cend(); ++kind) {
        for (const Entity &entity : kind.value()) {
            QString line = QStringLiteral("  %1%2").arg(kind.key()).arg(id(entity.src_id));
            for (int n = 1; n <= 15; ++n) {
                const QVariant value = entity.value(pim::dataColumn(n));
                if (n == 15 && !value.toByteArray().isEmpty())
                    line += QStringLiteral(" data15=<%1 bytes>").arg(value.toByteArray().size());
                else if (n != 15 && !value.toString().isEmpty())
                    line += QStringLiteral(" data%1=%2").arg(n).arg(value.toString());
            }
            entities << line;
        }
    }
    entities.sort();
    return lines << entities;
}

QStringList describe(LocalDb &db, bool withIds)
{
    QStringList lines;
    for (const Contact &contact : db.listContacts(0, QString()))
        lines << describe(contact, withIds);
    return lines;
}

ObeyFilePermissions::ObeyFilePermissions()
{
    // Version 3 of the header reports two 32-bit words of capability sets. If reading fails,
    // nothing is changed and active() stays false.
    if (syscall(SYS_capget, &m_header, m_saved) != 0)
        return;
    __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
    // cap / 32 picks the word and cap % 32 the bit. CAP_DAC_OVERRIDE (1) and CAP_DAC_READ_SEARCH
    // (2) are both bits of word 0. Only the effective set is cleared; the permitted set is kept,
    // so the saved sets can be put back.
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        reduced[cap / 32].effective &= ~(1u << (cap % 32));
    m_active = syscall(SYS_capset, &m_header, reduced) == 0;
}

ObeyFilePermissions::~ObeyFilePermissions()
{
    // Restores only when the drop succeeded, so a failed constructor leaves the process as it
    // found it.
    if (m_active)
        syscall(SYS_capset, &m_header, m_saved);
}
