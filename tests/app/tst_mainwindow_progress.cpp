// The progress dialog in the main window: what it shows while a job runs, and what pressing its
// Cancel button does to loading a phone, backing a phone up and transferring to a phone. The
// simulated phone is held at a known point of its conversation, so that the dialog is looked at
// and cancelled while the job is certainly in the middle of its work.

#include "devicelink/iossynctodevicethread.h"
#include "tests/support/builders.h"
#include "tests/support/english.h"
#include "tests/support/phonefixture.h"
#include "tests/support/windowfixture.h"
#include "tools/phonesim/addressbook.h"

#include <QEventLoop>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

#include <condition_variable>
#include <mutex>

using namespace windowfixture;
using phonefixture::contactNamesOn;
using phonefixture::contactRecord;
using phonefixture::udid;
using phonefixture::uploadedBatchSizes;
using phonesim::RecordMap;
using phonesim::SyncBehaviour;
using phonesim::SyncStep;

namespace {

constexpr int kBigBook = 3000;
const QString kTips = QStringLiteral("ConnectionTips");
const QString kProgress = QStringLiteral("ProgressForm");

// Several thousand contacts, named "Person 0001 Big" and so on.
RecordMap bigBook()
{
    RecordMap book;
    for (int i = 1; i <= kBigBook; ++i) {
        book.insert(
            QString::number(i),
            contactRecord({{"first name", QStringLiteral("Person %1").arg(i, 4, 10, QChar('0'))},
                           {"last name", "Big"}}));
    }
    return book;
}

RecordMap annAndBob()
{
    return {
        {"1", contactRecord({{"first name", "Ann"}, {"last name", "Lee"}})},
        {"2", contactRecord({{"first name", "Bob"}, {"last name", "Stone"}})},
    };
}

// A phone that sends its address book in download batches of 500 records.
SyncBehaviour inBatches()
{
    SyncBehaviour behaviour;
    behaviour.batchSize = 500;
    return behaviour;
}

// Holds a simulated phone just before it answers at one point of its sync conversation, until
// the test lets it go. Letting go on destruction means a failing test never leaves the phone's
// thread (and the job waiting on it) blocked.
class PhoneGate
{
public:
    PhoneGate(phonesim::PhoneSimulator &sim, const QString &phone, SyncStep step, int batch,
              SyncBehaviour behaviour = SyncBehaviour())
        : state_(std::make_shared<State>())
    {
        behaviour.beforeAnswer = [state = state_, step, batch](SyncStep at, int number) {
            if (at == step && number == batch)
                state->hold();
        };
        sim.setSyncBehaviour(phone, behaviour);
    }
    ~PhoneGate() { release(); }
    PhoneGate(const PhoneGate &) = delete;
    PhoneGate &operator=(const PhoneGate &) = delete;

    // The phone has reached the point and is waiting there.
    bool isHolding() const
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->reached && !state_->open;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->open = true;
        state_->changed.notify_all();
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool reached = false;
        bool open = false;

        void hold()
        {
            std::unique_lock<std::mutex> lock(mutex);
            reached = true;
            changed.wait(lock, [this] { return open; });
        }
    };
    std::shared_ptr<State> state_;
};

QProgressBar *bar(ProgressForm &form)
{
    return form.findChild<QProgressBar *>(QStringLiteral("progressBar"));
}

// What the form shows: its status line, its bar's value and its progress line.
QStringList shows(ProgressForm &form)
{
    return {form.findChild<QLabel *>(QStringLiteral("lbStatus"))->text(),
            QString::number(bar(form)->value()),
            form.findChild<QLabel *>(QStringLiteral("lbProgress"))->text()};
}

// Collects every value the form's bar takes from now on.
void recordBar(ProgressForm &form, QList<int> &values)
{
    QObject::connect(bar(form), &QProgressBar::valueChanged, &form,
                     [&values](int value) { values << value; });
}

// Presses Cancel as a user does. True when the dialog closed at once, cancelled.
bool pressCancel(ProgressForm &form)
{
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
    return !form.isVisible() && form.result() == QDialog::Rejected && form.isRejected();
}

QStringList storedNames(const QString &path, const std::shared_ptr<AbsContactCombineRule> &rule)
{
    LocalDb db(path, rule);
    QStringList names;
    for (const Contact &contact : db.listContacts(0, QString()))
        names << contact.full_name;
    return names;
}

QStringList cacheNames(const QString &phone)
{
    return storedNames(cacheFile(phone), std::make_shared<IOSContactCombineRule>());
}

} // namespace

class TestMainWindowProgress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installEnglish(); }
    void init()
    {
        clearApplicationData();
        m_phones = std::make_unique<phonefixture::SimulatedPhones>();
    }
    void cleanup() { m_phones.reset(); }

    void loadShowsItsProgress();
    void cancelledLoadGivesNoNode();
    void cancelledBackupKeepsWhatItMerged();
    void cancelledTransferReloadsThePhone();

