#include "benchmark.h"

#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Peak of the children whose memory counts, in kilobytes.
long g_childPeakKb = 0;
// The parent's ends of the pipes of every living worker. A worker made later closes its copies,
// so that an earlier worker sees the end of its requests whatever order the workers end in.
QList<int> g_workerPipes;
} // namespace

void printFigure(const char *name, double value, const char *unit)
{
    if (*unit)
        std::printf("%s: %.3f %s\n", name, value, unit);
    else
        std::printf("%s: %.3f\n", name, value);
    std::fflush(stdout);
}

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(std::max(usage.ru_maxrss, g_childPeakKb)) / 1024.0; // kilobytes on Linux
}

namespace {

std::runtime_error systemError(const char *what)
{
    return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Reads or writes exactly `size` bytes; false at end of file or on an error.
bool readAll(int fd, void *data, std::size_t size)
{
    auto *bytes = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= std::size_t(got);
    }
    return true;
}

bool writeAll(int fd, const void *data, std::size_t size)
{
    const auto *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        size -= std::size_t(put);
    }
    return true;
}

// What a worker answers to a run: a status byte, then for success the result's size and bytes.
constexpr char kRunOk = 'k';
constexpr char kRunFailed = 'e';

} // namespace

ChildProcess::ChildProcess(std::function<QByteArray()> work, ChildMemory memory)
    : m_work(std::move(work)), m_memory(memory)
{
    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0)
        throw systemError("cannot make a pipe");
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        throw systemError("cannot make a pipe");
    }
    std::fflush(stdout);
    std::fflush(stderr);
    m_pid = ::fork();
    if (m_pid == 0) {
        for (int fd : std::as_const(g_workerPipes))
            ::close(fd);
        ::close(toChild[1]);
        ::close(fromChild[0]);
        m_toChild = toChild[0];
        m_fromChild = fromChild[1];
        serve();
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    m_toChild = toChild[1];
    m_fromChild = fromChild[0];
    g_workerPipes << m_toChild << m_fromChild;
    if (m_pid < 0) {
        const std::runtime_error error = systemError("cannot fork");
        closePipes();
        throw error;
    }
}

void ChildProcess::serve()
{
    char request = 0;
    while (readAll(m_toChild, &request, 1)) {
        QByteArray result;
        char status = kRunOk;
        try {
            result = m_work();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            status = kRunFailed;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        const quint32 size = quint32(result.size());
        if (!writeAll(m_fromChild, &status, 1) ||
            (status == kRunOk && (!writeAll(m_fromChild, &size, sizeof size) ||
                                  !writeAll(m_fromChild, result.constData(), size))))
            break;
    }
    // No destructors or exit handlers: the parent owns everything the two processes share.
    ::_exit(0);
}

QByteArray ChildProcess::run()
{
    const char request = 'r';
    char status = 0;
    if (!writeAll(m_toChild, &request, 1) || !readAll(m_fromChild, &status, 1))
        throw std::runtime_error("the child process ended unexpectedly");
    if (status != kRunOk)
        throw std::runtime_error("the child process failed");
    quint32 size = 0;
    if (!readAll(m_fromChild, &size, sizeof size))
        throw std::runtime_error("the child process ended unexpectedly");
    QByteArray result(qsizetype(size), Qt::Uninitialized);
    if (!readAll(m_fromChild, result.data(), size))
        throw std::runtime_error("the child process ended unexpectedly");
    return result;
}

void ChildProcess::closePipes()
{
    g_workerPipes.removeOne(m_toChild);
    g_workerPipes.removeOne(m_fromChild);
    ::close(m_toChild); // the end of requests: the worker ends
    ::close(m_fromChild);
}

ChildProcess::~ChildProcess()
{
    closePipes();
    int status = 0;
    rusage usage{};
    if (::wait4(m_pid, &status, 0, &usage) == m_pid && m_memory == ChildMemory::Counted)
        g_childPeakKb = std::max(g_childPeakKb, usage.ru_maxrss);
}
