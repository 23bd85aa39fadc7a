/*
 * SyncConversation holds one sync connection's state, and serveSync runs it. run sends the version
 * exchange, then loops: it receives a message and passes it to handle until a read fails or a
 * handler returns false. handle dispatches on the message name to start, download, upload, finish
 * and clear; the last four first ask notStarted whether a session is open. Handlers consult the
 * phone's SyncBehaviour through inject at fixed points, so configured faults can drop the
 * connection or replace a reply. The shared PhoneState is touched only under the server mutex,
 * which is never held across socket I/O.
 */
#include "tools/phonesim/plist.h"
#include "tools/phonesim/server.h"

// The contacts sync service: DeviceLink framing around the SyncServices conversation. The
// phone speaks first (version exchange), then answers the computer's messages one by one.

namespace phonesim {

namespace {

const QString kContactsClass = QStringLiteral("com.apple.Contacts");

class SyncConversation
{
public:
    SyncConversation(Server &server, SocketIo &io, std::shared_ptr<PhoneState> phone)
        : m_server(server), m_io(io), m_phone(std::move(phone))
    {}

    void run();

private:
    // Each handler returns false when the connection is to be closed.
    bool versionExchange();
    bool handle(const QVariantList &message);
    bool start(const QVariantList &message);
    bool download();
    bool upload(const QVariantList &message);
    bool finish();
    bool clear();

    // A fault set for `step`: closes (returns true with `keepOpen` false) or sends the
    // replacement reply (returns true). False when the step runs normally.
    bool inject(SyncStep step, bool &keepOpen);

    std::optional<QVariantList> receive();
    bool send(const QVariant &message);
    bool send(const Plist &message);
    bool notStarted(const QString &name);
    // Whether the phone turns this batch away: it writes records while contact sync with a
    // computer is turned off.
    bool refusesRecords(const QVariantMap &changes) const;
    void problem(const QString &text);
    SyncBehaviour behaviour() const;

