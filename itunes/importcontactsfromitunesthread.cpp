/*
 * Turns an iTunes backup's address book into contacts and merges them into the local database, on
 * its own thread. run first refuses an encrypted backup, then locates the address book and, if
 * present, the picture file, and opens both read-only and immutable. readContacts loads every
 * multi-value and every entry in one pass each, then walks the persons in row order. It builds
 * name, photo, organization, note, birthday and nickname entities, and addMultiValue maps phones,
 * emails, addresses and the like through the label tables. writeContacts merges them inside one
 * transaction. Progress goes from 0 to 50 while reading and from 50 to 100 while writing, and a
 * cancel or a failure at any step reports through the JobReporter and keeps nothing.
 */
#include "itunes/importcontactsfromitunesthread.h"

#include "devicelink/plistnode.h"
#include "reporting/jobreporter.h"
#include "store/localdb.h"
#include "store/sqlite3db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <exception>
#include <optional>
#include <stdexcept>

const char *const ImportContactsFromiTunesThread::kAddressBookFile =
    "31bb7ba8914766d4ba40d6dfb6113c8b614be442";
const char *const ImportContactsFromiTunesThread::kPicturesFile =
    "cd6702cea29fe89cf280a76794405adb17f9a0ee";

namespace {

// Property codes of the address book's multi-valued properties.
enum Property {
    PropertyPhone = 3,
    PropertyEmail = 4,
    PropertyAddress = 5,
    PropertyDate = 12,
    PropertyIM = 13,
    PropertyUrl = 22,
    PropertyRelated = 23
};

// Wraps a label name the way the address book stores built-in labels: "Mobile" becomes
// "_$!<Mobile>!$_".
QString labelText(const char *name)
{
    return QStringLiteral("_$!<%1>!$_").arg(QLatin1String(name));
}

// The entity kind of a property and the label codes of its address book labels.
struct PropertyKind
{
    // An entity kind from pim, stored as a plain int.
    int type = 0;
    QHash<QString, int> labels;
};

PropertyKind makeKind(int type, const QList<std::pair<const char *, int>> &labels)
{
    PropertyKind kind{type, {}};
    for (const auto &[name, code] : labels)
        kind.labels.insert(labelText(name), code);
    return kind;
}

// Values are the codes written to data2. A label missing from its property's table is written as
// code 0, and the raw label goes to data3.
const QHash<int, PropertyKind> &propertyKinds()
{
    static const QHash<int, PropertyKind> kinds{
        {PropertyPhone, makeKind(pim::ENTITY_PHONE, {{"Mobile", 2},
                                                     {"Main", 12},
                                                     {"HomeFAX", 5},
                                                     {"WorkFAX", 4},
                                                     {"Work", 3},
                                                     {"Home", 1},
                                                     {"Pager", 6},
                                                     {"OtherFAX", 13},
                                                     {"Other", 0}})},
        {PropertyEmail, makeKind(pim::ENTITY_EMAIL, {{"Home", 1}, {"Work", 2}, {"Other", 0}})},
        {PropertyAddress, makeKind(pim::ENTITY_ADDRESS, {{"Home", 1}, {"Work", 2}, {"Other", 0}})},
        {PropertyDate, makeKind(pim::ENTITY_EVENT, {{"Anniversary", 1}, {"Other", 0}})},
        {PropertyIM, makeKind(pim::ENTITY_IM, {{"Home", 1}, {"Work", 2}, {"Other", 0}})},
        {PropertyUrl,
         makeKind(pim::ENTITY_WEBSITE, {{"HomePage", 1}, {"Home", 4}, {"Work", 5}, {"Other", 0}})},
        {PropertyRelated, makeKind(pim::ENTITY_RELATION, {{"Assistant", 1},
                                                          {"Brother", 2},
                                                          {"Child", 3},
                                                          {"Father", 5},
                                                          {"Friend", 6},
                                                          {"Manager", 7},
                                                          {"Mother", 8},
                                                          {"Parent", 9},
                                                          {"Partner", 10},
                                                          {"Sister", 13},
                                                          {"Spouse", 14},
                                                          {"Other", 0}})}};
    return kinds;
}

// Codes go to data5. A service name not listed here maps to 0.
const QHash<QString, int> &imServiceCodes()
{
    static const QHash<QString, int> codes{
        {QStringLiteral("AIM"), 1},       {QStringLiteral("MSN"), 2},
        {QStringLiteral("Yahoo"), 3},     {QStringLiteral("Skype"), 4},
        {QStringLiteral("QQ"), 5},        {QStringLiteral("GoogleTalk"), 6},
        {QStringLiteral("ICQ"), 7},       {QStringLiteral("Jabber"), 8},
        {QStringLiteral("GaduGadu"), 10}, {QStringLiteral("Facebook"), 11}};
    return codes;
}

// Maps address entry keys to the entity's data columns; keys not listed are dropped.
const QHash<QString, QString> &addressColumns()
{
    static const QHash<QString, QString> columns{
        {QStringLiteral("Street"), QStringLiteral("data4")},
        {QStringLiteral("City"), QStringLiteral("data7")},
        {QStringLiteral("State"), QStringLiteral("data8")},
        {QStringLiteral("ZIP"), QStringLiteral("data9")},
        {QStringLiteral("Country"), QStringLiteral("data10")},
        {QStringLiteral("CountryCode"), QStringLiteral("data11")}};
    return columns;
}

// Opens a database of the backup so that SQLite can change nothing: read-only, and immutable,
// which also keeps it from looking for a journal or a write-ahead log to recover.
void openImmutable(Sqlite3DB &db, const QString &path)
{
    // Uses an absolute, fully encoded file URL so that spaces or '?' in the path cannot be read as
    // part of the query string.
    const QString uri =
        QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
        QStringLiteral("?mode=ro&immutable=1");
    // SQLITE_OPEN_URI is what makes SQLite read the mode and immutable parameters from the query.
    db.openThrow(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

void setIfNotEmpty(Entity &e, const char *column, const QString &value)
{
    if (!value.isEmpty())
        e.setValue(QLatin1String(column), value);
}

} // namespace

ImportContactsFromiTunesThread::ImportContactsFromiTunesThread(const QString &backupDir,
                                                               LocalDb *db, JobReporter *reporter,
                                                               QObject *parent)
    : QThread(parent), m_backupDir(backupDir), m_db(db), m_reporter(reporter)
{}

// For name "abcd" it tries "abcd", then "abcd.mddata", then "ab/abcd", and returns the first that
// is a regular file, as an absolute path.
QString ImportContactsFromiTunesThread::findBackupFile(const QString &backupDir,
                                                       const QString &name)
{
    const QDir dir(backupDir);
    for (const QString &candidate :
         {name, name + QStringLiteral(".mddata"), name.left(2) + QLatin1Char('/') + name}) {
        const QFileInfo file(dir.filePath(candidate));
        if (file.isFile())
            return file.absoluteFilePath();
    }
    return QString();
}

bool ImportContactsFromiTunesThread::isEncrypted(const QString &backupDir)
{
    QFile manifest(QDir(backupDir).filePath(QStringLiteral("Manifest.plist")));
    // A missing or unreadable manifest counts as not encrypted, and so does a manifest that does
    // not parse to a dictionary.
    if (!manifest.open(QIODevice::ReadOnly))
        return false;
    const PlistNode root = PlistNode::fromBytes(manifest.readAll());
    if (!root.isDict())
        return false;
    const PlistNode encrypted = root.value("IsEncrypted");
    // Only a real boolean true counts; a string or a number does not.
    return encrypted.isBool() && encrypted.toBool();
}

// The stored value is seconds since the address book's epoch. 86400.5 becomes 86,400,500 ms past
// the reference, one day and half a second later.
QString ImportContactsFromiTunesThread::addressBookDateText(double seconds)
{
    static const qint64 reference =
        QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    // The cast truncates toward zero, so any part below a millisecond is dropped.
    const auto ms = static_cast<qint64>(seconds * 1000);
    return storedDateText(QDateTime::fromMSecsSinceEpoch(reference + ms, Qt::UTC));
}

void ImportContactsFromiTunesThread::run()
{
    QList<Contact> contacts;
    try {
        // Checked before any database is opened, so an encrypted backup fails with its own message
        // rather than an SQLite error.
        if (isEncrypted(m_backupDir)) {
            m_reporter->fail(tr("IDS_ITUNES_BACKUP_ENCRYPTED"));
            return;
        }
        // A missing address book throws, and the catch below turns it into the job's failure
        // message.
        const QString bookPath = findBackupFile(m_backupDir, QLatin1String(kAddressBookFile));
        if (bookPath.isEmpty())
            throw std::runtime_error(
                tr("Can not find %1.").arg(QLatin1String(kAddressBookFile)).toStdString());
        Sqlite3DB book;
        openImmutable(book, bookPath);
        // The picture file is optional. Without it, pictures stays empty and contacts get no
        // photos.
        std::optional<Sqlite3DB> pictures;
        const QString picturesPath = findBackupFile(m_backupDir, QLatin1String(kPicturesFile));
        if (!picturesPath.isEmpty())
            openImmutable(pictures.emplace(), picturesPath);
        contacts = readContacts(book, pictures ? &*pictures : nullptr);
    } catch (const std::exception &e) {
        m_reporter->fail(QString::fromUtf8(e.what()));
        return;
    }
    // A cancel during reading makes readContacts return an empty list; this check keeps the writer
    // from starting at all.
    if (!m_reporter->isCancelled())
        writeContacts(contacts);
}

QList<Contact> ImportContactsFromiTunesThread::readContacts(Sqlite3DB &book, Sqlite3DB *pictures)
{
    // Both tables are loaded fully before the person loop, which then only looks them up by id.
    const MultiValues multiValues = readMultiValues(book);
    const Entries entries = readEntries(book);
    // Pictures are looked up by row id, which needs no index: the picture file may have none on
    // record_id. The first picture of a person counts.
    QHash<qint64, qint64> pictureRows;
    // pictureRows stays empty when pictures is null, so the lookup further down never reaches a
    // null pointer.
    if (pictures) {
        Sqlite3Cursor rows =
            pictures->queryThrow("select rowid, record_id from ABFullSizeImage order by rowid");
        while (rows.moveNext()) {
            const qint64 person = rows.getInt64(1);
            // Rows arrive in rowid order, so the lowest-rowid picture of a person is kept and
            // later ones are ignored.
            if (!pictureRows.contains(person))
                pictureRows.insert(person, rows.getInt64(0));
        }
    }

    Sqlite3Cursor persons = book.queryThrow(
        "select rowid, first,last,middle,prefix,suffix,organization,department,jobtitle,note,"
        "birthday,nickname from Abperson order by rowid asc");
    const int total = persons.count();
    QList<Contact> contacts;
    contacts.reserve(total);
    int done = 0;
    while (persons.moveNext()) {
        // Returns an empty list, not the contacts read so far, so a cancelled run never writes a
        // partial set.
        if (m_reporter->isCancelled())
            return {};
        ++done;
        // Reading fills 0 to 50: person 25 of 100 gives 25 / 100 × 50 = 12 after truncation. No
        // person means no step, so total is never 0 here.
        m_reporter->progress(tr("IDS_READING_CONTACTS_FROM_ITUNES"),
                             static_cast<int>(static_cast<double>(done) / total * 50),
                             tr("Contacts:%1/%2").arg(done).arg(total));
        const qint64 id = persons.getInt64(0);
        Contact contact;

        Entity name;
        // Columns 1 to 5 (first, last, middle, prefix, suffix) go to data2 to data6. The full name
        // is then composed from them and stored in data1.
        for (const auto &[index, column] :
             {std::pair{1, "data2"}, {2, "data3"}, {3, "data4"}, {4, "data5"}, {5, "data6"}})
            name.setValue(QLatin1String(column), persons.getText(index));
        contact.full_name = composeFullName(name);
        name.setValue(QStringLiteral("data1"), contact.full_name);
        contact.entities[pim::ENTITY_NAME].append(name);

        // Matches only when a picture row was recorded for this person id, which also implies
        // pictures is open.
        if (const auto picture = pictureRows.constFind(id); picture != pictureRows.cend()) {
            Sqlite3Sql sql("select data from ABFullSizeImage where rowid=?");
            Sqlite3Cursor row = pictures->queryThrow(sql.addInt64Param(*picture));
            // An empty image blob adds no photo entity.
            if (row.moveNext() && !row.getBlob(0).isEmpty()) {
                Entity photo;
                photo.setValue(QStringLiteral("data15"), row.getBlob(0));
                contact.entities[pim::ENTITY_PHOTO].append(photo);
            }
        }

        const QString company = persons.getText(6);
        const QString department = persons.getText(7);
        const QString jobTitle = persons.getText(8);
        // One organization entity holds all three fields, and it is added only when at least one
        // of them is non-empty.
        if (!company.isEmpty() || !department.isEmpty() || !jobTitle.isEmpty()) {
            Entity organization;
            organization.setValue(QStringLiteral("data1"), company);
            organization.setValue(QStringLiteral("data5"), department);
            organization.setValue(QStringLiteral("data4"), jobTitle);
            contact.entities[pim::ENTITY_ORGANIZATION].append(organization);
        }
        if (const QString note = persons.getText(9); !note.isEmpty()) {
            Entity e;
            e.setValue(QStringLiteral("data1"), note);
            contact.entities[pim::ENTITY_NOTE].append(e);
        }
        // A birthday of 0 is taken as no birthday.
        if (const qint64 birthday = persons.getInt64(10); birthday != 0) {
            Entity e;
            e.setValue(QStringLiteral("data1"), addressBookDateText(double(birthday)));
            // Event type 3 marks the birthday, apart from dated multi-values, which take their
            // type from the date labels.
            e.setValue(QStringLiteral("data2"), 3);
            contact.entities[pim::ENTITY_EVENT].append(e);
        }
        if (const QString nickname = persons.getText(11); !nickname.isEmpty()) {
            Entity e;
            e.setValue(QStringLiteral("data1"), nickname);
            contact.entities[pim::ENTITY_NICKNAME].append(e);
        }
        // Persons with no multi-values get an empty list, and nothing is added.
        for (const MultiValue &value : multiValues.value(id))
            addMultiValue(value, entries, contact);
        contacts.append(contact);
    }
    return contacts;
}

ImportContactsFromiTunesThread::MultiValues
ImportContactsFromiTunesThread::readMultiValues(Sqlite3DB &book)
{
    // One pass over all values instead of a query per person: the address book need not have an
    // index on record_id. A value without a label is kept (as "Other").
    Sqlite3Cursor rows = book.queryThrow(
        "select v.record_id, v.UID, v.property, v.value, l.value as subType"
        " from abmultivalue as v left join abmultivaluelabel as l on v.label=l.rowid"
        " order by v.record_id, v.UID");
    MultiValues values;
    while (rows.moveNext()) {
        // Brace order follows MultiValue's fields: uid, property, value, label.
        values[rows.getInt64(0)].append(
            {rows.getInt64(1), rows.getInt(2), rows.getText(3), rows.getText(4)});
    }
    return values;
}

ImportContactsFromiTunesThread::Entries ImportContactsFromiTunesThread::readEntries(Sqlite3DB &book)
{
    // The inner join drops entries whose key row is missing. Ordering by rowid keeps each value's
    // entries in stored order.
    Sqlite3Cursor rows =
        book.queryThrow("select v.parent_id, v.value, l.value as key from abmultivalueentry as v"
                        " inner join abmultivalueentrykey as l on v.key=l.rowid"
                        " order by v.parent_id, v.rowid");
    Entries entries;
    while (rows.moveNext())
        entries[rows.getInt64(0)].append({rows.getText(2), rows.getText(1)});
    return entries;
}

void ImportContactsFromiTunesThread::addMultiValue(const MultiValue &value, const Entries &entries,
                                                   Contact &contact)
{
    // Properties outside propertyKinds, such as any code not in the enum, are skipped entirely.
    const auto kind = propertyKinds().constFind(value.property);
    if (kind == propertyKinds().cend())
        return;
    Entity e;
    switch (value.property) {
    case PropertyAddress:
        // Entries are keyed by the value's UID, not the person's id, so they belong to this one
        // address.
        for (const auto &[key, text] : entries.value(value.uid)) {
            const QString column = addressColumns().value(key);
            if (!column.isEmpty())
                e.setValue(column, text);
        }
        // Formatted only after the columns above are set, because formatAddress reads them from
        // the entity.
        e.setValue(QStringLiteral("data1"), formatAddress(e));
        break;
    case PropertyIM:
        for (const auto &[key, text] : entries.value(value.uid)) {
            if (key == QLatin1String("username")) {
                e.setValue(QStringLiteral("data1"), text);
            } else if (key == QLatin1String("service")) {
                // A service without a code of its own is kept by name, as phones keep it.
                const int code = imServiceCodes().value(text, 0);
                e.setValue(QStringLiteral("data5"), code);
                if (code == 0)
                    setIfNotEmpty(e, "data6", text);
            }
        }
        break;
    case PropertyDate:
        e.setValue(QStringLiteral("data1"), addressBookDateText(value.value.toDouble()));
        break;
    default:
        e.setValue(QStringLiteral("data1"), value.value);
        break;
    }
    const auto code = kind->labels.constFind(value.label);
    if (code != kind->labels.cend()) {
        e.setValue(QStringLiteral("data2"), *code);
    } else {
        e.setValue(QStringLiteral("data2"), 0);
        setIfNotEmpty(e, "data3", value.label);
    }
    // The entity lands in the list for its property's kind, after any entities of that kind added
    // earlier, such as the birthday event.
    contact.entities[kind->type].append(e);
}

void ImportContactsFromiTunesThread::writeContacts(const QList<Contact> &contacts)
{
    const int total = static_cast<int>(contacts.size());
    int merged = 0;
    try {
        // The transaction's scope covers the whole loop. Leaving without commit, by cancel or by
        // throw, rolls back every merge made so far.
        LocalDbTransaction transaction(*m_db);
        for (int k = 1; k <= total; ++k) {
            if (m_reporter->isCancelled())
                return; // the transaction rolls back
            // Writing fills 50 to 100: contact 50 of 100 gives 50 / 100 × 50 + 50 = 75.
            m_reporter->progress(tr("IDS_WRITING_CONTACTS_FROM_ITUNES_TO_LOCALDB"),
                                 static_cast<int>(static_cast<double>(k) / total * 50 + 50),
                                 tr("Contacts:%1/%2").arg(k).arg(total));
            Contact stored;
            bool isMerged = false;
            // Merges into an existing contact when the database's combine rule finds a match;
            // isMerged counts those, and the rest are new.
            m_db->mergeContact(contacts.at(k - 1), stored, isMerged);
            if (isMerged)
                ++merged;
        }
        transaction.commit();
    } catch (const std::exception &e) {
        m_reporter->fail(QString::fromUtf8(e.what()));
        return;
    }
    // Counts come from the committed run: total − merged new contacts and merged updates. With no
    // merges the shorter message reports total.
    m_reporter->succeed(
        merged > 0
            ? tr("IDS_SUC_IMPORT_%1_CONTACTS_FROM_ITUNES_%2_MERGED").arg(total - merged).arg(merged)
            : tr("IDS_SUC_IMPORT_%1_CONTACTS_FROM_ITUNES").arg(total));
}
