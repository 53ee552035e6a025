// Writes to a database server torn as a disk's are (faultvfs.h): armed by
// SIGUSR1, the process dies half-way through a send to the server. libpq
// sends with send(2); the executable's own send() comes before the C
// library's for every library it loads, and passes every other send on as
// it is.
#include "faultvfs.h"

#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Whether `fd` is a connection to a database server: a socket named as the
// server names its own (".s.PGSQL.PORT"), or TCP (cmhost speaks no other).
bool toServer(int fd)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
        return false;
    if (peer.ss_family == AF_INET || peer.ss_family == AF_INET6)
        return true;
    if (peer.ss_family != AF_UNIX)
        return false;
    const auto *un = reinterpret_cast<const sockaddr_un *>(&peer);
    return std::strstr(un->sun_path, ".s.PGSQL.") != nullptr;
}

} // namespace

extern "C" ssize_t send(int fd, const void *buffer, size_t length, int flags)
{
    if (faults::tearArmed() && toServer(fd) && faults::tearThisWrite()) {
        ::sendto(fd, buffer, length / 2, flags, nullptr, 0);
        ::kill(::getpid(), SIGKILL);
        for (;;)
            ::pause();
    }
    return ::sendto(fd, buffer, length, flags, nullptr, 0);
}
