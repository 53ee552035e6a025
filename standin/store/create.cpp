// A new database, filled with demo contacts and users.
#include "store/migrations.h"
#include "store/postgres.h"
#include "store/sqlite.h"
#include "store/store.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>
#include <set>

namespace cmhost {

namespace {

// Deterministic, opaque contact IDs: the bits of a number well mixed.
QString makeId(quint64 n)
{
    // Unsigned arithmetic wraps at 64 bits, and each step can be undone (an xor with a right
    // shift, a product with an odd number), so two different n never give the same z.
    quint64 z = n + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return contactIdOf(z);
}

const char *const firstNames[] = {"Alice", "Bruno",  "Chloé", "Dmitri", "Elena",  "Farid", "Grace",
                                  "Hugo",  "Ingrid", "Jonas", "Keiko",  "Liam",   "Maya",  "Nils",
                                  "Olga",  "Pablo",  "Quinn", "Rosa",   "Samuel", "Tara",  "Ugo"};
const char *const lastNames[] = {"Martin", "Okafor",  "Lindqvist", "Dubois",  "Novak",   "García", "Hughes",
                                 "Kowal",  "Ferrari", "Nakamura",  "Schmidt", "Brennan", "Moreau", "Silva",
                                 "Larsen", "Petrov",  "Walsh",     "Yilmaz",  "Costa",   "Fischer"};
const char *const companies[] = {"Northwind Traders", "Blue Heron Ltd",  "Castellan & Co",
                                 "Delta Optics",      "Evergreen Foods", "Fjord Shipping",
                                 "Granite Works",     "Harbour Lights",  ""};

} // namespace

// Runs inside makeNew's transaction, on tables migrate has just made. Contacts go in before users
// because users.contact_id references contacts(id).
void Store::fillDemo(const DemoOptions &options)
{
    std::set<QString> used;
    std::vector<QString> ids;
    quint64 salt = 0;
    for (int i = 0; i < options.contacts; ++i) {
        QString id = makeId(quint64(i) + salt);
        // An ID already taken is made again with a larger salt. The salt is kept for the contacts
        // that follow, and the IDs still come out the same on each run.
        while (used.count(id))
            id = makeId(quint64(i) + (salt += 1000003));
        used.insert(id);
        ids.push_back(id);
    }
    // Database order is the order of insertion: the database assigns seq.
    auto &insert = prepare("INSERT INTO contacts(id, name, company, manager, contact_type, "
                           "last_meeting, last_reach, last_attempt, letter_date) "
                           "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    const int nf = int(std::size(firstNames)), nl = int(std::size(lastNames)), nc = int(std::size(companies));
    const QDate base(2023, 1, 2);
    for (int i = 0; i < options.contacts; ++i) {
        // The i / nf term moves the last name on by one at each new round of first names. Contact
        // 0 is Alice Martin; contact 21 is Alice again, with (147 + 1) % 20 = 8, Ferrari. Full
        // names repeat after 105 contacts, where (735 + 5) % 20 is 0 again, so a name does not
        // identify a contact.
        const QString name = QStringLiteral("%1 %2").arg(QString::fromUtf8(firstNames[i % nf]),
                                                         QString::fromUtf8(lastNames[(i * 7 + i / nf) % nl]));
        // A set date falls within 540 days from base: for i = 1 and offset 11 it is day 48,
        // 2023-02-19. An unset one goes in as an empty string, not through bindNull, since these
        // columns are NOT NULL.
        auto dateIf = [&](bool set, int offset) {
            return set ? base.addDays((i * 37 + offset) % 540).toString(Qt::ISODate) : QString();
        };
        Use u(insert);
        insert.bind(1, ids[std::size_t(i)])
            .bind(2, name)
            .bind(3, QString::fromUtf8(companies[(i * 5) % nc]))
            .bind(4, ids[std::size_t(i % options.users)])
            .bind(5, i < options.users ? QStringLiteral("2") : QString())
            .bind(6, dateIf(i % 4 == 1, 11))
            .bind(7, dateIf(i % 3 == 0, 23))
            .bind(8, dateIf(i % 5 == 2, 5))
            .bind(9, dateIf(i % 6 == 3, 41));
        insert.run();
    }
    auto &user = prepare("INSERT INTO users(position, contact_id, name) "
                         "SELECT ?1, id, name FROM contacts WHERE id = ?2");
    for (int i = 0; i < options.users; ++i) {
        Use u(user);
        user.bind(1, qint64(i + 1)).bind(2, ids[std::size_t(i)]);
        user.run();
    }
}

void Store::create(const QString &name, const DemoOptions &options, bool replace)
{
    if (options.contacts < 1 || options.contacts > 1000000)
        throw StoreError("the number of contacts must be between 1 and 1000000");
    // fillDemo counts on these bounds: i % options.users must not divide by zero, and the users
    // are the first contacts, so ids must hold at least that many. Checked before makeNew, so a
    // bad count leaves an existing database as it is.
    if (options.users < 1 || options.users > options.contacts || options.users > 32767)
        throw StoreError("the number of users must be between 1 and the number of contacts (at most 32767)");
    makeNew(name, replace, [&](Store &store) { store.fillDemo(options); });
}

void Store::makeNew(const QString &name, bool replace, const std::function<void(Store &)> &fill)
{
    Location location = Location::parse(name);
    if (!location.isFile()) {
        // On a server: made whole in one transaction, or not at all.
        auto engine = PostgresEngine::connect(location);
        // Taken before the move: from the next line on the Store owns the engine, and the
        // reference is good for as long as the Store lives.
        PostgresEngine &server = *engine;
        Store store(std::move(engine), location);
        const std::string shown = store.path().toStdString();
        store.transaction([&] {
            // Locked before the look at the tables: otherwise two creates could both find the
            // database empty and then both make tables.
            server.lockSchema();
            if (!server.isEmpty()) {
                // Tables without the marks of a contact database are refused even with replace.
                if (!server.marks().ours)
                    throw StoreError(shown +
                                     " is not empty: cmhost makes a contact database only in a database "
                                     "without tables");
                if (!replace)
                    throw StoreError(shown + " already holds a contact database (use --force to replace it)");
                // In the same transaction as the refill, so a failure in migrate or fill brings
                // the old database back.
                server.dropContactDatabase();
            }
            migrate(store.sql_, 0);
            fill(store);
        });
        return;
    }
    const QString path = location.target();
    const QFileInfo info(path);
    if (info.exists() && !replace)
        throw StoreError(path.toStdString() + " already exists (use --force to replace it)");
    if (info.exists() && !info.isFile())
        throw StoreError(path.toStdString() + " is not a file");
    // Replacing a database under the process that serves it would take its
    // log away, and with it every write it has not folded in yet.
    if (info.exists() && SqliteEngine::openElsewhere(info.absoluteFilePath()))
        throw StoreError(path.toStdString() +
                         " is in use (a contact manager serving it, or another program): it cannot be "
                         "replaced now");
    const QDir dir = info.absoluteDir();
    if (!dir.exists())
        throw StoreError("no such folder: " + dir.path().toStdString());

    // Built beside the target under a temporary name, then renamed into place.
    const QString temp =
        dir.filePath(QStringLiteral(".%1.%2.tmp")
                         .arg(info.fileName())
                         .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
    auto removeTemp = [&] {
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(temp + QLatin1String(suffix));
    };
    // The Store lives inside this block, so on success and on an exception alike it is destroyed
    // before the rename or removeTemp below.
    try {
        auto engine = SqliteEngine::createFile(temp);
        Store store(std::move(engine), Location::parse(temp));
        // The transaction has ended before startWriting is called: SQLite cannot change to WAL
        // mode inside one.
        store.transaction([&] {
            migrate(store.sql_, 0);
            fill(store);
        });
        // In WAL mode from the start, as a served file is.
        store.sql_.engine().startWriting();
        // ~Store closes the file; the log is folded in and removed.
    } catch (...) {
        removeTemp();
        throw;
    }
    // The log and index of a replaced database belong to its old content:
    // left beside the new file, they would be read as part of it.
    if (replace)
        for (const char *suffix : {"-wal", "-shm", "-journal"})
            QFile::remove(info.absoluteFilePath() + QLatin1String(suffix));
    // The temporary file is in the target's folder, hence on the same file system, where POSIX
    // rename replaces an existing target in one step; QFile::rename would refuse it.
    if (std::rename(QFile::encodeName(temp).constData(),
                    QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        removeTemp();
        throw StoreError("cannot move the new database into place at " + path.toStdString());
    }
}

} // namespace cmhost
