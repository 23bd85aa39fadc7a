// merivane-bench edit: editing the contacts of the simulated phone of 10 000 generated contacts
// (benchphone.h) as the window does it: the change is applied to the phone's cache database, then
// IOSSendChangesThread sends it to the phone. Each run starts from a copy of the cache as a
// download left it.
//
// Figures, each the fastest of kRuns runs:
//   send_edit        one phone number edited, applied and sent (connection included)
//   delete_1k_phone  1 000 contacts deleted from the cache and from the phone (upload included)
//   open_editor      the edit dialog built and loaded with a contact holding a photo and 30
//                    entities (target < 0.05 s)
//   change_set       the change set of that contact after 10 of its rows were edited
//                    (target < 0.005 s)
#include "benchmark.h"
#include "benchphone.h"

#include "devicelink/iossendchangesthread.h"
#include "editing/contacteditor.h"
#include "editing/editcontactform.h"
#include "editing/entitieseditors.h"
#include "reporting/jobreporter.h"
#include "store/contactchangeapply.h"
#include "store/contactcombinerule.h"
#include "store/localdb.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

namespace {

constexpr int kRuns = 3;
constexpr int kDeleted = 1000;

// What the figures of this mode share: the phone's seed, the phone's process and the cache as
// downloaded from it.
class EditBench
{
public:
    explicit EditBench(const QString &folder) : m_folder(folder)
    {
        std::printf("records: %lld\n",
                    static_cast<long long>(benchphone::writeSeed(path("bench-phone.json"))));
        restartPhone();
        LocalDb downloaded(path("downloaded.db"), std::make_shared<IOSContactCombineRule>());
        downloaded.createFromTemplate();
        benchphone::download(downloaded);
        downloaded.close();
    }

    // A phone holding the generated contacts again.
    void restartPhone()
    {
        m_phone.reset();
        m_phone = std::make_unique<benchphone::PhoneProcess>(path("usbmuxd.sock"),
                                                             path("bench-phone.json"));
    }

    // A copy of the downloaded cache, open.
    std::unique_ptr<LocalDb> freshCache() const
    {
        QFile::remove(path("cache.db"));
        if (!QFile::copy(path("downloaded.db"), path("cache.db")))
            throw benchphone::failure(QStringLiteral("cannot copy the downloaded cache"));
        auto db =
            std::make_unique<LocalDb>(path("cache.db"), std::make_shared<IOSContactCombineRule>());
        db->listGroups(); // opens the file before anything is timed
        return db;
    }

