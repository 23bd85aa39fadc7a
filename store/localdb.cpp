#include "store/localdb.h"

#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringView>

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kTemplatePath = QStringLiteral(":res/db.db");

// Finds duplicates by exact name ignoring ASCII letter case. Databases made before this index
// existed get it when they are opened.
constexpr const char *kNameIndexSql = "CREATE INDEX IF NOT EXISTS index_contacts_full_name_nocase "
                                      "ON contact (full_name COLLATE NOCASE)";

// Whether the file holds the contact tables, for a database opened for reading only (where the
// name index is not made, which checks that too).
constexpr const char *kContactTableSql = "SELECT _id FROM contact LIMIT 0";

// The longest database file name, in bytes: Linux file systems hold names of 255 bytes
// (NAME_MAX), and SQLite needs room for its journal beside the file ("<name>-journal").
constexpr int kMaxFileNameBytes = 255 - 8;

// Characters no database name may hold: "/" separates folders, and the others keep the names
// usable on every system a database file may be copied to.
bool isForbiddenInName(QChar c)
{
    return QStringView(u"\\/:*?\"<>|").contains(c);
}

// Line breaks, tabs and the like: a file name holding them cannot be shown or typed as it is.
bool isControlInName(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

QString translated(const char *text)
{
    return QCoreApplication::translate("LocalDb", text);
}

// Room for the pages a long merge keeps dirty before its commit (SQLite's default is 2 MiB, and
// a backup of a large phone writes tens of MiB in one transaction). Used only as pages are read.
constexpr const char *kCacheSizeSql = "PRAGMA cache_size=-131072";

// The insert and update statements of one kind, derived from its column list: the kind's columns
// fill "data" in their ascending order, each bound to a "?" parameter.
struct KindStatements
{
    QString insert;
    QString update;
};

KindStatements buildStatements(const QStringList &columns)
{
    KindStatements s;
    if (columns.isEmpty())
        return s; // nothing to store: no statement, and statementsFor refuses the kind
    s.insert =
        QStringLiteral("insert into data(contact_id,type,src_id,%1) values(?,?,?%2)")
            .arg(columns.join(QLatin1Char(',')), QStringLiteral(",?").repeated(columns.size()));
    s.update = QStringLiteral("update data set src_id=?,%1=? where _id=?")
                   .arg(columns.join(QStringLiteral("=?,")));
    return s;
}

// The statements of a kind, built once per kind. Throws std::invalid_argument for a type code
// that has no columns to store (an unknown kind), so that nothing is silently left unwritten.
const KindStatements &statementsFor(int type)
{
    static const std::array<KindStatements, pim::ENTITY_LAST + 1> all = [] {
        std::array<KindStatements, pim::ENTITY_LAST + 1> a;
        for (int t = pim::ENTITY_FIRST; t <= pim::ENTITY_LAST; ++t)
            a[t] = buildStatements(pim::entityColumns(t));
        return a;
    }();
    if (type < pim::ENTITY_FIRST || type > pim::ENTITY_LAST || all[type].insert.isEmpty())
        throw std::invalid_argument(
            QStringLiteral("Unknown entity type code %1: there are no columns to store it in")
                .arg(type)
                .toUtf8()
                .toStdString());
    return all[type];
}

// Binds the kind's columns: text forms, except a photo's bytes (a BLOB) and its digest, which is
// computed from those bytes whatever data4 held.
void bindColumns(Sqlite3Sql &sql, int type, const Entity &entity)
{
    const QString &data4 = pim::dataColumn(4);
    const QString &data15 = pim::dataColumn(15);
    for (const QString &column : pim::entityColumns(type)) {
        if (column == data15)
            sql.addBlobParam(entity.value(data15).toByteArray());
        else if (type == pim::ENTITY_PHOTO && column == data4)
            sql.addTextParam(photoDigest(entity.value(data15).toByteArray()));
        else
            sql.addTextParam(entity.text(column));
    }
}

// Positions of the "data" columns in a result, looked up once per query.
struct DataColumns
{
    explicit DataColumns(const Sqlite3Cursor &cursor)
    {
        id = cursor.columnIndex(QStringLiteral("_id"));
        type = cursor.columnIndex(QStringLiteral("type"));
        srcId = cursor.columnIndex(QStringLiteral("src_id"));
        for (int n = 1; n <= 15; ++n)
            data[n] = cursor.columnIndex(pim::dataColumn(n));
    }
    int id;
    int type;
    int srcId;
    std::array<int, 16> data{};
};

// The numbers n of the kind's columns "data<n>", in the order of pim::entityColumns.
const QList<int> &columnNumbers(int type)
{
    static const std::array<QList<int>, pim::ENTITY_LAST + 1> all = [] {
        std::array<QList<int>, pim::ENTITY_LAST + 1> a;
        for (int t = pim::ENTITY_FIRST; t <= pim::ENTITY_LAST; ++t) {
            for (const QString &column : pim::entityColumns(t))
                a[t].append(column.mid(4).toInt());
        }
        return a;
    }();
    static const QList<int> none;
    return (type >= pim::ENTITY_FIRST && type <= pim::ENTITY_LAST) ? all[type] : none;
}

// One "data" row as an entity of its kind; an unknown kind gets no values.
Entity readEntity(const Sqlite3Cursor &cursor, const DataColumns &cols, int type)
{
    Entity e(cursor.getInt64(cols.id), cursor.getText(cols.srcId));
    for (int n : columnNumbers(type)) {
        e.values.insert(pim::dataColumn(n), n == 15 ? QVariant(cursor.getBlob(cols.data[n]))
                                                    : QVariant(cursor.getText(cols.data[n])));
    }
    return e;
}

} // namespace