    Server &m_server;
    SocketIo &m_io;
    std::shared_ptr<PhoneState> m_phone;
    // Set by a successful start; cleared by finish, by a cancel, or by a fault at start. While it
    // is false, download, upload, finish and clear are turned away by notStarted.
    bool m_started = false;
    // Counts every SDMessageProcessChanges on this connection and is never reset, so fault
    // triggers keyed by batch number do not restart with a new session.
    int m_uploadBatches = 0;
    // Computer identifier -> phone identifier for every record created on this connection.
    QMap<QString, QString> m_remap;
};

// An empty message gives an empty name, so comparisons against known names simply fail.
QString nameOf(const QVariantList &message)
{
    return message.isEmpty() ? QString() : message.first().toString();
}

// Returns a copy taken under the mutex, so the caller can use it after the lock is released.
SyncBehaviour SyncConversation::behaviour() const
{
    std::lock_guard<std::mutex> lock(m_server.mutex());
    return m_phone->config.sync;
}

void SyncConversation::problem(const QString &text)
{
    std::lock_guard<std::mutex> lock(m_server.mutex());
    m_phone->problems.append(text);
}

std::optional<QVariantList> SyncConversation::receive()
{
    // The computer may stay idle indefinitely between messages, so only the first byte waits
    // without limit.
    const std::optional<QByteArray> frame = m_io.readFrame(SocketIo::kWaitForever);
    if (!frame) {
        return std::nullopt;
    }
    // Every parsed message is logged in received before it is validated, malformed ones included.
    const Plist node = Plist::parse(*frame);
    const QVariant message = node.toVariant();
    {
        std::lock_guard<std::mutex> lock(m_server.mutex());
        m_phone->received.append(message);
    }
    // A malformed message is reported and turned into an empty list rather than ending the
    // connection; handle ignores empty lists.
    if (message.typeId() != QMetaType::QVariantList || message.toList().isEmpty()) {
        problem(QStringLiteral("a message that is not an array with a name"));
        return QVariantList();
    }
    return message.toList();
}

bool SyncConversation::send(const QVariant &message)
{
    return send(Plist::fromVariant(message));
}

bool SyncConversation::send(const Plist &message)
{
    return m_io.writeFrame(message.toBinary());
}

// dropAt is checked before replies, so when both name the same step the connection closes without
// sending the replacement. A failed send of the replacement also closes it.
bool SyncConversation::inject(SyncStep step, bool &keepOpen)
{
    const SyncBehaviour current = behaviour();
    if (current.dropAt == step) {
        keepOpen = false;
        return true;
    }
    const auto reply = current.replies.constFind(step);
    if (reply != current.replies.constEnd()) {
        keepOpen = send(*reply);
        return true;
    }
    return false;
}

// When contact sync is disabled, any entry given as a dictionary refuses the whole batch, while
// entries of other types pass.
bool SyncConversation::refusesRecords(const QVariantMap &changes) const
{
    {
        // The lock covers only the config read; the loop works on the caller's copy of the
        // changes.
        std::lock_guard<std::mutex> lock(m_server.mutex());
        if (!m_phone->config.contactSyncDisabled()) {
            return false;
        }
    }
    for (const QVariant &record : changes) {
        if (record.typeId() == QMetaType::QVariantMap) {
            return true;
        }
    }
    return false;
}

// Returns true after sending the cancel, so `notStarted(name) || ...` in handle skips the handler
// but keeps the connection open. The cancel's write result is ignored.
bool SyncConversation::notStarted(const QString &name)
{
    if (m_started) {
        return false;
    }
    problem(QStringLiteral("%1 before SDMessageSyncDataClassWithDevice").arg(name));
    send(QVariantList{QStringLiteral("SDMessageCancelSession"), kContactsClass,
                      QStringLiteral("No sync session was started")});
    return true;
}

void SyncConversation::run()
{
    if (!versionExchange()) {
        return;
    }
    for (;;) {
        const std::optional<QVariantList> message = receive();
        if (!message || !handle(*message)) {
            return;
        }
    }
}

bool SyncConversation::versionExchange()
{
    int major = 0;
    {
        std::lock_guard<std::mutex> lock(m_server.mutex());
        major = m_phone->config.deviceLinkVersion;
    }
    // A deviceLinkVersion of 300 sends minor 100; any other major sends minor 0.
    const int minor = major == 300 ? 100 : 0;
    if (!send(QVariantList{QStringLiteral("DLMessageVersionExchange"), major, minor})) {
        return false;
    }
    const std::optional<QVariantList> answer = receive();
    if (!answer) {
        return false;
    }
    // The answer must echo the exact major sent. For example, sending 300 and getting back
    // DLVersionsOk 400 fails the exchange and closes the connection.
    if (answer->size() < 3 || nameOf(*answer) != QLatin1String("DLMessageVersionExchange") ||
        answer->at(1).toString() != QLatin1String("DLVersionsOk") ||
        answer->at(2).toInt() != major) {
        problem(QStringLiteral("the version exchange was not answered with DLVersionsOk %1")
                    .arg(major));
        return false;
    }
    bool keepOpen = true;
    // A fault here replaces DLMessageDeviceReady, and only after a valid answer.
    if (inject(SyncStep::VersionExchange, keepOpen)) {
        return keepOpen;
    }
    return send(QVariantList{QStringLiteral("DLMessageDeviceReady")});
}

bool SyncConversation::handle(const QVariantList &message)
{
    if (message.isEmpty()) {
        return true; // noted when it arrived
    }
    const QString name = nameOf(message);
    if (name == QLatin1String("DLMessagePing")) {
        return true;
    }
    if (name == QLatin1String("DLMessageDisconnect")) {
        return false;
    }
    if (name == QLatin1String("SDMessageSyncDataClassWithDevice")) {
        return start(message);
    }
    if (name == QLatin1String("SDMessageGetAllRecordsFromDevice") ||
        name == QLatin1String("SDMessageGetChangesFromDevice")) {
        return notStarted(name) || download();
    }
    if (name == QLatin1String("SDMessageProcessChanges")) {
        return notStarted(name) || upload(message);
    }
    if (name == QLatin1String("SDMessageFinishSessionOnDevice")) {
        return notStarted(name) || finish();
    }
    if (name == QLatin1String("SDMessageClearAllRecordsOnDevice")) {
        return notStarted(name) || clear();
    }
    // A cancel ends the session without a reply.
    if (name == QLatin1String("SDMessageCancelSession")) {
        m_started = false;
        return true;
    }
    // Unknown names are logged but keep the connection open.
    problem(QStringLiteral("unexpected message %1").arg(name));
    return true;
}

bool SyncConversation::start(const QVariantList &message)
{
    bool keepOpen = true;
    // A fault at start leaves the session closed, so the next data message gets a cancel from
    // notStarted.
    if (inject(SyncStep::Start, keepOpen)) {
        m_started = false;
        return keepOpen;
    }
    const QString dataClass = message.value(1).toString();
    if (dataClass != kContactsClass) {
        problem(QStringLiteral("sync of the data class \"%1\"").arg(dataClass));
        // An unsupported class is refused with a reply, but the connection stays open and
        // m_started keeps its previous value.
        return send(QVariantList{QStringLiteral("SDMessageRefuseToSyncDataClassWithComputer"),
                                 dataClass, QStringLiteral("Unsupported data class")});
    }
    // A missing or different protocol version is only logged; the session still starts.
    if (message.size() < 5 || message.at(4).toInt() != 106) {
        problem(QStringLiteral("SDMessageSyncDataClassWithDevice without protocol version 106"));
    }
    QString deviceAnchor;
    {
        std::lock_guard<std::mutex> lock(m_server.mutex());
        // The anchor is built from the change count, so it matches the computer's stored anchor
        // only if nothing changed since. For example, changeCount 4 gives Contacts-4: a computer
        // sending Contacts-4 gets a fast sync, anything else a slow one.
        deviceAnchor = QStringLiteral("Contacts-%1").arg(m_phone->changeCount);
    }
    const QString syncType = message.value(2).toString() == deviceAnchor
                                 ? QStringLiteral("SDSyncTypeFast")
                                 : QStringLiteral("SDSyncTypeSlow");
    m_started = true;
    // message.value(3) is echoed back unchanged; it is an invalid variant when the element is
    // missing.
    return send(QVariantList{QStringLiteral("SDMessageSyncDataClassWithComputer"), kContactsClass,
                             deviceAnchor, message.value(3), syncType, 106});
}

bool SyncConversation::download()
{
    const SyncBehaviour current = behaviour();
    AddressBook book; // shares the records and the prepared messages
    {
        std::lock_guard<std::mutex> lock(m_server.mutex());
        // Copying the book under the lock lets all batches go out without holding the mutex while
        // the phone's book may change.
        book = m_phone->book;
    }
    const RecordMap &records = book.records();
    const QList<QStringList> batches = downloadBatches(records, current);
    // Every batch in wire order: a regular batch by its number, or the records element of a
    // malformed one.
    struct Outgoing
    {
        qsizetype regular = -1;
        QVariant malformedRecords;
        QByteArray raw;
    };
    QList<Outgoing> outgoing;
    auto malformed = current.malformedBatches.cbegin();
    auto raw = current.rawBatches.cbegin();
    // The loop runs one step past the last regular batch, so malformed and raw batches keyed at or
    // beyond the count are flushed at the end. At one position, malformed batches go before raw
    // ones. Example: with 2 regular batches and a malformed one keyed 1, the order is regular 0,
    // malformed, regular 1; one keyed 5 would go after regular 1.
    for (qsizetype i = 0; i <= batches.size(); ++i) {
        for (; malformed != current.malformedBatches.cend() &&
               (malformed.key() <= i || i == batches.size());
             ++malformed) {
            outgoing.append({-1, malformed.value(), QByteArray()});
        }
        for (; raw != current.rawBatches.cend() && (raw.key() <= i || i == batches.size()); ++raw) {
            outgoing.append({-1, QVariant(), raw.value()});
        }
        if (i < batches.size()) {
            outgoing.append({i, QVariant(), QByteArray()});
        }
    }

    for (qsizetype n = 0; n < outgoing.size(); ++n) {
        const Outgoing &next = outgoing.at(n);
        // beforeAnswer fires only for regular batches, with the batch number.
        if (next.regular >= 0 && current.beforeAnswer) {
            current.beforeAnswer(SyncStep::Download, static_cast<int>(next.regular));
        }
        bool keepOpen = true;
        // afterBatches counts the regular batches sent before the fault. With afterBatches 2,
        // batches 0 and 1 go out and the fault takes the place of batch 2.
        if (next.regular >= 0 && next.regular == current.afterBatches &&
            inject(SyncStep::Download, keepOpen)) {
            return keepOpen;
        }
        // The more flag counts malformed and raw batches too; only the last outgoing entry sends
        // false.
        const bool more = n + 1 < outgoing.size();
        const QByteArray prepared =
            next.regular >= 0 ? book.preparedMessage(batches.at(next.regular), more) : next.raw;
        // A non-empty prepared message, from the book or a raw batch, is written as is. Otherwise
        // the message is built: from the records for a regular batch, or around its records
        // element for a malformed one.
        const bool sent =
            !prepared.isEmpty()
                ? m_io.writeFrame(prepared)
                : send(next.regular >= 0
                           ? downloadMessage(batches.at(next.regular), records, more)
                           : Plist::fromVariant(QVariantList{
                                 QStringLiteral("SDMessageProcessChanges"), kContactsClass,
                                 next.malformedRecords, more, kEmptyParameter}));
        if (!sent) {
            return false;
        }
        const std::optional<QVariantList> answer = receive();
        if (!answer) {
            return false;
        }
        // Any other answer is logged and handed to handle, and the download ends there: the
        // remaining batches and the ready message are not sent.
        if (nameOf(*answer) != QLatin1String("SDMessageAcknowledgeChangesFromDevice")) {
            problem(QStringLiteral("download batch answered with %1").arg(nameOf(*answer)));
            return handle(*answer);
        }
    }
    // Called once more with the batch count, marking the point after the last batch.
    if (current.beforeAnswer) {
        current.beforeAnswer(SyncStep::Download, static_cast<int>(batches.size()));
    }
    // A fault may also take the place of the closing ready message.
    bool keepOpen = true;
    // Reached only when afterBatches equals the regular batch count, e.g. 3 batches with
    // afterBatches 3.
    if (batches.size() == current.afterBatches && inject(SyncStep::Download, keepOpen)) {
        return keepOpen;
    }
    return send(
        QVariantList{QStringLiteral("SDMessageDeviceReadyToReceiveChanges"), kContactsClass});
}

bool SyncConversation::upload(const QVariantList &message)
{
    // Counted before any check, so a refused or faulted batch still advances the numbering.
    ++m_uploadBatches;
    const SyncBehaviour current = behaviour();
    if (current.beforeAnswer) {
        current.beforeAnswer(SyncStep::Upload, m_uploadBatches - 1);
    }
    bool keepOpen = true;
    // The first afterBatches uploads are answered normally and the fault replaces the answer to
    // the next one; afterBatches 0 hits the first batch.
    if (m_uploadBatches == current.afterBatches + 1 && inject(SyncStep::Upload, keepOpen)) {
        return keepOpen;
    }
    const QVariant changes = message.value(2);
    // Missing or wrongly typed changes are only logged, and the batch goes on with the empty map
    // that toMap gives.
    if (changes.typeId() != QMetaType::QVariantMap && changes.toString() != kEmptyParameter) {
        problem(QStringLiteral("SDMessageProcessChanges without a record dictionary"));
    }
    if (refusesRecords(changes.toMap())) {
        // Contact sync with a computer is turned off on the phone: it still lets a computer
        // delete, but hangs up on one that writes records, and applies nothing of the batch.
        send(QVariantList{QStringLiteral("DLMessageDisconnect"),
                          QStringLiteral("Contacts sync with this computer is disabled")});
        // Returning false closes the connection; the disconnect message's write result is ignored.
        return false;
    }
    if (message.value(3).typeId() != QMetaType::Bool) {
        problem(QStringLiteral("SDMessageProcessChanges without its \"more\" flag"));
    }
    UploadResult result;
    {
        std::lock_guard<std::mutex> lock(m_server.mutex());
        // The book, the problems log and the change count are updated under one lock, so other
        // threads never see the book changed without the count.
        result = m_phone->book.apply(changes.toMap(), m_remap);
        m_phone->problems.append(result.problems);
        if (result.changed) {
            ++m_phone->changeCount;
        }
    }
    // notifyChanged runs after the lock is released, as its declaration requires.
    if (result.changed) {
        m_server.notifyChanged(m_phone->config.udid);
    }
    // Rebuilt as a QVariantMap for the reply; an empty remap is sent as kEmptyParameter rather
    // than an empty dictionary.
    QVariantMap remap;
    for (auto it = result.remap.cbegin(); it != result.remap.cend(); ++it) {
        remap.insert(it.key(), it.value());
    }
    return send(QVariantList{QStringLiteral("SDMessageRemapRecordIdentifiers"), kContactsClass,
                             remap.isEmpty() ? QVariant(kEmptyParameter) : QVariant(remap)});
}

bool SyncConversation::finish()
{
    // The session closes before the fault check, so even a dropped or replaced finish leaves later
    // data messages refused.
    m_started = false;
    bool keepOpen = true;
    if (inject(SyncStep::Finish, keepOpen)) {
        return keepOpen;
    }
    return send(QVariantList{QStringLiteral("SDMessageDeviceFinishedSession"), kContactsClass});
}

bool SyncConversation::clear()
{
    bool keepOpen = true;
    if (inject(SyncStep::Clear, keepOpen)) {
        return keepOpen;
    }
    {
        std::lock_guard<std::mutex> lock(m_server.mutex());
        // Clearing always counts as a change, so the anchor handed out when this session started
        // no longer matches and the next sync is slow.
        m_phone->book.clear();
        ++m_phone->changeCount;
    }
    m_server.notifyChanged(m_phone->config.udid);
    return send(QVariantList{QStringLiteral("SDMessageDeviceWillClearAllRecords"), kContactsClass});
}

} // namespace

void serveSync(Server &server, SocketIo &io, const std::shared_ptr<PhoneState> &phone)
{
    // The conversation lives on the stack for this one connection; run returns when the
    // conversation ends.
    SyncConversation(server, io, phone).run();
}

} // namespace phonesim