    QString path(const char *name) const { return m_folder + QLatin1Char('/') + name; }

private:
    QString m_folder;
    std::unique_ptr<benchphone::PhoneProcess> m_phone;
};

// Runs the job to its end; throws its failure.
void runJob(IOSSendChangesThread &job, JobReporter &reporter)
{
    QString error = QStringLiteral("no report");
    bool succeeded = false;
    // Reported on the job's thread; read here after the wait.
    QObject::connect(&reporter, &JobReporter::failed, [&error](const QString &m) { error = m; });
    QObject::connect(&reporter, &JobReporter::succeeded, [&succeeded] { succeeded = true; });
    job.start();
    job.wait();
    if (!succeeded)
        throw benchphone::failure(QStringLiteral("sending to the phone failed: %1").arg(error));
}

// The first contact of the cache, from the middle on, that has a phone number.
Contact contactWithNumber(LocalDb &db)
{
    for (qint64 id = benchphone::kContacts / 2; id <= benchphone::kContacts; ++id) {
        const Contact contact = db.readContact(id);
        if (!contact.entitiesOf(pim::ENTITY_PHONE).isEmpty())
            return contact;
    }
    throw benchphone::failure(QStringLiteral("no contact with a phone number"));
}

double sendEdit(EditBench &bench)
{
    double fastest = std::numeric_limits<double>::infinity();
    for (int run = 0; run < kRuns; ++run) {
        const std::unique_ptr<LocalDb> db = bench.freshCache();
        Contact contact = contactWithNumber(*db);
        Entity number = contact.entitiesOf(pim::ENTITY_PHONE).first();
        const QString edited = QStringLiteral("+1 555 01%1").arg(run, 2, 10, QLatin1Char('0'));
        number.setValue(pim::dataColumn(1), edited);

        fastest = std::min(
            fastest, timeSeconds([&] {
                ContactChanges changes{{pim::ENTITY_PHONE, ContactChange::ACTION_UPDATED, number}};
                applyContactChanges(*db, contact, changes);
                JobReporter reporter;
                IOSSendChangesThread job(benchphone::kUdid, db.get(), &contact, changes, {},
                                         &reporter);
                runJob(job, reporter);
            }));
        if (db->readContact(contact._id)
                .entitiesOf(pim::ENTITY_PHONE)
                .first()
                .text(pim::dataColumn(1)) != edited)
            throw benchphone::failure(QStringLiteral("the edit did not reach the cache"));
    }
    return fastest;
}

double deleteThousand(EditBench &bench)
{
    double fastest = std::numeric_limits<double>::infinity();
    for (int run = 0; run < kRuns; ++run) {
        if (run > 0)
            bench.restartPhone();
        const std::unique_ptr<LocalDb> db = bench.freshCache();
        // Spread over the address book, as a user's selection is.
        QList<Contact> deleted;
        const int step = benchphone::kContacts / kDeleted;
        for (int i = 0; i < kDeleted; ++i)
            deleted.append(db->readContact(qint64(i) * step + 1));

        fastest = std::min(fastest, timeSeconds([&] {
                               LocalDbTransaction transaction(*db);
                               for (const Contact &contact : std::as_const(deleted))
                                   db->deleteContact(contact._id);
                               transaction.commit();
                               JobReporter reporter;
                               IOSSendChangesThread job(benchphone::kUdid, db.get(), nullptr, {},
                                                        deleted, &reporter);
                               runJob(job, reporter);
                           }));
    }
    // The phone holds what the cache holds.
    LocalDb reloaded(bench.path("reloaded.db"), std::make_shared<IOSContactCombineRule>());
    reloaded.createFromTemplate();
    benchphone::download(reloaded);
    const qsizetype left = reloaded.listContacts(0, QString()).size();
    if (left != benchphone::kContacts - kDeleted)
        throw benchphone::failure(QStringLiteral("the phone holds %1 contacts").arg(left));
    return fastest;
}

// A contact as a full address book entry holds it: a 320 x 320 photo, the name, nickname,
// organization and note, and 26 rows over the sections, every entity stored (with an _id).
Contact editedContact()
{
    QImage picture(320, 320, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QPainter(&picture).fillRect(40, 40, 200, 120, Qt::yellow);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");

    Contact contact(1, QStringLiteral("c1"), QStringLiteral("Dr. Ann Q Lee"));
    qint64 id = 0;
    const auto add = [&](int type, const QList<std::pair<int, QVariant>> &values) {
        ++id;
        Entity e(id, QStringLiteral("e%1").arg(id));
        for (const auto &[column, value] : values)
            e.setValue(pim::dataColumn(column), value);
        contact.entities[type].append(e);
    };
    add(pim::ENTITY_NAME, {{1, "Dr. Ann Q Lee"}, {2, "Ann"}, {3, "Lee"}, {4, "Q"}, {5, "Dr."}});
    add(pim::ENTITY_PHOTO, {{15, jpeg}, {4, photoDigest(jpeg)}});
    add(pim::ENTITY_NICKNAME, {{1, "Annie"}});
    add(pim::ENTITY_ORGANIZATION, {{1, "Acme"}, {4, "Engineer"}, {5, "R&D"}});
    add(pim::ENTITY_NOTE, {{1, "Met at the conference.\nPrefers e-mail."}});
    // Label codes each table knows, so that an untouched row reads back unchanged.
    const int phoneCodes[] = {2, 1, 3, 4, 5, 6, 8, 12};
    for (int i = 0; i < 8; ++i)
        add(pim::ENTITY_PHONE,
            {{1, QStringLiteral("+1 555 01%1").arg(i)}, {2, phoneCodes[i]}, {3, ""}});
    for (int i = 0; i < 5; ++i)
        add(pim::ENTITY_EMAIL, {{1, QStringLiteral("ann%1@example.com").arg(i)}, {2, 1}, {3, ""}});
    for (int i = 0; i < 3; ++i)
        add(pim::ENTITY_EVENT, {{1, QStringLiteral("19%1-05-17T00:00:00").arg(60 + i)},
                                {2, i == 0 ? 3 : i - 1},
                                {3, ""}});
    for (int i = 0; i < 3; ++i)
        add(pim::ENTITY_IM,
            {{1, QStringLiteral("ann%1").arg(i)}, {2, 1}, {3, ""}, {5, i + 1}, {6, ""}});
    for (int i = 0; i < 2; ++i)
        add(pim::ENTITY_RELATION, {{1, QStringLiteral("Relative %1").arg(i)}, {2, 6}, {3, ""}});
    for (int i = 0; i < 3; ++i) {
        ++id;
        Entity address(id, QStringLiteral("e%1").arg(id));
        address.setValue(pim::dataColumn(2), 1);
        address.setValue(pim::dataColumn(3), QString());
        address.setValue(pim::dataColumn(4), QStringLiteral("%1 Main Street").arg(i + 1));
        address.setValue(pim::dataColumn(7), QStringLiteral("Springfield"));
        address.setValue(pim::dataColumn(8), QStringLiteral("IL"));
        address.setValue(pim::dataColumn(9), QStringLiteral("62701"));
        address.setValue(pim::dataColumn(10), QStringLiteral("USA"));
        address.setValue(pim::dataColumn(1), formatAddress(address));
        contact.entities[pim::ENTITY_ADDRESS].append(address);
    }
    for (int i = 0; i < 2; ++i)
        add(pim::ENTITY_WEBSITE, {{1, QStringLiteral("https://example.com/%1").arg(i)}, {2, 1}});
    return contact;
}

double openEditor(EditBench &)
{
    const Contact contact = editedContact();
    double fastest = std::numeric_limits<double>::infinity();
    for (int run = 0; run < kRuns * 3; ++run)
        fastest = std::min(fastest, timeSeconds([&] {
                               // Polished too: what the user waits for before the dialog shows.
                               EditContactForm form(&contact, nullptr);
                               form.ensurePolished();
                           }));
    return fastest;
}

// The change set's diagnostic lines go nowhere, as in a program started without a console.
void dropDebugLines(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

double changeSet(EditBench &)
{
    const QtMessageHandler previous = qInstallMessageHandler(dropDebugLines);
    const Contact contact = editedContact();
    const LocalDbCombineRule rule;
    double fastest = std::numeric_limits<double>::infinity();
    for (int run = 0; run < kRuns * 3; ++run) {
        EditContactForm form(&contact, nullptr);
        QList<QLineEdit *> rows;
        for (const char *section : {"wdPhone", "wdEmail"}) {
            rows += form.editor()
                        ->findChild<EntitiesEditor *>(QLatin1String(section))
                        ->findChildren<QLineEdit *>(QStringLiteral("txtValue"),
                                                    Qt::FindDirectChildrenOnly);
        }
        for (int i = 0; i < 10; ++i)
            rows.at(i)->setText(rows.at(i)->text() + QStringLiteral("9"));
        ContactChanges changes;
        fastest = std::min(fastest, timeSeconds([&] { changes = form.getChanges(rule, contact); }));
        if (changes.size() != 10)
            throw benchphone::failure(QStringLiteral("%1 changes, not 10").arg(changes.size()));
    }
    qInstallMessageHandler(previous);
    return fastest;
}

struct Figure
{
    const char *name;
    double (*measure)(EditBench &bench);
};

// Add a figure here.
const Figure kFigures[] = {
    {"send_edit", sendEdit},
    {"delete_1k_phone", deleteThousand},
    {"open_editor", openEditor},
    {"change_set", changeSet},
};

} // namespace

void runEditBench(const QString &folder)
{
    EditBench bench(folder);
    for (const Figure &figure : kFigures)
        printFigure(figure.name, figure.measure(bench), "s");
}
