#include "benchphone.h"

#include "benchmark.h"
#include "contactgenerator.h"
#include "phonerecords.h"

#include "devicelink/iossynccontacthandler.h"
#include "devicelink/iossyncsession.h"
#include "store/localdb.h"
#include "tools/phonesim/phoneconfig.h"

#include <QDateTime>
#include <QFile>

namespace benchphone {

namespace {

constexpr quint64 kSeed = 20240611;
constexpr int kBatchSize = 250;
constexpr int kPhoneStartMs = 120000;

qsizetype writeSeedHere(const QString &path)
{
    ContactGenerator generator(kSeed, ContactGenerator::Profile::Phone);
    PlistNode records = PlistNode::newDict();
    for (int i = 1; i <= kContacts; ++i)
        addDeviceRecords(records, generator.next(), i);
    phonesim::PhoneConfig phone;
    phone.udid = kUdid;
    phone.deviceName = QStringLiteral("Bench iPhone");
    phone.records = toRecordMap(records);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(phone.toJson()) < 0 || !file.flush())
        throw failure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return phone.records.size();
}

} // namespace

std::runtime_error failure(const QString &what)
{
    return std::runtime_error(what.toStdString());
}

qsizetype writeSeed(const QString &path)
{
    ChildWorker<qint64> seedWriter([&] { return qint64(writeSeedHere(path)); },
                                   ChildMemory::NotCounted);
    return qsizetype(seedWriter.run());
}

PhoneProcess::PhoneProcess(const QString &socket, const QString &seed)
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral(MERIVANE_PHONESIM_PATH),
                    {QStringLiteral("--socket"), socket, QStringLiteral("--seed"), seed,
                     QStringLiteral("--batch-size"), QString::number(kBatchSize)});
    // The program says so once its phones are plugged in and ready.
    QByteArray said;
    while (!said.contains("listening on")) {
        if (!m_process.waitForReadyRead(kPhoneStartMs))
            throw failure(QStringLiteral("the simulated phone did not start: %1 %2")
                              .arg(m_process.errorString(),
                                   QString::fromLocal8Bit(m_process.readAllStandardError())));
        said += m_process.readAllStandardOutput();
    }
    qputenv("USBMUXD_SOCKET_ADDRESS", QByteArray("UNIX:") + QFile::encodeName(socket));
}

PhoneProcess::~PhoneProcess()
{
    m_process.write("quit\n");
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    m_process.waitForFinished();
}

void download(LocalDb &db)
{
    IOSSyncContactHandler handler(&db);
    IOSSyncSession session(kUdid, {QStringLiteral("com.apple.Contacts"), QStringLiteral("---"),
                                   QDateTime::currentDateTime().toString(Qt::ISODate)});
    session.connect();
    db.beginTransaction();
    session.getAllRecords(handler);
    db.endTransaction(true);
}

} // namespace benchphone