private:
    std::unique_ptr<phonefixture::SimulatedPhones> m_phones;
};

void TestMainWindowProgress::loadShowsItsProgress()
{
    m_phones->addPhone(udid(1), QStringLiteral("Big iPhone"), bigBook());
    // The phone stops before its third batch: 1000 contacts are loaded, 2000 still to come.
    PhoneGate gate(m_phones->sim, udid(1), SyncStep::Download, 2, inBatches());
    User user;
    QStringList atStart;
    QStringList midway;
    bool openMidway = false;
    QList<int> values;
    user.handleNextProgress = [&](ProgressForm &form) {
        const auto letGo = qScopeGuard([&] { gate.release(); });
        atStart = shows(form);
        recordBar(form, values);
        QTRY_VERIFY_WITH_TIMEOUT(gate.isHolding(), 20000);
        QTRY_COMPARE(bar(form)->value(), 99);
        midway = shows(form);
        openMidway = form.isVisible() && form.result() == 0 && !form.isRejected();
        gate.release();
        form.exec();
    };
    Window w;
    QTRY_COMPARE_WITH_TIMEOUT(w.devices()->childCount(), 1, 60000);

    QCOMPARE(atStart, (QStringList{"", "0", ""}));
    QCOMPARE(midway, (QStringList{"Loading contacts from device...", "99", "Progress:99%"}));
    QVERIFY(openMidway);
    // The load reports once; the dialog then stays until the job reports success.
    QCOMPARE(values, QList<int>{99});
    QCOMPARE(user.names(), (QStringList{kTips, kProgress}));
    QCOMPARE(user.seam.shown().last().result, int(QDialog::Accepted));
    QCOMPARE(w.captions(w.devices()), QStringList{"Big iPhone"});
    QCOMPARE(w.total(), QStringLiteral("Total:%1").arg(kBigBook));
}

void TestMainWindowProgress::cancelledLoadGivesNoNode()
{
    m_phones->addPhone(udid(1), QStringLiteral("Big iPhone"), bigBook());
    PhoneGate gate(m_phones->sim, udid(1), SyncStep::Download, 2, inBatches());
    User user;
    bool closedAtOnce = false;
    bool jobStillRunning = false;
    user.handleNextProgress = [&](ProgressForm &form) {
        const auto letGo = qScopeGuard([&] { gate.release(); });
        QTRY_VERIFY_WITH_TIMEOUT(gate.isHolding(), 20000);
        QTRY_COMPARE(bar(form)->value(), 99);
        closedAtOnce = pressCancel(form);
        // The dialog is gone while the job is still in the middle of the download.
        jobStillRunning = gate.isHolding();
    };
    Window w;
    QTRY_VERIFY_WITH_TIMEOUT(user.names().contains(kProgress), 60000);

    QVERIFY(closedAtOnce);
    QVERIFY(jobStillRunning);
    QCOMPARE(user.seam.shown().last().result, int(QDialog::Rejected));
    QCOMPARE(w.devices()->childCount(), 0);
    QCOMPARE(user.errors(), QStringList());
    QCOMPARE(w.total(), QStringLiteral("Total:0"));
    // Loading does not look at Cancel: the window waited until the job had stored the whole
    // address book, and only then went on without a node.
    QCOMPARE(cacheNames(udid(1)).size(), kBigBook);

    // The window is free again: the phone's next arrival loads and shows it.
    m_phones->sim.setRecords(udid(1), annAndBob());
    w.window->iosDeviceConnected(udid(1));
    QCOMPARE(w.captions(w.devices()), QStringList{"Big iPhone"});
    QCOMPARE(w.listedNames(), (QStringList{"Ann Lee", "Bob Stone"}));
}

