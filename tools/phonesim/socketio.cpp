/*
 * Implements blocking packet reads and writes on one socket, in layers. waitFor polls the socket
 * together with the wake descriptor, readExact and writeAll loop over recv and send until every
 * byte has moved, and the packet functions add length-prefixed framing on top. usbmuxd packets
 * carry a 16-byte little-endian header whose length word counts the header itself, while frames
 * carry a 4-byte big-endian length that counts only the body. Every read returns empty or false on
 * timeout, peer close, oversized length or wake-up, so callers treat any failure as the end of the
 * connection.
 */
#include "tools/phonesim/socketio.h"

#include <QtEndian>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace phonesim {

namespace {

constexpr uint32_t kMuxHeaderSize = 16;
// Larger packets are taken as garbage: a whole address book with photos stays well below.
constexpr uint32_t kMaxPacketSize = 256u * 1024 * 1024;

} // namespace

bool SocketIo::waitFor(short events, int timeoutMs)
{
    // The wake descriptor is watched alongside the socket, so a shutdown ends any wait at once,
    // even one made with kWaitForever.
    pollfd fds[2] = {{m_fd, events, 0}, {m_wakeFd, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, timeoutMs);
        // A signal that interrupts poll restarts it with the full timeout, so the total wait can
        // run longer than timeoutMs.
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // A timeout (0) and a poll error both fail, and a readable wake descriptor wins even when
        // the socket is ready too. Any other socket event, including hang-up or error, returns
        // true and leaves recv or send to report it.
        if (ready <= 0 || (fds[1].revents & POLLIN)) {
            return false;
        }
        return true;
    }
}

bool SocketIo::readExact(char *buffer, size_t size, int firstByteTimeoutMs)
{
    size_t done = 0;
    while (done < size) {
        // Only the first byte waits with the caller's limit. Once part of the data has arrived,
        // each further wait gets kTransferTimeoutMs, so a peer that stalls mid-packet is dropped
        // after that much silence.
        if (!waitFor(POLLIN, done == 0 ? firstByteTimeoutMs : kTransferTimeoutMs)) {
            return false;
        }
        const ssize_t got = ::recv(m_fd, buffer + done, size - done, 0);
        // Zero from recv means the peer closed the connection.
        if (got == 0) {
            return false;
        }
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                continue;
            }
            return false;
        }
        done += size_t(got);
    }
    return true;
}

bool SocketIo::writeAll(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
        const ssize_t sent =
            ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            // A full send buffer waits for room, bounded by the transfer limit; a timeout or a
            // wake-up ends the write with false.
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(POLLOUT, kTransferTimeoutMs)) {
                continue;
            }
            return false;
        }
        done += sent;
    }
    return true;
}

std::optional<MuxPacket> SocketIo::readMuxPacket(int firstByteTimeoutMs)
{
    char header[kMuxHeaderSize];
    if (!readExact(header, sizeof header, firstByteTimeoutMs)) {
        return std::nullopt;
    }
    const uint32_t length = qFromLittleEndian<uint32_t>(header);
    // The length includes the header, so anything under 16 is invalid; a length of exactly 16
    // gives an empty payload.
    if (length < kMuxHeaderSize || length > kMaxPacketSize) {
        return std::nullopt;
    }
    MuxPacket packet;
    packet.version = qFromLittleEndian<uint32_t>(header + 4);
    packet.message = qFromLittleEndian<uint32_t>(header + 8);
    packet.tag = qFromLittleEndian<uint32_t>(header + 12);
    packet.payload.resize(qsizetype(length - kMuxHeaderSize));
    if (!readExact(packet.payload.data(), size_t(packet.payload.size()), kTransferTimeoutMs)) {
        return std::nullopt;
    }
    return packet;
}

bool SocketIo::writeMuxPacket(uint32_t tag, const QByteArray &payload)
{
    constexpr uint32_t kVersionPlist = 1;
    constexpr uint32_t kMessagePlist = 8;
    QByteArray packet(kMuxHeaderSize, '\0');
    // The length written counts the header, e.g. a 100-byte payload gives 116.
    qToLittleEndian<uint32_t>(uint32_t(kMuxHeaderSize + payload.size()), packet.data());
    qToLittleEndian<uint32_t>(kVersionPlist, packet.data() + 4);
    qToLittleEndian<uint32_t>(kMessagePlist, packet.data() + 8);
    qToLittleEndian<uint32_t>(tag, packet.data() + 12);
    packet += payload;
    return writeAll(packet);
}

std::optional<QByteArray> SocketIo::readFrame(int firstByteTimeoutMs)
{
    char prefix[4];
    if (!readExact(prefix, sizeof prefix, firstByteTimeoutMs)) {
        return std::nullopt;
    }
    const uint32_t length = qFromBigEndian<uint32_t>(prefix);
    // Unlike the mux header, this length counts only the body, so zero is accepted and yields an
    // empty frame.
    if (length > kMaxPacketSize) {
        return std::nullopt;
    }
    QByteArray body(qsizetype(length), '\0');
    if (!readExact(body.data(), length, kTransferTimeoutMs)) {
        return std::nullopt;
    }
    return body;
}

bool SocketIo::writeFrame(const QByteArray &body)
{
    QByteArray frame(4, '\0');
    qToBigEndian<uint32_t>(uint32_t(body.size()), frame.data());
    frame += body;
    return writeAll(frame);
}

} // namespace phonesim
