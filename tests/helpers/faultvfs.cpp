/*
 * Wraps SQLite's default VFS in one that forwards its calls, except where a test has asked for a
 * fault. installFaultVfs() reads the settings, copies the real VFS, swaps in the forwarding
 * functions and registers the copy; after that vfsOpen() puts a File in front of each real file,
 * and fileRead() and fileWrite() decide whether to fail. The counts and switches are globals
 * shared by the connections of the process. Installation must happen on the main thread before a
 * database is opened, because the calling thread is remembered as the one whose reads and writes
 * can be made to fail.
 */
#include "faultvfs.h"

#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace faults {

namespace {

sqlite3_vfs *real = nullptr;
sqlite3_vfs vfs;
std::thread::id mainThread;

std::atomic<std::int64_t> mainWrites{0};
std::int64_t failAt = 0;            // 0: no write fails by count
std::int64_t diskBytes = 0;         // 0: no limit
bool readOnly = false;              // databases open as a write-protected file does
std::atomic<bool> readsFail{false}; // reads of the main thread fail

std::atomic<std::int64_t> allWrites{0}; // of every thread, for count-writes

// Armed by signals (or tear-write).
// Writes left until the one that tears (0: none).
std::atomic<int> writesBeforeDeath{0};
// Set in a signal handler, hence the type; the next main-thread write in fileWrite() uses it up.
volatile std::sig_atomic_t failNextWrite = 0;

// A database's files, by the database's name (the log and the index are the
// name and "-wal" / "-shm").
std::mutex sizesMutex;

// SQLite allocates the memory and knows only `base`, which must stay the first member for self()
// to cast back. The wrapped VFS's own file object lies directly behind this one, and `real` points
// to it.
struct File {
    sqlite3_file base;
    sqlite3_file *real;
    std::string database; // the database these bytes count against
};

// Maps a side file to its database: "a.db-wal" and "a.db" both give "a.db". SQLite passes a null
// name for temporary files, which gives an empty string.
std::string databaseOf(const char *name)
{
    std::string n = name ? name : "";
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const std::size_t len = std::strlen(suffix);
        if (n.size() > len && n.compare(n.size() - len, len, suffix) == 0)
            return n.substr(0, n.size() - len);
    }
    return n;
}

// The bytes the database's files hold now (a missing file holds none).
std::int64_t bytesOf(const std::string &database)
{
    std::int64_t total = 0;
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        struct stat st {};
        if (::stat((database + suffix).c_str(), &st) == 0)
            total += st.st_size;
    }
    return total;
}

File *self(sqlite3_file *f)
{
    return reinterpret_cast<File *>(f);
}

int fileClose(sqlite3_file *f)
{
    File *p = self(f);
    const int rc = p->real->pMethods ? p->real->pMethods->xClose(p->real) : SQLITE_OK;
    // vfsOpen() built this string with placement new, and SQLite frees the memory without running
    // destructors, so it is destroyed by hand.
    p->database.~basic_string();
    return rc;
}

int fileRead(sqlite3_file *f, void *buf, int n, sqlite3_int64 offset)
{
    if (readsFail.load() && std::this_thread::get_id() == mainThread)
        return SQLITE_IOERR_READ;
    return self(f)->real->pMethods->xRead(self(f)->real, buf, n, offset);
}

// Faults are tried in a fixed order: the torn write, then the main thread's failures, then the
// disk limit. A write is counted in allWrites even when it goes on to fail.
int fileWrite(sqlite3_file *f, const void *buf, int n, sqlite3_int64 offset)
{
    File *p = self(f);
    ++allWrites;
    if (tearThisWrite()) {
        // Half of the bytes reach the file, then the process is gone.
        p->real->pMethods->xWrite(p->real, buf, n / 2, offset);
        ::kill(::getpid(), SIGKILL);
        // Holds this thread until the kill takes effect, so SQLite gets no result for the torn
        // write.
        for (;;)
            ::pause();
    }
    if (std::this_thread::get_id() == mainThread) {
        // With fail-write=3 the third write fails and a retry, being the fourth, goes through. A
        // write failed by SIGUSR2 takes a number too: if that was the third, the fail-write
        // failure does not come again later.
        const std::int64_t count = ++mainWrites;
        if (failNextWrite) {
            failNextWrite = 0;
            return SQLITE_IOERR_WRITE;
        }
        if (failAt > 0 && count == failAt)
            return SQLITE_IOERR_WRITE;
    }
    if (diskBytes > 0) {
        // The lock covers both the measuring and the write, so two threads cannot each claim the
        // same last free bytes.
        std::lock_guard lock(sizesMutex);
        sqlite3_int64 size = 0;
        p->real->pMethods->xFileSize(p->real, &size);
        // Only bytes past the end of the file count: 4096 bytes at offset 8192 in a file of 10240
        // grow it by 2048. Overwriting in place is allowed even when the disk is full.
        const std::int64_t growth = offset + n > size ? offset + n - size : 0;
        if (growth > 0 && bytesOf(p->database) + growth > diskBytes)
            return SQLITE_FULL;
        return p->real->pMethods->xWrite(p->real, buf, n, offset);
    }
    return p->real->pMethods->xWrite(p->real, buf, n, offset);
}

