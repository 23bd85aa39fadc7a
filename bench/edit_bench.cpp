// merivane-bench edit: editing the contacts of the simulated phone of 10 000 generated contacts
// (benchphone.h) as the window does it: the change is applied to the phone's cache database, then
// IOSSendChangesThread sends it to the phone. Each run starts from a copy of the cache as a
// download left it.
//
// Figures, each the fastest of kRuns runs:
//   send_edit        one phone number edited, applied and sent (connection included)
//   delete_1k_phone  1 000 contacts deleted from the cache and from the phone (upload included)
#include "benchmark.h"
#include "benchphone.h"

#include "devicelink/iossendchangesthread.h"
#include "reporting/jobreporter.h"
#include "store/contactchangeapply.h"
#include "store/contactcombinerule.h"
#include "store/localdb.h"

#include <QFile>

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

struct Figure
{
    const char *name;
    double (*measure)(EditBench &bench);
};

// Add a figure here.
const Figure kFigures[] = {
    {"send_edit", sendEdit},
    {"delete_1k_phone", deleteThousand},
};

} // namespace

void runEditBench(const QString &folder)
{
    EditBench bench(folder);
    for (const Figure &figure : kFigures)
        printFigure(figure.name, figure.measure(bench), "s");
}
