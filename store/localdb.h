#pragma once

#include "store/contact.h"
#include "store/contactcombinerule.h"
#include "store/sqlite3db.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

// Thrown by LocalDb::mergeContact when its caller cancelled it before it wrote anything.
class MergeCancelled : public std::runtime_error
{
public:
    MergeCancelled() : std::runtime_error("The merge was cancelled") {}
};

// One contact database file: a user's named database or a phone's cache. Made from the embedded
// template ":res/db.db", opened lazily on first use, and merged into with the rule it was given.
//
// Failures surface as exceptions derived from std::exception with a UTF-8 what() (Sqlite3Exception
// from the access layer, std::runtime_error for files, std::invalid_argument for an entity type
// code without a kind). One LocalDb is used by one thread at a time; nothing is locked.
class LocalDb
{
public:
    LocalDb(const QString &path, std::shared_ptr<AbsContactCombineRule> rule);
    virtual ~LocalDb();
    LocalDb(const LocalDb &) = delete;
    LocalDb &operator=(const LocalDb &) = delete;

    // applicationDataDir()/"data", where the user databases "*.db" live; created when missing.
    static QString dataFolder();

    // Why `fileName` cannot name a database of dataFolder(), as a message for the user; empty
    // when it can. `fileName` is the whole name, ".db" included. Every database name a user
    // gives is checked with this: the folder lists only visible files, and a name must be one
    // the file system holds as typed.
    static QString fileNameProblem(const QString &fileName);
    // A database file name that fileNameProblem() accepts, made of `text` followed by `suffix`
    // (which must be acceptable itself): control characters and leading dots of `text` are
    // dropped, characters a name may not hold become "-", and `text` is shortened when the
    // name would be too long for the file system.
    static QString fileNameFrom(const QString &text, const QString &suffix);
    // Whether this process may change the file at `path` (or make it, when there is none): the
    // file and its folder are writable (not so for a write-protected file, a write-protected
    // folder, which SQLite needs for its journal, or a read-only medium).
    static bool isWritableFile(const QString &path);

    const QString &path() const { return m_path; }
    const std::shared_ptr<AbsContactCombineRule> &rule() const { return m_rule; }
    bool isOpen() const { return m_db.isOpen(); }
    // False for a database this process cannot change: it is opened for reading only, and every
    // write to it throws. While open: how it was opened; else isWritableFile() of the path.
    bool isWritable() const;

    // Replaces any file at the path with a copy of the template, readable and writable by the
    // owner only. Closes the handle first when it is open. Throws std::runtime_error with a
    // description of the file error when the copy fails.
    void createFromTemplate();
    void close();
    // Closes the handle if open, then deletes the file; true when the file was deleted.
    bool closeAndRemove();

    // Transactions nest flat (see Sqlite3DB): a begin inside an open transaction counts a level,
    // and a rollback at any level rolls the whole transaction back. beginTransaction opens the
    // file and throws when that fails or the begin is refused (inside an aborted transaction, for
    // instance). endTransaction(false) never throws. endTransaction(true) throws when the changes
    // could not be saved (a failed commit, or an inner level rolled back), so a job never reports
    // lost writes as done.
    void beginTransaction();
    void endTransaction(bool commit);

    // Contacts with all their entities, sorted by contactLessThan. groupId 0: all groups; an
    // empty keyword: no search (else a LIKE search in data1 of every kind but groups and photos).
    // Contacts without any entity are never listed.
    QList<Contact> listContacts(qint64 groupId, const QString &keyword);
    // How many contacts listContacts(0, QString()) lists, without reading them.
    int countContacts();
    // The contact with all its entities; `_id` 0 when there is none with this id.
    Contact readContact(qint64 contactId);
    // The `_id` of the first contact whose full name equals `fullName` ignoring ASCII letter case,
    // or 0. "%" and "_" are plain characters here, and an empty name never matches.
    qint64 findContactIdByName(const QString &fullName);
    // Every group, ordered by name.
    QList<ContactGroup> listGroups();

    void insertContact(Contact &contact);       // sets contact._id
    void updateContact(const Contact &contact); // src_id and full_name
    void deleteContact(qint64 contactId);       // its data rows, then the contact row
    // Writes the kind's columns (pim::entityColumns); a photo's data4 is written as the digest
    // of its data15 bytes. An unknown type code (no columns to write) throws
    // std::invalid_argument naming the code, and nothing is written. insertEntity sets
    // entity._id.
    void insertEntity(qint64 contactId, int type, Entity &entity);
    void updateEntity(int type, const Entity &entity);
    void deleteEntity(qint64 entityId);
    void setContactSrcId(qint64 contactId, const QString &srcId);
    void setEntitySrcId(qint64 entityId, const QString &srcId);

