/*
 * Builds a sample backup folder on disk: two property lists, an SQLite address book and,
 * optionally, an SQLite picture database, with each data file placed by filePath according to the
 * chosen layout. writeITunesBackup writes the plists first. writeAddressBook then creates a fresh
 * database, applies the schema and inserts every person in one transaction through insertPerson,
 * which shares two TextTable caches so that each label text and each entry key gets exactly one
 * row. writePictures keys each picture by the person's list index plus one, which matches the
 * ABPerson row ids because both databases start empty and persons are inserted in list order.
 * generatedPersons makes repeatable test data for these writers.
 */
#include "tools/itunesbackup/itunesbackupwriter.h"

#include "devicelink/plistnode.h"
#include "store/sqlite3db.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <stdexcept>

namespace {

// File names of the two databases inside the backup; filePath turns them into paths for the chosen
// layout.
const QString kAddressBook = QStringLiteral("31bb7ba8914766d4ba40d6dfb6113c8b614be442");
const QString kPictures = QStringLiteral("cd6702cea29fe89cf280a76794405adb17f9a0ee");

// The tables an iPhone's address book has, with the columns the import reads and a few it does
// not.
const char *const kAddressBookSchema[] = {
    "CREATE TABLE ABPerson (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, First TEXT, Last TEXT,"
    " Middle TEXT, FirstPhonetic TEXT, MiddlePhonetic TEXT, LastPhonetic TEXT,"
    " Organization TEXT, Department TEXT, Note TEXT, Kind INTEGER, Birthday TEXT,"
    " JobTitle TEXT, Nickname TEXT, Prefix TEXT, Suffix TEXT, CreationDate INTEGER,"
    " ModificationDate INTEGER)",
    "CREATE TABLE ABMultiValue (UID INTEGER PRIMARY KEY, record_id INTEGER, property INTEGER,"
    " identifier INTEGER, label INTEGER, value TEXT)",
    "CREATE INDEX ABMultiValueRecordIDIndex ON ABMultiValue(record_id)",
    "CREATE TABLE ABMultiValueLabel (value TEXT, UNIQUE(value))",
    "CREATE TABLE ABMultiValueEntry (parent_id INTEGER, key INTEGER, value TEXT,"
    " UNIQUE(parent_id, key))",
    "CREATE TABLE ABMultiValueEntryKey (value TEXT, UNIQUE(value))",
};

// Flat and MdData return a path directly in the folder, MdData adding the ".mddata" suffix;
// SubFolders falls through the switch to the code below.
QString filePath(const QString &folder, const QString &name, BackupOptions::Layout layout)
{
    switch (layout) {
    case BackupOptions::Layout::Flat:
        return QDir(folder).filePath(name);
    case BackupOptions::Layout::MdData:
        return QDir(folder).filePath(name + QStringLiteral(".mddata"));
    case BackupOptions::Layout::SubFolders:
        break;
    }
    // Reached only for SubFolders: the folder named by the first two characters is created here so
    // that callers can open the returned path directly, e.g. name "abcdef" in folder F gives
    // F/ab/abcdef.
    QDir(folder).mkpath(name.left(2));
    return QDir(folder).filePath(name.left(2) + QLatin1Char('/') + name);
}

// Serialises the tree to XML in UTF-8 and truncates any existing file; it throws with the file's
// error text when the open fails or when fewer bytes than the whole document were written.
void writePlist(const QString &path, const PlistNode &root)
{
    QFile file(path);
    const QByteArray xml = root.toXml().toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(xml) != xml.size())
        throw std::runtime_error(file.errorString().toStdString());
}

