// The recordings the kill tests cut short: one 1,000-contact database made
// once (a file, or a database on the test server) and copied for each seed;
// each seed picks an activity, a regarding text, a record manager and the
// call at which one side dies.
//
// Seeds: QUORVANE_KILL_SEEDS seeds (100 unless set) from 1, or only the seed
// QUORVANE_KILL_SEED when set (to rerun a failure). On a server,
// QUORVANE_KILL_SERVER_SEEDS when set (the sanitizer run takes fewer there).
#pragma once

#include "audit.h"
#include "cmhost.h"
#include "recorderrun.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <array>
#include <vector>

namespace testing {

// An activity and result, with what the catalogue makes of them.
struct Activity {
    const char *name;
    int result;
    const char *type;
    const char *field; // the date field it advances ("" for none)
};
inline constexpr std::array<Activity, 4> activities{{
    {"Call", 0, "1", "42"},
    {"Note", -1, "100", ""},
    {"Meeting", 0, "6", "41"},
    {"Letter", 0, "5", "44"},
}};

// How a seed's recording is cut short.
enum class Cut {
    KillHost,  // the contact manager is killed (SIGKILL) before the call
    TornWrite, // the contact manager dies half-way through a write to the database
    KillSelf,  // the program is killed (SIGKILL) before the call
};

struct KillCase {
    quint64 seed = 0;
    std::size_t activity = 0;
    int regarding = 0; // a kind of regardingText()
    int manager = 1;
    qint64 at = 1;  // the call, counted from 1 from the press of OK
    int writes = 1; // TornWrite: the write from the call on that tears (1 for the next)
    Cut cut = Cut::KillHost;
    QString describe() const;
};

// Kind 0: 64 KiB (65,536 UTF-16 code units) of Latin and non-Latin letters,
// symbols and line breaks; then several lines, empty, short non-Latin, 1 KiB.
inline constexpr int regardingKinds = 5;
QString regardingText(int kind);

// The seeds to run.

// Where the database is: a file, or a database on the test server.
enum class Where { File, Server };

// The seeds to run on a file or on a server.
std::vector<quint64> killSeeds(Where where = Where::File);

class KillBench {
public:
    static constexpr int contacts = 1000;

    explicit KillBench(Where where = Where::File) : where_(where) {}
    Where where() const { return where_; }

    // Makes the database and the regarding files; false with the reason.
    bool prepare(QString *error);
    // The database made (a file's path, or a server's connection text).
    const QString &pristine() const { return pristine_; }
    const std::vector<ContactDates> &contactDates() const { return dates_; }

    // A copy of the database for `host` to serve (the host's own file, or a
    // new database on the server), served with the host's application
    // folder; its name, or nothing with the reason in host.lastError.
    QString serveCopy(CmHost &host);
    // Lets go of a copy (a server's is dropped).
    void discard(const QString &copy);

    // Records a whole walk of each activity into a contact manager (the
    // executable `cmhost`, or the default when empty) serving a copy of the
    // database, to learn how many calls each makes. False with the reason.
    bool calibrate(const QString &cmhost, QString *error);
    qint64 wholeWalk(std::size_t activity) const { return calls_[activity]; }

    // A seed's case; `cuts` are the ways it may be cut short.
    KillCase draw(quint64 seed, const std::vector<Cut> &cuts) const;
    // The recorder's command line for the case, against `host`; `pid` is the
    // process to signal (the contact manager's, for the host's cuts).
    QStringList recorderArgs(const KillCase &c, const QString &folder, qint64 pid) const;
    // What each record of the case must hold, from the database (the record
    // manager) and what the recorder said (the date and time).
    ExpectedRecord expected(const KillCase &c, const RecorderRun &run, const QString &database) const;

private:
    bool calibrate(std::size_t activity, const QString &folder, const QString &file, QString *error);

    Where where_;
    QTemporaryDir dir_;
    QString pristine_;
    std::vector<ContactDates> dates_;
    std::array<qint64, activities.size()> calls_{};
};

} // namespace testing
