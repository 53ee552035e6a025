// What benchmarks measure against: the machine's floor for a round trip
// between two processes (one byte written to a connected Unix socket pair,
// echoed by a child process and read back), and the machine's load.
#pragma once

#include <string>
#include <sys/types.h>

namespace bench {

class SocketFloor {
public:
    // Starts the echoing child process.
    SocketFloor();
    // Ends it.
    ~SocketFloor();
    SocketFloor(const SocketFloor &) = delete;
    SocketFloor &operator=(const SocketFloor &) = delete;

    // One round trip; aborts the benchmark when the child is gone.
    void roundTrip();
    // Microseconds per round trip: the median of `batches` batches of `calls`.
    double measure(int calls, int batches = 7);

private:
    int fd_ = -1;
    pid_t child_ = -1;
};

// The load averages of /proc/loadavg (1, 5 and 15 minutes), as printed there.
std::string loadAverage();

} // namespace bench
