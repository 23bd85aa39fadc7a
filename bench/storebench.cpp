// merivane-bench store: merging generated contacts into an empty local database, merging them
// again (all duplicates), listing them and searching them, at 10 000 and 40 000 contacts. Each
// figure is the best of three runs; each size is measured in its own child process.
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
constexpr int kRuns = 3;
constexpr double kNever = std::numeric_limits<double>::infinity();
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

void runSize(const QString &folder, const QList<Contact> &contacts, bool withQueries)
{
    const int count = int(contacts.size());
    const QString tag = QStringLiteral("%1k").arg(count / 1000);
    const QString path = QDir(folder).filePath(QStringLiteral("bench-%1.db").arg(tag));
    LocalDb db(path, std::make_shared<LocalDbCombineRule>());

    double mergeNew = kNever;
    double mergeAgain = kNever;
    for (int run = 0; run < kRuns; ++run) {
        db.createFromTemplate();
        mergeNew = std::min(mergeNew, mergeAll(db, contacts, false));
        mergeAgain = std::min(mergeAgain, mergeAll(db, contacts, true));
    }
    printFigure(qPrintable("merge_new_" + tag), mergeNew, "s");
    printFigure(qPrintable("merge_again_" + tag), mergeAgain, "s");
    if (!withQueries)
        return;

    double list = kNever;
    double search = kNever;
    for (int run = 0; run < kRuns; ++run) {
        db.close(); // listed as the window lists a database it opens
        QList<Contact> listed;
        list = std::min(list, timeSeconds([&] { listed = db.listContacts(0, {}); }));
        if (listed.size() != count)
            throw std::runtime_error("listing returned " + std::to_string(listed.size()) +
                                     " contacts");
        QList<Contact> found;
        search = std::min(search, timeSeconds([&] { found = db.listContacts(0, kKeyword); }));
        if (found.isEmpty() || found.size() == count)
            throw std::runtime_error("the search found " + std::to_string(found.size()) +
                                     " contacts");
    }
    printFigure(qPrintable("list_" + tag), list, "s");
    printFigure(qPrintable("search_" + tag), search, "s");
}

} // namespace

void runStoreBench(const QString &folder)
{
    // Both sizes run with the same contacts in memory (the first 10 000 are the smaller set),
    // each in a fresh copy of this process, so that their figures differ by the store's work
    // alone, not by the state of the heap the other size left behind.
    const QList<Contact> contacts = ContactGenerator(kSeed).generate(40000);
    // Each child copies its contacts before timing anything, so that neither size pays, while
    // timed, for the copy-on-write faults of the memory it shares with this process.
    runInChild([&] { runSize(folder, contacts.mid(0, 10000), true); }, ChildMemory::Counted);
    runInChild([&] { runSize(folder, contacts.mid(0, 40000), false); }, ChildMemory::Counted);
}
