// merivane-bench store: merging generated contacts into an empty local database, merging them
// again (all duplicates), listing them and searching them, at 10 000 and 40 000 contacts. Each
// figure is the fastest of five runs, the two sizes taking turns. Then merge_wide_contact:
// merging one contact of 10 000 phone numbers into a database that holds it already.
#include "benchmark.h"
#include "contactgenerator.h"

#include "store/localdb.h"

#include <QDir>

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>

namespace {

constexpr quint64 kSeed = 20240611;
// Each figure is the fastest of this many runs (each merge into a fresh database), which filters
// out what other programs on a shared machine take from it.
constexpr int kRuns = 5;
constexpr double kNever = std::numeric_limits<double>::infinity();
// The numbers of the wide contact, as a corrupt or hostile phone may hold.
constexpr int kWidePhones = 10000;
// A fragment of a surname, as typed into the search box ("Martin", "Martínez", "Martinson" …).
const QString kKeyword = QStringLiteral("mart");

// Merges every contact inside one transaction, as a backup job does; returns the seconds taken.
double mergeAll(LocalDb &db, const QList<Contact> &contacts, bool expectMerged)
{
    int mismatched = 0;
    qsizetype rewritten = 0;
    const double seconds = timeSeconds([&] {
        db.beginTransaction();
        for (const Contact &contact : contacts) {
            Contact target;
            bool merged = false;
            const EntityMap written = db.mergeContact(contact, target, merged);
            if (merged != expectMerged)
                ++mismatched;
            if (merged)
                for (const QList<Entity> &entities : written)
                    rewritten += entities.size();
        }
        db.endTransaction(true);
    });
    if (mismatched != 0)
        throw std::runtime_error(QStringLiteral("%1 contacts were %2 merged")
                                     .arg(mismatched)
                                     .arg(expectMerged ? "not" : "unexpectedly")
                                     .toStdString());
    // Duplicates that equal what is stored write nothing.
    if (rewritten != 0)
        throw std::runtime_error(
            QStringLiteral("merging duplicates wrote %1 entities").arg(rewritten).toStdString());
    return seconds;
}

struct SizeFigures
{
    double mergeNew = kNever;
    double mergeAgain = kNever;
    double list = kNever;
    double search = kNever;

    void keepFastest(const SizeFigures &run)
    {
        mergeNew = std::min(mergeNew, run.mergeNew);
        mergeAgain = std::min(mergeAgain, run.mergeAgain);
        list = std::min(list, run.list);
        search = std::min(search, run.search);
    }
};

// One run at one size: merges into a fresh database, merges again, and (when asked) lists and
// searches the database as the window does when it opens one.
SizeFigures measureOnce(const QString &path, const QList<Contact> &contacts, bool withQueries)
{
    const int count = int(contacts.size());
    LocalDb db(path, std::make_shared<LocalDbCombineRule>());
    db.createFromTemplate();
    SizeFigures figures;
    figures.mergeNew = mergeAll(db, contacts, false);
    figures.mergeAgain = mergeAll(db, contacts, true);
    if (!withQueries)
        return figures;

    db.close();
    QList<Contact> listed;
    figures.list = timeSeconds([&] { listed = db.listContacts(0, {}); });
    if (listed.size() != count)
        throw std::runtime_error("listing returned " + std::to_string(listed.size()) +
                                 " contacts");
    QList<Contact> found;
    figures.search = timeSeconds([&] { found = db.listContacts(0, kKeyword); });
    if (found.isEmpty() || found.size() == count)
        throw std::runtime_error("the search found " + std::to_string(found.size()) +
                                 " contacts");
    return figures;
}

// A worker measuring one size; it copies its contacts on its first run, before timing anything,
// so that no timed run pays for the copy-on-write faults of memory shared with the parent.
ChildWorker<SizeFigures> sizeWorker(const QString &folder, const QList<Contact> &all, int count,
                                    bool withQueries)
{
    const QString path = QDir(folder).filePath(QStringLiteral("bench-%1.db").arg(count));
    return ChildWorker<SizeFigures>(
        [&all, count, withQueries, path, contacts = QList<Contact>()]() mutable {
            if (contacts.isEmpty())
                contacts = all.mid(0, count);
            return measureOnce(path, contacts, withQueries);
        },
        ChildMemory::Counted);
}

// Seconds to merge a contact of kWidePhones numbers into a database that holds it already, the
// fastest of kRuns.
double measureWideContact(const QString &folder)
{
    const Contact wide = ContactGenerator(kSeed).wide(kWidePhones);
    LocalDb db(QDir(folder).filePath(QStringLiteral("bench-wide.db")),
               std::make_shared<LocalDbCombineRule>());
    db.createFromTemplate();
    mergeAll(db, {wide}, false);
    double fastest = kNever;
    for (int run = 0; run < kRuns; ++run)
        fastest = std::min(fastest, mergeAll(db, {wide}, true));
    if (db.readContact(1).entitiesOf(pim::ENTITY_PHONE).size() != kWidePhones)
        throw std::runtime_error("the wide contact was not stored whole");
    return fastest;
}

} // namespace

void runStoreBench(const QString &folder)
{
    // Both sizes work on the same contacts (the first 10 000 are the smaller set), each in a
    // worker process of its own, so that the figures differ by the store's work alone and not by
    // the heap the other size left behind. The workers take turns, run after run.
    // The wide contact's worker starts before the 40 000 contacts exist, so that their heap does
    // not weigh on its figure either.
    ChildWorker<double> wideWorker([folder] { return measureWideContact(folder); },
                                   ChildMemory::Counted);
    const QList<Contact> contacts = ContactGenerator(kSeed).generate(40000);
    SizeFigures small;
    SizeFigures large;
    {
        ChildWorker<SizeFigures> smallWorker = sizeWorker(folder, contacts, 10000, true);
        ChildWorker<SizeFigures> largeWorker = sizeWorker(folder, contacts, 40000, false);
        for (int run = 0; run < kRuns; ++run) {
            small.keepFastest(smallWorker.run());
            large.keepFastest(largeWorker.run());
        }
    }
    printFigure("merge_new_10k", small.mergeNew, "s");
    printFigure("merge_again_10k", small.mergeAgain, "s");
    printFigure("list_10k", small.list, "s");
    printFigure("search_10k", small.search, "s");
    printFigure("merge_new_40k", large.mergeNew, "s");
    printFigure("merge_again_40k", large.mergeAgain, "s");
    printFigure("merge_wide_contact", wideWorker.run(), "s");
}