    // One stored copy of an item: a phone lists some items under several contacts, and the
    // cache keeps a copy for each, all with the item's identifier in src_id.
    struct ItemCopy
    {
        qint64 entityId;
        qint64 contactId;
        QString contactSrcId;
    };
    // Every entity of the kind whose src_id is `srcId`, in the order they were stored. An empty
    // `srcId` names no item and gives none.
    QList<ItemCopy> itemCopies(int type, const QString &srcId);

    // The `_id` of the group named `name` (ignoring ASCII letter case, no wildcards); a new
    // group is made when there is none.
    qint64 groupIdForName(const QString &name);
    // Deletes the group row only; memberships naming it stay.
    void deleteGroup(qint64 groupId);
    // Deletes every group membership of the contact.
    void clearContactGroup(qint64 contactId);
    // Makes the group the contact's only group; returns the new membership entity (data1 the group
    // id as a number, data2 the name).
    Entity setContactGroup(qint64 contactId, qint64 groupId, const QString &groupName);

    // Adds `source` to the database: into the stored contact of the same full name (ignoring ASCII
    // letter case; an empty name is never a duplicate) when there is one (`merged` true), else as a
    // new contact carrying a copy of the source's first name entity. Every other entity is merged
    // by mergeEntity. `target` receives the stored contact. Returns the entities written, by type.
    // Runs in a transaction of its own (a nested level inside an open one); on failure the
    // transaction is rolled back and the original exception is rethrown, so nothing is
    // half-written. Inside a job's transaction that rolls back the job's earlier merges too, and
    // the job's transaction refuses further work until it is ended.
    // The time taken grows in step with the number of entities, however many a contact holds.
    // `cancelled`, when given, is asked now and then while the merge decides what to write (the
    // long part of a contact of many thousand entities): when it answers true, the merge throws
    // MergeCancelled and has written nothing, and an enclosing transaction stays usable.
    EntityMap mergeContact(const Contact &source, Contact &target, bool &merged,
                           const std::function<bool()> &cancelled = {});
    // Decides whether `incoming` changes `list` (the stored entities of `type`) under this
    // database's rule. When it does, `out` is the entity to write (`_id` 0: insert, else update)
    // and true is returned; a new item, which keeps every value of its kind's columns that it
    // came with, is appended to `list` as a copy, and the entity of a single-valued kind is
    // replaced there by `out`.
    bool mergeEntity(int type, QList<Entity> &list, const Entity &incoming, Entity &out) const;

private:
    void ensureOpen();
    // The entities mergeContact writes, by mergeEntity's rules, in the order of `source`; `target`
    // is updated as mergeEntity updates the list. Throws MergeCancelled as mergeContact does.
    QList<std::pair<int, Entity>> planMerge(const Contact &source, Contact &target,
                                            const std::function<bool()> &cancelled) const;
    // mergeEntity once the entity that `incoming` matches is known: its position in `list`, or -1.
    static bool mergeMatched(int type, bool single, const QStringList &mergeColumns,
                             QList<Entity> &list, qsizetype match, const Entity &incoming,
                             Entity &out);

    QString m_path;
    std::shared_ptr<AbsContactCombineRule> m_rule;
    Sqlite3DB m_db;
    bool m_openedWritable = false;
};

// One transaction of a job: begun when made (throwing as beginTransaction does). commit() saves
// the work and throws as endTransaction(true) does; leaving the scope without it (an exception, a
// cancelled job) rolls everything back.
class LocalDbTransaction
{
public:
    explicit LocalDbTransaction(LocalDb &db) : m_db(db) { m_db.beginTransaction(); }
    ~LocalDbTransaction()
    {
        if (m_open)
            m_db.endTransaction(false);
    }
    LocalDbTransaction(const LocalDbTransaction &) = delete;
    LocalDbTransaction &operator=(const LocalDbTransaction &) = delete;

    void commit()
    {
        m_open = false; // a failed commit rolls back by itself
        m_db.endTransaction(true);
    }

private:
    LocalDb &m_db;
    bool m_open = true;
};
