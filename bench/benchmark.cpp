#include "benchmark.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Peak of the children whose memory counts, in kilobytes.
long g_childPeakKb = 0;
} // namespace

void printFigure(const char *name, double value, const char *unit)
{
    std::printf("%s: %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(std::max(usage.ru_maxrss, g_childPeakKb)) / 1024.0; // kilobytes on Linux
}

void runInChild(const std::function<void()> &work, ChildMemory memory)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("cannot fork: " + std::string(std::strerror(errno)));
    if (child == 0) {
        int status = 0;
        try {
            work();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            status = 1;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(status); // no destructors or exit handlers: the parent owns everything shared
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child)
        throw std::runtime_error("lost the child process: " + std::string(std::strerror(errno)));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the child process failed");
    if (memory == ChildMemory::Counted)
        g_childPeakKb = std::max(g_childPeakKb, usage.ru_maxrss);
}