// Deletes any earlier file at the path first, so the CREATE TABLE statements that follow do not
// fail on tables left from a previous run, and AUTOINCREMENT row ids start again at 1.
void createDatabase(Sqlite3DB &db, const QString &path)
{
    QFile::remove(path);
    db.openThrow(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

// Row ids of the texts of a label or key table, added on first use.
class TextTable
{
public:
    TextTable(Sqlite3DB &db, const char *table) : m_db(db), m_table(QLatin1String(table)) {}
    // Returns the cached row id of the text, or inserts a row on first use and caches
    // lastInsertId, so each distinct text becomes one row for the life of this object. The cache
    // starts empty, so the table must be empty too; a text already stored would hit the table's
    // UNIQUE constraint.
    qint64 id(const QString &text)
    {
        if (const auto it = m_ids.constFind(text); it != m_ids.cend())
            return *it;
        Sqlite3Sql sql(QStringLiteral("INSERT INTO %1 (value) VALUES (?)").arg(m_table));
        m_db.executeThrow(sql.addTextParam(text));
        return m_ids[text] = m_db.lastInsertId();
    }

private:
    Sqlite3DB &m_db;
    QString m_table;
    QHash<QString, qint64> m_ids;
};

// Inserts one ABPerson row, then under its row id one ABMultiValue row per value and one
// ABMultiValueEntry row per entry. Each parent id comes from lastInsertId right after the parent's
// insert, and all of this runs within whatever transaction the caller has open.
void insertPerson(Sqlite3DB &db, const BackupPerson &p, TextTable &labels, TextTable &keys)
{
    Sqlite3Sql person("INSERT INTO ABPerson (First, Last, Middle, Prefix, Suffix, Organization,"
                      " Department, JobTitle, Note, Nickname, Birthday, Kind)"
                      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)");
    // Binds the ten text fields in the same order as the column list above; reordering either one
    // shifts values into the wrong columns. A birthday of -600000000.0 is bound as
    // "-600000000.000000" and a missing one as an empty string.
    for (const QString *text : {&p.first, &p.last, &p.middle, &p.prefix, &p.suffix, &p.organization,
                                &p.department, &p.jobTitle, &p.note, &p.nickname})
        person.addTextParam(*text);
    // The phone writes the seconds as text of a real number.
    person.addTextParam(p.birthday ? QString::number(*p.birthday, 'f', 6) : QString());
    db.executeThrow(person);
    // Row id of the new person, used as record_id of every value row below.
    const qint64 id = db.lastInsertId();
    for (const BackupPerson::Value &v : p.values) {
        Sqlite3Sql value("INSERT INTO ABMultiValue (record_id, property, identifier, label, value)"
                         " VALUES (?, ?, 0, ?, ?)");
        value.addInt64Param(id).addIntParam(v.property);
        // A value without a label refers to no label row.
        value.addInt64Param(v.label ? labels.id(*v.label) : 0).addTextParam(v.value);
        db.executeThrow(value);
        // labels.id may insert a label row while the parameters are bound, but that happens before
        // executeThrow(value), so lastInsertId here is the value row's id; it is saved because
        // keys.id below can insert key rows.
        const qint64 uid = db.lastInsertId();
        for (const auto &[key, text] : v.entries) {
            Sqlite3Sql entry(
                "INSERT INTO ABMultiValueEntry (parent_id, key, value) VALUES (?, ?, ?)");
            db.executeThrow(
                entry.addInt64Param(uid).addInt64Param(keys.id(key)).addTextParam(text));
        }
    }
}

void writeAddressBook(const QString &path, const QList<BackupPerson> &persons, bool pendingLog,
                      const QString &folder)
{
    // A log beside the file is only left while a connection is open: the book is built in a
    // scratch folder and copied with its log from there.
    const QString buildPath =
        pendingLog ? QDir(folder).filePath(QStringLiteral(".book-in-progress")) : path;
    Sqlite3DB db;
    createDatabase(db, buildPath);
    // Only the pending-log variant uses write-ahead logging; in the default rollback-journal mode
    // no log file is left beside the database after a commit.
    if (pendingLog)
        db.executeThrow("PRAGMA journal_mode=WAL");
    for (const char *statement : kAddressBookSchema)
        db.executeThrow(statement);
    TextTable labels(db, "ABMultiValueLabel");
    TextTable keys(db, "ABMultiValueEntryKey");
    // All persons go in within one transaction; failing to begin or commit throws with the
    // database's error text.
    if (!db.beginTran())
        throw std::runtime_error(db.lastError().toStdString());
    for (const BackupPerson &p : persons)
        insertPerson(db, p, labels, keys);
    if (!db.commitTran())
        throw std::runtime_error(db.lastError().toStdString());
    // Without pendingLog the book is complete at the final path once this commit is done.
    if (!pendingLog)
        return;

    // Copies every committed page into the main file and empties the log, so the copied main file
    // holds all the given persons by itself.
    db.executeThrow("PRAGMA wal_checkpoint(TRUNCATE)");
    // Turns off automatic checkpoints so that the insert below stays only in the log.
    db.executeThrow("PRAGMA wal_autocheckpoint=0");
    // Inserted outside a transaction, this person lives only in the -wal file; it has no values
    // and, because it is not in persons, no picture.
    BackupPerson late;
    late.first = QStringLiteral("Only In");
    late.last = QStringLiteral("Log");
    insertPerson(db, late, labels, keys);
    // Copies the main file and its log while the connection is still open, because closing the
    // last connection normally checkpoints the log into the file and removes it. The -shm index is
    // not copied.
    for (const char *suffix : {"", "-wal"}) {
        const QString target = path + QLatin1String(suffix);
        // QFile::copy does not overwrite an existing file, so any earlier target is removed first.
        QFile::remove(target);
        if (!QFile::copy(buildPath + QLatin1String(suffix), target))
            throw std::runtime_error("cannot copy the address book with its log");
    }
    db.close();
    // Removes the scratch file and every log file beside it once the connection is closed.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(buildPath + QLatin1String(suffix));
}

// Stores each non-empty picture under record_id equal to its index plus one, the ABPerson row id
// the same person got in writeAddressBook; e.g. the person at index 10 gets record_id 11. The crop
// columns stay NULL, and persons without a picture get no row.
void writePictures(const QString &path, const QList<BackupPerson> &persons)
{
    Sqlite3DB db;
    createDatabase(db, path);
    db.executeThrow("CREATE TABLE ABFullSizeImage (ROWID INTEGER PRIMARY KEY AUTOINCREMENT,"
                    " record_id INTEGER, crop_x INTEGER, crop_y INTEGER, crop_width INTEGER,"
                    " data BLOB, UNIQUE(record_id))");
    if (!db.beginTran())
        throw std::runtime_error(db.lastError().toStdString());
    for (int i = 0; i < persons.size(); ++i) {
        if (persons.at(i).picture.isEmpty())
            continue;
        Sqlite3Sql sql("INSERT INTO ABFullSizeImage (record_id, data) VALUES (?, ?)");
        db.executeThrow(sql.addInt64Param(i + 1).addBlobParam(persons.at(i).picture));
    }
    if (!db.commitTran())
        throw std::runtime_error(db.lastError().toStdString());
}

} // namespace

// The folder must exist before the plists are written; any step that fails throws and leaves the
// files already written in place.
void writeITunesBackup(const QString &folder, const QList<BackupPerson> &persons,
                       const BackupOptions &options)
{
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the backup folder");
    PlistNode info = PlistNode::newDict();
    info.insert(QStringLiteral("Device Name"), PlistNode::fromString(options.deviceName));
    info.insert(QStringLiteral("Product Type"),
                PlistNode::fromString(QStringLiteral("iPhone14,2")));
    writePlist(QDir(folder).filePath(QStringLiteral("Info.plist")), info);
    PlistNode manifest = PlistNode::newDict();
    manifest.insert(QStringLiteral("IsEncrypted"), PlistNode::fromBool(options.encrypted));
    manifest.insert(QStringLiteral("Version"), PlistNode::fromString(QStringLiteral("10.0")));
    writePlist(QDir(folder).filePath(QStringLiteral("Manifest.plist")), manifest);

    writeAddressBook(filePath(folder, kAddressBook, options.layout), persons, options.pendingLog,
                     folder);
    // When pictureFile is false, no picture database is written, even if persons have pictures.
    if (options.pictureFile)
        writePictures(filePath(folder, kPictures, options.layout), persons);
}

// Derives every field from the index i, so equal arguments give equal lists. For i = 12:
// organization "Company 12" (every third index; i % 97 makes names repeat from i = 97), birthday
// -600000000 + 12 × 86400 = -598963200 (every fourth index), phones "+1 555 1000012" and "+1 555
// 2000012", and ZIP "10012".
QList<BackupPerson> generatedPersons(int count, int pictureBytes)
{
    // Wraps a name in the label markers, e.g. "Mobile" becomes "_$!<Mobile>!$_".
    const auto label = [](const char *name) {
        return QStringLiteral("_$!<%1>!$_").arg(QLatin1String(name));
    };
    QList<BackupPerson> persons;
    persons.reserve(count);
    for (int i = 0; i < count; ++i) {
        BackupPerson p;
        p.first = QStringLiteral("Given%1").arg(i);
        p.last = QStringLiteral("Family%1").arg(i);
        if (i % 3 == 0)
            p.organization = QStringLiteral("Company %1").arg(i % 97);
        if (i % 4 == 0)
            p.birthday = -600000000.0 + i * 86400.0;
        const QString number = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
        // Uses property numbers 3, 4 and 5. The address value text is empty and its parts go in
        // the entries. Because "Home" is shared, the label table ends with three rows (Mobile,
        // Home, Work) and the key table with four rows.
        p.values = {{3, QStringLiteral("+1 555 1") + number, label("Mobile"), {}},
                    {3, QStringLiteral("+1 555 2") + number, label("Home"), {}},
                    {4, QStringLiteral("given%1@example.org").arg(i), label("Work"), {}},
                    {5,
                     QString(),
                     label("Home"),
                     {{QStringLiteral("Street"), QStringLiteral("%1 Main Street").arg(i)},
                      {QStringLiteral("City"), QStringLiteral("Springfield")},
                      {QStringLiteral("ZIP"), QStringLiteral("%1").arg(10000 + i % 90000)},
                      {QStringLiteral("Country"), QStringLiteral("USA")}}}};
        // Every tenth index gets pictureBytes filler bytes of value i % 251 plus three fixed
        // leading bytes, so each picture is pictureBytes + 3 bytes long; pictureBytes of 0 or less
        // gives no pictures.
        if (pictureBytes > 0 && i % 10 == 0) {
            p.picture = QByteArray(pictureBytes, char(i % 251));
            p.picture.prepend("\xFF\xD8\xFF");
        }
        persons.append(p);
    }
    return persons;
}