LocalDb::LocalDb(const QString &path, std::shared_ptr<AbsContactCombineRule> rule)
    : m_path(path), m_rule(std::move(rule))
{}

LocalDb::~LocalDb() = default;

QString LocalDb::dataFolder()
{
    const QString folder = QDir(applicationDataDir()).filePath(QStringLiteral("data"));
    makePrivatePath(folder);
    return folder;
}

QString LocalDb::fileNameProblem(const QString &fileName)
{
    if (std::any_of(fileName.cbegin(), fileName.cend(), isControlInName))
        return translated(QT_TRANSLATE_NOOP("LocalDb", "IDS_LOCALDB_NAME_CONTROL_CHARACTERS"));
    if (std::any_of(fileName.cbegin(), fileName.cend(), isForbiddenInName))
        return translated(QT_TRANSLATE_NOOP("LocalDb", "IDS_INVALID_LOCALDB_NAME"));
    if (fileName.startsWith(QLatin1Char('.')))
        return translated(QT_TRANSLATE_NOOP("LocalDb", "IDS_LOCALDB_NAME_LEADING_DOT"));
    if (fileName.toUtf8().size() > kMaxFileNameBytes)
        return translated(QT_TRANSLATE_NOOP("LocalDb", "IDS_LOCALDB_NAME_TOO_LONG"));
    return QString();
}

