// Disk faults for the contact manager's database: an SQLite VFS that passes
// everything to the platform's own VFS, except that a write may fail (an I/O
// error), the disk may be full, or the process may die in the middle of a
// write, as a test asks. Registered as the default VFS, so every connection
// the process opens goes through it.
//
// Faults, set before start (installFaultVfs) from a text of comma-separated
// settings, armed later by a signal, or switched by the process itself:
//   fail-write=N     the Nth write of the process's main thread fails with
//                    SQLITE_IOERR_WRITE (once; N counts from 1)
//   disk-bytes=B     the files of a database (the file, its log and its
//                    index) may together hold no more than B bytes: a write
//                    that would grow them past it fails with SQLITE_FULL, as
//                    on a full disk
//   read-only        every database file opens as one its owner may not
//                    write (SQLite opens it to read only)
//   tear-write=N     the Nth write of any thread tears, as SIGUSR1 with N
//   count-writes     the number of writes (of every thread) goes to standard
//                    error at exit, as "writes N"
//   SIGUSR1          the next write (of any thread; with sigqueue, the Nth
//                    write from now, N the signal's value) writes half of its
//                    bytes, then the process kills itself (SIGKILL): a torn
//                    write. Sends to a database server count as writes
//                    (faultnet.cpp): the process dies half-way through one.
//   SIGUSR2          the next write of the main thread fails with
//                    SQLITE_IOERR_WRITE
#pragma once

#include <string>

namespace faults {

// Parses `settings`, installs the signal handlers and registers the VFS as
// the default. False, with the reason in `error`, for a setting it does not know.
bool installFaultVfs(const std::string &settings, std::string *error);

// While `on`, every read of the main thread from a database file fails with
// SQLITE_IOERR_READ: a disk that does not answer for a moment, then does.
void failReads(bool on);

// Whether a torn write is armed (SIGUSR1).
bool tearArmed();
// Counts a write towards the armed torn write: true when this is the one to
// tear (half of it written, then the process killed).
bool tearThisWrite();

} // namespace faults