// This and the methods down to fileUnfetch() only forward. They must pass the inner file, not `f`,
// because the wrapped VFS expects its own layout behind the pointer.
int fileTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    return self(f)->real->pMethods->xTruncate(self(f)->real, size);
}
int fileSync(sqlite3_file *f, int flags)
{
    return self(f)->real->pMethods->xSync(self(f)->real, flags);
}
int fileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return self(f)->real->pMethods->xFileSize(self(f)->real, size);
}
int fileLock(sqlite3_file *f, int level)
{
    return self(f)->real->pMethods->xLock(self(f)->real, level);
}
int fileUnlock(sqlite3_file *f, int level)
{
    return self(f)->real->pMethods->xUnlock(self(f)->real, level);
}
int fileCheckReserved(sqlite3_file *f, int *out)
{
    return self(f)->real->pMethods->xCheckReservedLock(self(f)->real, out);
}
int fileControl(sqlite3_file *f, int op, void *arg)
{
    return self(f)->real->pMethods->xFileControl(self(f)->real, op, arg);
}
int fileSectorSize(sqlite3_file *f)
{
    return self(f)->real->pMethods->xSectorSize(self(f)->real);
}
int fileDeviceCharacteristics(sqlite3_file *f)
{
    return self(f)->real->pMethods->xDeviceCharacteristics(self(f)->real);
}
int fileShmMap(sqlite3_file *f, int page, int size, int extend, void volatile **out)
{
    return self(f)->real->pMethods->xShmMap(self(f)->real, page, size, extend, out);
}
int fileShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return self(f)->real->pMethods->xShmLock(self(f)->real, offset, n, flags);
}
void fileShmBarrier(sqlite3_file *f)
{
    self(f)->real->pMethods->xShmBarrier(self(f)->real);
}
int fileShmUnmap(sqlite3_file *f, int deleteFlag)
{
    return self(f)->real->pMethods->xShmUnmap(self(f)->real, deleteFlag);
}
int fileFetch(sqlite3_file *f, sqlite3_int64 offset, int n, void **out)
{
    return self(f)->real->pMethods->xFetch(self(f)->real, offset, n, out);
}
int fileUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *p)
{
    return self(f)->real->pMethods->xUnfetch(self(f)->real, offset, p);
}

// The leading 3 is the structure's version: SQLite uses the shared-memory methods from version 2
// and xFetch and xUnfetch from version 3. The entries go by position, so their order must match
// sqlite3_io_methods.
const sqlite3_io_methods methods = {
    3,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckReserved,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    fileShmMap,
    fileShmLock,
    fileShmBarrier,
    fileShmUnmap,
    fileFetch,
    fileUnfetch,
};

int vfsOpen(sqlite3_vfs *, const char *name, sqlite3_file *f, int flags, int *outFlags)
{
    File *p = self(f);
    // SQLite calls xClose only if pMethods is set, even after a failed open. It stays null until
    // the string exists that fileClose() will destroy.
    p->base.pMethods = nullptr;
    p->real = reinterpret_cast<sqlite3_file *>(p + 1);
    // Logs, journals and temporary files keep their flags. CREATE is dropped as well, so a
    // database that does not exist yet fails to open.
    if (readOnly && (flags & SQLITE_OPEN_MAIN_DB) && (flags & SQLITE_OPEN_READWRITE)) {
        // What the platform's VFS does when the file may not be written: it
        // opens it to read only, and says so in the flags.
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    }
    const int rc = real->xOpen(real, name, p->real, flags, outFlags);
    if (rc != SQLITE_OK || !p->real->pMethods)
        return rc;
    new (&p->database) std::string(databaseOf(name));
    p->base.pMethods = &methods;
    return SQLITE_OK;
}