QString LocalDb::fileNameFrom(const QString &text, const QString &suffix)
{
    QString stem;
    for (const QChar c : text) {
        if (!isControlInName(c))
            stem += isForbiddenInName(c) ? QChar(u'-') : c;
    }
    while (stem.startsWith(QLatin1Char('.')))
        stem.remove(0, 1);
    const qsizetype room = kMaxFileNameBytes - suffix.toUtf8().size();
    while (stem.toUtf8().size() > room) {
        stem.chop(1);
        // Never half a character: a surrogate pair goes whole.
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + suffix;
}

bool LocalDb::isWritableFile(const QString &path)
{
    // With the effective identity and capabilities, as the writes will be made.
    const auto writable = [](const QString &file) {
        return ::faccessat(AT_FDCWD, QFile::encodeName(file).constData(), W_OK, AT_EACCESS) == 0;
    };
    // A file not made yet can be when its folder can be written.
    const QFileInfo info(path);
    return (!info.exists() || writable(info.absoluteFilePath())) && writable(info.absolutePath());
}

bool LocalDb::isWritable() const
{
    return m_db.isOpen() ? m_openedWritable : isWritableFile(m_path);
}

void LocalDb::ensureOpen()
{
    if (m_db.isOpen())
        return;
    // A database on a read-only medium or write-protected is still shown: it is opened for
    // reading only, and the name index, which only merges need, is not made.
    const bool writable = isWritableFile(m_path);
    m_db.openThrow(m_path, writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
    m_openedWritable = writable;
    try {
        m_db.executeThrow(kCacheSizeSql);
        m_db.executeThrow(writable ? kNameIndexSql : kContactTableSql);
    } catch (const Sqlite3Exception &e) {
        m_db.close();
        if (e.sqliteCode() != SQLITE_ERROR)
            throw; // busy, I/O and the like: SQLite's own words say it best
        // A database without our tables ("no such table: main.contact").
        throw Sqlite3Exception(QStringLiteral("\"%1\" is not a contact database: %2")
                                   .arg(m_path, QString::fromUtf8(e.what())),
                               e.sqliteCode());
    }
}

void LocalDb::createFromTemplate()
{
    if (m_db.isOpen())
        m_db.close();
    const QFileInfo info(m_path);
    if (info.exists() || info.isSymLink()) {
        QFile old(m_path);
        if (!old.remove())
            throw std::runtime_error(QStringLiteral("Cannot replace \"%1\": %2")
                                         .arg(m_path, old.errorString())
                                         .toUtf8()
                                         .toStdString());
    }
    QFile source(kTemplatePath);
    if (!source.copy(m_path)) {
        // Qt's text names the file in most cases ("Cannot create … for output: Not a directory").
        QString error = source.errorString();
        if (!error.contains(m_path))
            error = QStringLiteral("Cannot create \"%1\": %2").arg(m_path, error);
        throw std::runtime_error(error.toUtf8().toStdString());
    }
    // A copied resource is read-only; the database must be writable, and by its owner only.
    if (!QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner))
        throw std::runtime_error(
            QStringLiteral("Cannot make \"%1\" writable").arg(m_path).toUtf8().toStdString());
}

void LocalDb::close()
{
    m_db.close();
}

bool LocalDb::closeAndRemove()
{
    if (m_db.isOpen())
        m_db.close();
    return QFile::remove(m_path);
}

void LocalDb::beginTransaction()
{
    ensureOpen();
    if (!m_db.beginTran()) {
        const QString error = m_db.lastError();
        m_db.rollbackTran(); // ends the level that failed to begin
        throw Sqlite3Exception(
            QStringLiteral("Database \"%1\": cannot begin a transaction: %2").arg(m_path, error),
            SQLITE_ERROR);
    }
}

void LocalDb::endTransaction(bool commit)
{
    if (!commit) {
        m_db.rollbackTran();
        return;
    }
    if (!m_db.commitTran())
        throw Sqlite3Exception(QStringLiteral("Database \"%1\": the changes could not be saved: %2")
                                   .arg(m_path, m_db.lastError()),
                               SQLITE_ERROR);
}

int LocalDb::countContacts()
{
    ensureOpen();
    Sqlite3Cursor cursor = m_db.queryThrow(
        QStringLiteral("select count(*) from contact where _id in (select contact_id from data)"));
    cursor.moveNext();
    return static_cast<int>(cursor.getInt64(0));
}

QList<Contact> LocalDb::listContacts(qint64 groupId, const QString &keyword)
{
    ensureOpen();
    Sqlite3Sql sql(QStringLiteral("select d.*,c.full_name,c.src_id as csrc_id from data as d "
                                  "inner join contact as c on d.contact_id=c._id"));
    if (groupId != 0 || !keyword.isEmpty())
        sql.appendSql(QStringLiteral(" where 1=1"));
    if (groupId != 0) {
        sql.appendSql(QStringLiteral(" and contact_id in (select contact_id from data where "
                                     "type=? and %1=?)")
                          .arg(pim::dataColumn(1)));
        sql.addIntParam(pim::ENTITY_GROUP).addTextParam(QString::number(groupId));
    }
    if (!keyword.isEmpty()) {
        sql.appendSql(QStringLiteral(" and contact_id in (select contact_id from data where type "
                                     "not in (?,?) and data1 like ?)"));
        sql.addIntParam(pim::ENTITY_GROUP)
            .addIntParam(pim::ENTITY_PHOTO)
            .addTextParam(QLatin1Char('%') + keyword + QLatin1Char('%'));
    }
    sql.appendSql(QStringLiteral(" order by contact_id asc"));

    Sqlite3Cursor cursor = m_db.queryThrow(sql);
    const DataColumns cols(cursor);
    const int contactIdCol = cursor.columnIndex(QStringLiteral("contact_id"));
    const int contactSrcCol = cursor.columnIndex(QStringLiteral("csrc_id"));
    const int fullNameCol = cursor.columnIndex(QStringLiteral("full_name"));

    QList<Contact> contacts;
    Contact current;
    bool building = false;
    while (cursor.moveNext()) {
        const qint64 contactId = cursor.getInt64(contactIdCol);
        if (!building || contactId != current._id) {
            if (building)
                contacts.append(std::move(current));
            current =
                Contact(contactId, cursor.getText(contactSrcCol), cursor.getText(fullNameCol));
            building = true;
        }
        const int type = cursor.getInt(cols.type);
        current.entities[type].append(readEntity(cursor, cols, type));
    }
    if (building)
        contacts.append(std::move(current));
    std::sort(contacts.begin(), contacts.end(), contactLessThan);
    return contacts;
}

Contact LocalDb::readContact(qint64 contactId)
{
    ensureOpen();
    // The id is bound rather than written into the text, so that a merge, which reads every
    // duplicate it meets, prepares these two statements once instead of once per contact.
    Contact contact;
    Sqlite3Sql contactSql("select * from contact where _id=?");
    Sqlite3Cursor row = m_db.queryThrow(contactSql.addInt64Param(contactId));
    if (!row.moveNext())
        return contact; // no such contact: empty, whatever rows may name its id
    contact = Contact(row.getInt64("_id"), row.getText("src_id"), row.getText("full_name"));

    Sqlite3Sql dataSql("select * from data where contact_id=?");
    Sqlite3Cursor cursor = m_db.queryThrow(dataSql.addInt64Param(contactId));
    const DataColumns cols(cursor);
    while (cursor.moveNext()) {
        const int type = cursor.getInt(cols.type);
        contact.entities[type].append(readEntity(cursor, cols, type));
    }
    return contact;
}

qint64 LocalDb::findContactIdByName(const QString &fullName)
{
    ensureOpen();
    // An empty name identifies nobody (company-only contacts must not collapse into one), and a
    // name matches only itself: "=" under NOCASE, not LIKE, whose "%" and "_" are wildcards.
    if (fullName.isEmpty())
        return 0;
    Sqlite3Sql sql(
        QStringLiteral("select _id,src_id from contact where full_name=? collate nocase limit 1"));
    sql.addTextParam(fullName);
    Sqlite3Cursor cursor = m_db.queryThrow(sql);
    return cursor.moveNext() ? cursor.getInt64(0) : 0;
}

QList<ContactGroup> LocalDb::listGroups()
{
    ensureOpen();
    QList<ContactGroup> groups;
    Sqlite3Cursor cursor = m_db.queryThrow("select * from contact_group order by name asc");
    while (cursor.moveNext())
        groups.append(ContactGroup(cursor.getInt64("_id"), cursor.getText("name")));
    return groups;
}

void LocalDb::insertContact(Contact &contact)
{
    static const QString statement =
        QStringLiteral("insert into contact(src_id,full_name) values(?,?)");
    ensureOpen();
    Sqlite3Sql sql(statement);
    sql.addTextParam(contact.src_id).addTextParam(contact.full_name);
    m_db.executeThrow(sql);
    contact._id = m_db.lastInsertId();
}

void LocalDb::updateContact(const Contact &contact)
{
    ensureOpen();
    Sqlite3Sql sql("update contact set src_id=?, full_name=? where _id=?");
    sql.addTextParam(contact.src_id).addTextParam(contact.full_name).addInt64Param(contact._id);
    m_db.executeThrow(sql);
}

void LocalDb::deleteContact(qint64 contactId)
{
    ensureOpen();
    // Ids are bound, not written into the text, so each statement is prepared once and kept.
    Sqlite3Sql data("delete from data where contact_id=?");
    m_db.executeThrow(data.addInt64Param(contactId));
    Sqlite3Sql contact("delete from contact where _id=?");
    m_db.executeThrow(contact.addInt64Param(contactId));
}

void LocalDb::insertEntity(qint64 contactId, int type, Entity &entity)
{
    const QString &statement = statementsFor(type).insert;
    ensureOpen();
    Sqlite3Sql sql(statement);
    sql.reserveParams(3 + int(pim::entityColumns(type).size()));
    sql.addInt64Param(contactId).addIntParam(type).addTextParam(entity.src_id);
    bindColumns(sql, type, entity);
    m_db.executeThrow(sql);
    entity._id = m_db.lastInsertId();
}

void LocalDb::updateEntity(int type, const Entity &entity)
{
    const QString &statement = statementsFor(type).update;
    ensureOpen();
    Sqlite3Sql sql(statement);
    sql.reserveParams(2 + int(pim::entityColumns(type).size()));
    sql.addTextParam(entity.src_id);
    bindColumns(sql, type, entity);
    sql.addInt64Param(entity._id);
    m_db.executeThrow(sql);
}

void LocalDb::deleteEntity(qint64 entityId)
{
    ensureOpen();
    Sqlite3Sql sql("delete from data where _id=?");
    m_db.executeThrow(sql.addInt64Param(entityId));
}

void LocalDb::setContactSrcId(qint64 contactId, const QString &srcId)
{
    // A transfer runs this and the next once per record the phone adds: the texts are made once.
    static const QString statement = QStringLiteral("update contact set src_id=? where _id=?");
    ensureOpen();
    Sqlite3Sql sql(statement);
    sql.addTextParam(srcId).addInt64Param(contactId);
    m_db.executeThrow(sql);
}

void LocalDb::setEntitySrcId(qint64 entityId, const QString &srcId)
{
    static const QString statement = QStringLiteral("update data set src_id=? where _id=?");
    ensureOpen();
    Sqlite3Sql sql(statement);
    sql.addTextParam(srcId).addInt64Param(entityId);
    m_db.executeThrow(sql);
}

QList<LocalDb::ItemCopy> LocalDb::itemCopies(int type, const QString &srcId)
{
    QList<ItemCopy> copies;
    if (srcId.isEmpty())
        return copies;
    static const QString statement =
        QStringLiteral("select d._id,d.contact_id,c.src_id from data as d inner join contact as c "
                       "on d.contact_id=c._id where d.src_id=? and d.type=? order by d._id");
    ensureOpen();
    Sqlite3Sql sql(statement);
    Sqlite3Cursor cursor = m_db.queryThrow(sql.addTextParam(srcId).addIntParam(type));
    while (cursor.moveNext())
        copies.append({cursor.getInt64(0), cursor.getInt64(1), cursor.getText(2)});
    return copies;
}

qint64 LocalDb::groupIdForName(const QString &name)
{
    ensureOpen();
    // Like contact names, a group name matches only itself (ignoring ASCII letter case).
    Sqlite3Sql select("select _id from contact_group where name=? collate nocase limit 1");
    select.addTextParam(name);
    Sqlite3Cursor cursor = m_db.queryThrow(select);
    if (cursor.moveNext())
        return cursor.getInt64(0);
    Sqlite3Sql insert("insert into contact_group(name) values(?)");
    insert.addTextParam(name);
    m_db.executeThrow(insert);
    return m_db.lastInsertId();
}

void LocalDb::deleteGroup(qint64 groupId)
{
    ensureOpen();
    Sqlite3Sql sql("delete from contact_group where _id=?");
    m_db.executeThrow(sql.addInt64Param(groupId));
}

void LocalDb::clearContactGroup(qint64 contactId)
{
    ensureOpen();
    Sqlite3Sql sql("delete from data where type=? and contact_id=?");
    m_db.executeThrow(sql.addIntParam(pim::ENTITY_GROUP).addInt64Param(contactId));
}

Entity LocalDb::setContactGroup(qint64 contactId, qint64 groupId, const QString &groupName)
{
    clearContactGroup(contactId);
    Sqlite3Sql sql(QStringLiteral("insert into data(type,contact_id,%1,%2) values(?,?,?,?)")
                       .arg(pim::dataColumn(1), pim::dataColumn(2)));
    sql.addIntParam(pim::ENTITY_GROUP)
        .addInt64Param(contactId)
        .addTextParam(QString::number(groupId))
        .addTextParam(groupName);
    m_db.executeThrow(sql);
    Entity membership(m_db.lastInsertId(), QString());
    membership.setValue(pim::dataColumn(1), groupId);
    membership.setValue(pim::dataColumn(2), groupName);
    return membership;
}

EntityMap LocalDb::mergeContact(const Contact &source, Contact &target, bool &merged,
                                const std::function<bool()> &cancelled)
{
    const qint64 storedId = findContactIdByName(source.full_name);
    beginTransaction();
    EntityMap written = target.entities;
    try {
        // Everything is decided in memory before the first write, so that a cancel while
        // deciding leaves nothing of the contact behind.
        Entity name;
        const QList<Entity> names = source.entities.value(pim::ENTITY_NAME);
        const bool newName = storedId == 0 && !names.isEmpty();
        if (storedId != 0) {
            merged = true;
            target = readContact(storedId);
        } else {
            merged = false;
            target = Contact(0, QString(), source.full_name);
            if (newName) {
                name = names.first();
                name.src_id.clear();
                target.entities[pim::ENTITY_NAME].append(name);
            }
        }
        QList<std::pair<int, Entity>> writes = planMerge(source, target, cancelled);

        if (storedId == 0)
            insertContact(target);
        if (newName) {
            insertEntity(target._id, pim::ENTITY_NAME, name);
            target.entities[pim::ENTITY_NAME].first()._id = name._id;
            written[pim::ENTITY_NAME].append(name);
        }
        for (auto &[type, out] : writes) {
            if (type == pim::ENTITY_GROUP)
                out.setValue(pim::dataColumn(1), groupIdForName(out.text(pim::dataColumn(2))));
            if (out._id == 0)
                insertEntity(target._id, type, out);
            else
                updateEntity(type, out);
            written[type].append(out);
        }
    } catch (const MergeCancelled &) {
        endTransaction(true); // nothing was written at this level
        throw;
    } catch (...) {
        // Nothing of a failed merge may be saved; the original reason goes to the caller.
        m_db.rollbackTran();
        throw;
    }
    endTransaction(true);
    return written;
}

QList<std::pair<int, Entity>> LocalDb::planMerge(const Contact &source, Contact &target,
                                                 const std::function<bool()> &cancelled) const
{
    // How many entities are decided between two looks at `cancelled`.
    constexpr int kCancelStride = 256;
    QList<std::pair<int, Entity>> writes;
    int sinceCheck = 0;
    for (auto it = source.entities.cbegin(); it != source.entities.cend(); ++it) {
        const int type = it.key();
        bool single = false;
        const QStringList mergeColumns = m_rule->mergeColumns(type, single);
        if (mergeColumns.isEmpty())
            continue;
        QList<Entity> list = target.entities.value(type);
        // A single-valued kind always merges into its first entity: nothing to look up.
        std::optional<CombineMatchIndex> index;
        if (!single)
            index.emplace(m_rule->matchColumns(type), list);
        bool changed = false;
        for (const Entity &incoming : it.value()) {
            if (cancelled && ++sinceCheck == kCancelStride) {
                sinceCheck = 0;
                if (cancelled())
                    throw MergeCancelled();
            }
            const qsizetype match = index ? index->find(list, incoming) : -1;
            const qsizetype before = list.size();
            Entity out;
            if (!mergeMatched(type, single, mergeColumns, list, match, incoming, out))
                continue;
            changed = true;
            if (index && list.size() > before)
                index->add(list.constLast(), before);
            writes.append({type, out});
        }
        if (changed)
            target.entities.insert(type, list);
    }
    return writes;
}

bool LocalDb::mergeEntity(int type, QList<Entity> &list, const Entity &incoming, Entity &out) const
{
    bool single = false;
    const QStringList mergeColumns = m_rule->mergeColumns(type, single);
    if (mergeColumns.isEmpty())
        return false;
    qsizetype match = -1;
    if (!single) {
        const QStringList matchColumns = m_rule->matchColumns(type);
        for (qsizetype i = 0; i < list.size() && match < 0; ++i) {
            if (combineEqualOn(list.at(i), incoming, matchColumns))
                match = i;
        }
    }
    return mergeMatched(type, single, mergeColumns, list, match, incoming, out);
}

bool LocalDb::mergeMatched(int type, bool single, const QStringList &mergeColumns,
                           QList<Entity> &list, qsizetype match, const Entity &incoming,
                           Entity &out)
{
    const bool fromList = !single && match >= 0;
    if (single) {
        if (!list.isEmpty())
            out = list.first();
    } else if (fromList) {
        out = list.at(match);
    }
    if (combineEqualOn(out, incoming, mergeColumns))
        return false;
    // A new item keeps every value of its kind that it came with, not only those the rule merges
    // into a stored one (an IM account's own service name, an organization's label).
    const bool replacesFirst = single && !list.isEmpty();
    const bool isNew = !fromList && !replacesFirst;
    for (const QString &column : isNew ? pim::entityColumns(type) : mergeColumns) {
        const QVariant value = incoming.value(column);
        if (combineHasText(value))
            out.setValue(column, value);
    }
    // A copy made now, before the caller writes `out`: a new item's copy keeps `_id` 0. The one
    // entity of a single-valued kind is replaced, so that the list shows what was stored.
    if (replacesFirst)
        list.first() = out;
    else if (isNew)
        list.append(out);
    return true;
}
