/*
 * A forked child echoes single bytes over a socket pair until it reads end of file, while the
 * parent times the exchange in batches and takes the median batch's mean.
 */
#include "floor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <csignal>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

SocketFloor::SocketFloor()
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        std::perror("socketpair");
        std::exit(1);
    }
    child_ = ::fork();
    if (child_ < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (child_ == 0) {
        // Only what is safe after a fork: read, write, _exit.
        ::close(fds[0]);
        char c;
        // The read returns 0 only once no copy of the parent's end is open, so the child has to
        // close its own fds[0] first.
        while (::read(fds[1], &c, 1) == 1)
            if (::write(fds[1], &c, 1) != 1)
                break;
        ::_exit(0);
    }
    ::close(fds[1]);
    fd_ = fds[0];
}

// Close before waiting: the child sits in read until end of file, so the reverse order would hang.
SocketFloor::~SocketFloor()
{
    ::close(fd_);
    ::waitpid(child_, nullptr, 0);
}

void SocketFloor::roundTrip()
{
    char c = 'x';
    if (::write(fd_, &c, 1) != 1 || ::read(fd_, &c, 1) != 1) {
        std::fprintf(stderr, "the echoing process is gone\n");
        std::exit(1);
    }
}

double SocketFloor::measure(int calls, int batches)
{
    std::vector<double> us;
    for (int b = 0; b < batches; ++b) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i)
            roundTrip();
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        us.push_back(took.count() / calls);
    }
    std::sort(us.begin(), us.end());
    // Needs at least one batch: 7 give index 3, the middle; an even count gives the upper middle.
    return us[us.size() / 2];
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

} // namespace bench