void TestMainWindowProgress::cancelledBackupKeepsWhatItMerged()
{
    m_phones->addPhone(udid(1), QStringLiteral("Big iPhone"), bigBook(), inBatches());
    User user;
    Window w;
    QTRY_COMPARE_WITH_TIMEOUT(w.devices()->childCount(), 1, 60000);
    const QStringList phoneNames = w.listedNames();
    QCOMPARE(phoneNames.size(), kBigBook);
    user.databaseName = QStringLiteral("Big copy");

    QStringList atCancel;
    bool closedAtOnce = false;
    QList<int> values;
    user.handleNextProgress = [&](ProgressForm &form) {
        recordBar(form, values);
        // A backup talks to no phone that could be held. Cancel when the bar first moves, after
        // 30 contacts: nearly all of the 3000 are still to come when the job looks again.
        QEventLoop untilMoved;
        QObject::connect(bar(form), &QProgressBar::valueChanged, &untilMoved, &QEventLoop::quit);
        QTimer::singleShot(20000, &untilMoved, &QEventLoop::quit);
        untilMoved.exec();
        atCancel = shows(form);
        closedAtOnce = pressCancel(form);
    };

    w.window->miTreeBackup();

    QVERIFY(closedAtOnce);
    QCOMPARE(atCancel.value(0), QStringLiteral("Backing up contacts to Local Database"));
    const QRegularExpression countText(QStringLiteral("^Contacts:(\\d+)/%1$").arg(kBigBook));
    const QRegularExpressionMatch count = countText.match(atCancel.value(2));
    QVERIFY2(count.hasMatch(), qPrintable(atCancel.value(2)));
    const int shownDone = count.captured(1).toInt();
    QCOMPARE(atCancel.value(1).toInt(), shownDone * 100 / kBigBook);
    QVERIFY(!values.isEmpty());
    QCOMPARE(values.first(), 1);

    // The job stopped at its next look at Cancel and kept what it had merged: the first
    // contacts of the phone, fewer than the phone holds.
    const QString path = QDir(LocalDb::dataFolder()).filePath(QStringLiteral("Big copy.db"));
    const QStringList backedUp = storedNames(path, std::make_shared<LocalDbCombineRule>());
    QVERIFY2(backedUp.size() >= shownDone && backedUp.size() < kBigBook,
             qPrintable(QString::number(backedUp.size())));
    QCOMPARE(backedUp, phoneNames.mid(0, backedUp.size()));
    // The success report went to a closed dialog, and the window took its failure path: the
    // phone stays current.
    QCOMPARE(user.boxTexts().filter(QStringLiteral("Successfully")), QStringList());
    QCOMPARE(user.seam.shown().last().name, kProgress);
    QCOMPARE(user.seam.shown().last().result, int(QDialog::Rejected));
    QCOMPARE(w.captions(w.databases()), QStringList{"Big copy.db"});
    QCOMPARE(ItemModelMainTree::nodeOf(w.tree()->currentIndex()), w.devices()->child(0));
    QCOMPARE(w.listedNames().size(), kBigBook);
}

void TestMainWindowProgress::cancelledTransferReloadsThePhone()
{
    constexpr int kGuests = 60;
    QList<Contact> guests;
    for (int i = 1; i <= kGuests; ++i)
        guests << localPerson(QStringLiteral("Guest %1").arg(i, 2, 10, QChar('0')),
                              QStringLiteral("New"));
    makeDatabase(QDir(LocalDb::dataFolder()).filePath(QStringLiteral("book.db")), guests);
    m_phones->addPhone(udid(1), QStringLiteral("Ann's iPhone"), annAndBob());
    User user;
    Window w;
    QTRY_COMPARE_WITH_TIMEOUT(w.devices()->childCount(), 1, 20000);
    w.select(w.databases()->child(0));
    // The phone holds its answer to the first batch of 20 contact records; the merge of all 60
    // contacts into its cache is done by then.
    PhoneGate gate(m_phones->sim, udid(1), SyncStep::Upload, 0);
    m_phones->sim.clearLog(udid(1));

    QStringList atCancel;
    bool closedAtOnce = false;
    QList<int> values;
    user.handleNextProgress = [&](ProgressForm &form) {
        const auto letGo = qScopeGuard([&] { gate.release(); });
        recordBar(form, values);
        QTRY_VERIFY_WITH_TIMEOUT(gate.isHolding(), 20000);
        QTRY_COMPARE(shows(form).value(2), QStringLiteral("Contacts:%1/%1").arg(kGuests));
        atCancel = shows(form);
        closedAtOnce = pressCancel(form);
    };

    w.window->miTreeDB2I();

    QVERIFY(closedAtOnce);
    QCOMPARE(atCancel, (QStringList{"Merging contacts now...", "33",
                                    QStringLiteral("Contacts:%1/%1").arg(kGuests)}));
    QList<int> rising;
    for (int value = 1; value <= 33; ++value)
        rising << value;
    QCOMPARE(values, rising);

    // The job stopped before its second batch: the phone keeps the 20 contacts it accepted.
    QVERIFY(m_phones->sim.waitForIdle());
    const QStringList onPhone = contactNamesOn(m_phones->sim, udid(1));
    QCOMPARE(onPhone.size(), 2 + IOSSyncToDeviceThread::kBatchSize);
    QCOMPARE(uploadedBatchSizes(m_phones->sim, udid(1)).size(), 1);
    QCOMPARE(m_phones->sim.protocolErrors(udid(1)), QStringList());
    QCOMPARE(user.errors(), QStringList());
    // The window loaded the phone again and shows what it really holds now.
    QCOMPARE(user.names().count(kTips), 2);
    QCOMPARE(user.names().count(kProgress), 3);
    QCOMPARE(w.captions(w.devices()), QStringList{"Ann's iPhone"});
    QCOMPARE(ItemModelMainTree::nodeOf(w.tree()->currentIndex()), w.devices()->child(0));
    QStringList listed = w.listedNames();
    listed.sort();
    QCOMPARE(listed, onPhone);
    QStringList cached = cacheNames(udid(1));
    cached.sort();
    QCOMPARE(cached, onPhone);
}

QTEST_MAIN(TestMainWindowProgress)
#include "tst_mainwindow_progress.moc"