// Like the other vfs functions here, hands `real` to the wrapped VFS in place of the wrapper,
// since that VFS may find its own data through the pointer.
int vfsDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    return real->xDelete(real, name, syncDir);
}
int vfsAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return real->xAccess(real, name, flags, out);
}
int vfsFullPathname(sqlite3_vfs *, const char *name, int n, char *out)
{
    return real->xFullPathname(real, name, n, out);
}
void *vfsDlOpen(sqlite3_vfs *, const char *name)
{
    return real->xDlOpen(real, name);
}
void vfsDlError(sqlite3_vfs *, int n, char *out)
{
    real->xDlError(real, n, out);
}
void (*vfsDlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    return real->xDlSym(real, handle, symbol);
}
void vfsDlClose(sqlite3_vfs *, void *handle)
{
    real->xDlClose(real, handle);
}
int vfsRandomness(sqlite3_vfs *, int n, char *out)
{
    return real->xRandomness(real, n, out);
}
int vfsSleep(sqlite3_vfs *, int us)
{
    return real->xSleep(real, us);
}
int vfsCurrentTime(sqlite3_vfs *, double *out)
{
    return real->xCurrentTime(real, out);
}
int vfsGetLastError(sqlite3_vfs *, int n, char *out)
{
    return real->xGetLastError ? real->xGetLastError(real, n, out) : 0;
}
int vfsCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out)
{
    return real->xCurrentTimeInt64(real, out);
}

// Only sets flags, as little else is allowed in a signal handler; a later write acts on them.
void onSignal(int signal, siginfo_t *info, void *)
{
    if (signal == SIGUSR1) {
        // Sent with sigqueue, the signal says which write: 1 for the next.
        const int nth = info && info->si_code == SI_QUEUE ? info->si_value.sival_int : 1;
        // Replaces a count still running rather than adding to it; zero or less is taken as 1.
        writesBeforeDeath = nth > 0 ? nth : 1;
    } else {
        failNextWrite = 1;
    }
}

} // namespace

// Empty items are skipped, so an empty text installs the wrapper with no fault set. After a bad
// item nothing is registered, though settings read before it stay set.
bool installFaultVfs(const std::string &settings, std::string *error)
{
    std::stringstream in(settings);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (item.empty())
            continue;
        const auto eq = item.find('=');
        const std::string key = item.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
        try {
            // A number that cannot be parsed throws into the same catch as an unknown key, so
            // "fail-write=x" is reported whole.
            if (key == "fail-write")
                failAt = std::stoll(value);
            else if (key == "disk-bytes")
                diskBytes = std::stoll(value);
            else if (key == "read-only" && value.empty())
                readOnly = true;
            else if (key == "tear-write")
                writesBeforeDeath = std::stoi(value);
            else if (key == "count-writes" && value.empty())
                std::atexit(
                    [] { std::fprintf(stderr, "writes %lld\n", static_cast<long long>(allWrites.load())); });
            else
                throw std::invalid_argument(key);
        } catch (const std::exception &) {
            *error = "unknown fault setting \"" + item + "\"";
            return false;
        }
    }
    real = sqlite3_vfs_find(nullptr);
    if (!real) {
        *error = "no SQLite VFS to wrap";
        return false;
    }
    mainThread = std::this_thread::get_id();
    vfs = *real;
    vfs.iVersion = 3;
    // SQLite allocates this many bytes for each open file: room for a File and the wrapped VFS's
    // own object after it.
    vfs.szOsFile = int(sizeof(File)) + real->szOsFile;
    vfs.zName = "faults";
    vfs.pAppData = nullptr;
    vfs.pNext = nullptr;
    vfs.xOpen = vfsOpen;
    vfs.xDelete = vfsDelete;
    vfs.xAccess = vfsAccess;
    vfs.xFullPathname = vfsFullPathname;
    vfs.xDlOpen = vfsDlOpen;
    vfs.xDlError = vfsDlError;
    vfs.xDlSym = vfsDlSym;
    vfs.xDlClose = vfsDlClose;
    vfs.xRandomness = vfsRandomness;
    vfs.xSleep = vfsSleep;
    vfs.xCurrentTime = vfsCurrentTime;
    vfs.xGetLastError = vfsGetLastError;
    vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    vfs.xSetSystemCall = nullptr;
    vfs.xGetSystemCall = nullptr;
    vfs.xNextSystemCall = nullptr;
    struct sigaction action {};
    action.sa_sigaction = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_SIGINFO brings onSignal() the value sent with sigqueue; SA_RESTART lets many interrupted
    // system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    sigaction(SIGUSR1, &action, nullptr);
    sigaction(SIGUSR2, &action, nullptr);
    // SQLite keeps the pointer, so `vfs` has to outlive every connection; the 1 makes it the
    // default.
    return sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
}

void failReads(bool on)
{
    readsFail = on;
}

// Looks without counting, so send() can skip the socket check while nothing is armed and leave the
// count alone for other sockets.
bool tearArmed()
{
    return writesBeforeDeath.load() > 0;
}

// fetch_sub gives the value before subtracting: armed with 3, three calls see 3, 2 and 1, and only
// the last returns true. The load in front leaves an unarmed count at zero.
bool tearThisWrite()
{
    return writesBeforeDeath.load() > 0 && writesBeforeDeath.fetch_sub(1) == 1;
}

} // namespace faults
