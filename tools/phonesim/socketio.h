#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

// Blocking reads and writes on a non-blocking socket that give up when the peer closes, when a
// time limit passes, or when the simulator is shutting down (its wake descriptor is readable).

namespace phonesim {

// One usbmuxd packet: 16-byte little-endian header {length, version, message, tag}, then payload.
struct MuxPacket
{
    uint32_t version = 0;
    uint32_t message = 0;
    uint32_t tag = 0;
    QByteArray payload;
};

class SocketIo
{
public:
    // Waits without limit for the first byte of a packet (the peer may stay idle long).
    static constexpr int kWaitForever = -1;
    // Limit for the rest of a packet once it started, and for each write.
    static constexpr int kTransferTimeoutMs = 30000;

    SocketIo(int fd, int wakeFd) : m_fd(fd), m_wakeFd(wakeFd) {}

    int fd() const { return m_fd; }

    std::optional<MuxPacket> readMuxPacket(int firstByteTimeoutMs);
    // Header and payload go out in one write: the client reads the header with one recv().
    bool writeMuxPacket(uint32_t tag, const QByteArray &payload);

    // A plist framed by a 4-byte big-endian length.
    std::optional<QByteArray> readFrame(int firstByteTimeoutMs);
    // Length and body go out in one write, for the same reason.
    bool writeFrame(const QByteArray &body);

    bool readExact(char *buffer, size_t size, int firstByteTimeoutMs);
    bool writeAll(const QByteArray &bytes);

private:
    // Polls the socket for `events` (and the wake descriptor); false on timeout or wake-up.
    bool waitFor(short events, int timeoutMs);

    int m_fd;
    int m_wakeFd;
};

} // namespace phonesim
