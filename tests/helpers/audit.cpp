/*
 * Reads a contact database through SQLite or libpq and compares what a recording left in it with
 * the state captured beforehand. The opener picks the engine, and everything after it works on one
 * interface that pushes rows into a callback, so the checks share their SQL wherever both engines
 * understand it. The contact list and history count have to be taken before the recording starts,
 * since the audit can judge only by difference. Each free function opens its own connection and
 * closes it on return.
 */
#include "audit.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <memory>

namespace testing {

namespace {

// Owns the SQLite connection it is given and closes it on destruction.
class FileReader : public DatabaseReader {
public:
    explicit FileReader(sqlite3 *db) : db_(db) {}
    ~FileReader() override { sqlite3_close_v2(db_); }
    bool isFile() const override { return true; }
    bool each(const char *sql, const QList<QByteArray> &parameters,
              const std::function<void(const Row &)> &row, QString *error) override
    {
        sqlite3_stmt *raw = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &raw, nullptr) != SQLITE_OK)
            return failed(error);
        // Finalizes the statement on every way out. The error text is fetched before this runs, so
        // it still describes the failed step.
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> s(raw, sqlite3_finalize);
        // SQLite counts parameters from 1, the list from 0. SQLITE_TRANSIENT makes SQLite copy the
        // bytes. Everything is bound as text, so a query that needs a number has to cast.
        for (int i = 0; i < parameters.size(); ++i)
            sqlite3_bind_text(raw, i + 1, parameters[i].constData(), int(parameters[i].size()),
                              SQLITE_TRANSIENT);
        // Reads whichever row the statement stands on, so it is valid only during the callback.
        // The text is fetched before its length because the conversion to text can change the byte
        // count. NULL comes out as "".
        const Row read = [raw](int column) {
            const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(raw, column));
            return p ? QByteArray(p, sqlite3_column_bytes(raw, column)) : QByteArray("");
        };
        int rc;
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
            row(read);
        return rc == SQLITE_DONE || failed(error);
    }

private:
    bool failed(QString *error)
    {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(db_));
        return false;
    }
    sqlite3 *db_;
};

// Owns the libpq connection it is given and finishes it on destruction.
class ServerReader : public DatabaseReader {
public:
    explicit ServerReader(PGconn *conn) : conn_(conn) {}
    ~ServerReader() override { PQfinish(conn_); }
    bool isFile() const override { return false; }
    bool each(const char *sql, const QList<QByteArray> &parameters,
              const std::function<void(const Row &)> &row, QString *error) override
    {
        // ?N is $N to the server.
        QByteArray text(sql);
        for (int i = int(parameters.size()); i >= 1; --i)
            text.replace("?" + QByteArray::number(i), "$" + QByteArray::number(i));
        // The pointers borrow from the parameter list, which outlives the send. With no lengths or
        // formats passed, libpq takes each value as text ending at its first zero byte.
        std::vector<const char *> values;
        for (const auto &p : parameters)
            values.push_back(p.constData());
        // Row by row: a history of long texts need not be held at once.
        if (!PQsendQueryParams(conn_, text.constData(), int(values.size()), nullptr, values.data(), nullptr,
                               nullptr, 0) ||
            !PQsetSingleRowMode(conn_))
            return failed(error, nullptr);
        // The results are drained until libpq returns null, even after an error, because the
        // connection accepts no new command before that.
        bool ok = true;
        while (PGresult *r = PQgetResult(conn_)) {
            const auto status = PQresultStatus(r);
            // In single-row mode each such result holds exactly one row, hence row 0 below. A
            // final result without rows marks the end.
            if (status == PGRES_SINGLE_TUPLE) {
                row([r](int column) {
                    return QByteArray(PQgetvalue(r, 0, column), PQgetlength(r, 0, column));
                });
            } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && ok) {
                // Only the first error is reported; later ones don't overwrite it.
                ok = failed(error, r);
            }
            // The accessor handed to the callback reads from this result, so it must not be kept
            // past the call.
            PQclear(r);
        }
        return ok;
    }

private:
    // With a result at hand its own message is used; without one, as when sending fails, the
    // connection's.
    bool failed(QString *error, const PGresult *r)
    {
        if (error)
            *error = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_)).trimmed();
        return false;
    }
    PGconn *conn_;
};

} // namespace

// An existing file is opened with SQLite; anything else is taken as a server's connection text. A
// mistyped path therefore ends in a connection error from libpq, not in a missing file message.
std::unique_ptr<DatabaseReader> DatabaseReader::open(const QString &database, QString *error)
{
    if (QFileInfo(database).isFile()) {
        sqlite3 *raw = nullptr;
        const int rc =
            sqlite3_open_v2(QFile::encodeName(database).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK) {
            if (error)
                *error = QString::fromUtf8(raw ? sqlite3_errmsg(raw) : "out of memory");
            // SQLite can hand back a connection even when opening fails, and it has to be closed
            // after its message is read. Closing null does nothing.
            sqlite3_close_v2(raw);
            return nullptr;
        }
        // Waits up to 10 seconds for another connection's lock instead of failing at once.
        sqlite3_busy_timeout(raw, 10000);
        return std::make_unique<FileReader>(raw);
    }
    PGconn *conn = PQconnectdb(database.toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        if (error)
            *error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        // libpq requires this even for a connection that failed.
        PQfinish(conn);
        return nullptr;
    }
    return std::make_unique<ServerReader>(conn);
}

// The callback cannot stop the query, so all rows are read and only the first is kept. A failed
// query also gives "", which the callers that convert to a number see as 0.
QByteArray DatabaseReader::value(const char *sql, const QList<QByteArray> &parameters)
{
    QByteArray first;
    // A separate flag is needed because the first row may itself hold "": for the rows "" and "x"
    // the answer is "".
    bool seen = false;
    each(sql, parameters, [&](const Row &r) {
        if (!seen)
            first = r(0);
        seen = true;
    });
    return first;
}

namespace {

std::vector<ContactDates> contactsOf(DatabaseReader &db)
{
    std::vector<ContactDates> out;
    db.each("SELECT id, last_meeting, last_reach, last_attempt, letter_date FROM contacts ORDER BY seq", {},
            [&](const DatabaseReader::Row &r) {
                ContactDates c;
                c.id = QString::fromUtf8(r(0));
                // Columns 1 to 4 fill dates 0 to 3, which are fields 41 to 44.
                for (int i = 0; i < 4; ++i)
                    c.dates[std::size_t(i)] = QString::fromUtf8(r(1 + i));
                out.push_back(std::move(c));
            });
    return out;
}

// What the date field update leaves: the picked date when the stored one is
// empty or of an earlier day, the stored one otherwise.
QString advanced(const QString &stored, const QDate &picked)
{
    // Only the day is compared. A stored "2024-03-05 09:30" gives way to a pick of 2024-03-07 but
    // stays, time included, for a pick of 2024-03-05. Text that doesn't parse as a date is kept
    // too.
    const QDate old = QDate::fromString(stored.left(10), Qt::ISODate);
    if (stored.isEmpty() || (old.isValid() && old < picked))
        return picked.toString(Qt::ISODate);
    return stored;
}

} // namespace

std::vector<ContactDates> readContacts(const QString &database, QString *error)
{
    auto db = DatabaseReader::open(database, error);
    return db ? contactsOf(*db) : std::vector<ContactDates>{};
}

// Gives -1 when the database cannot be opened, which keeps that apart from an empty history.
int historyCount(const QString &database)
{
    auto db = DatabaseReader::open(database);
    return db ? db->value("SELECT count(*) FROM history").toInt() : -1;
}

QString userAt(const QString &database, int position)
{
    auto db = DatabaseReader::open(database);
    // Parameters arrive as text, so the column is cast to match. An unknown position gives "".
    return db ? QString::fromUtf8(db->value("SELECT contact_id FROM users WHERE CAST(position AS TEXT) = ?1",
                                            {QByteArray::number(position)}))
              : QString();
}

QString leftOnServer(const QString &database, int timeoutMs)
{
    auto db = DatabaseReader::open(database);
    if (!db)
        return QStringLiteral("cannot connect");
    // The reader's own session is connected to the same database and must not be counted.
    const char *const sessions = "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                 "AND pid <> pg_backend_pid()";
    QDeadlineTimer deadline(timeoutMs);
    // Polls every 20 ms and stops early once the others are gone; the count is then taken afresh
    // for the report.
    while (db->value(sessions).toInt() > 0 && !deadline.hasExpired())
        QThread::msleep(20);
    QStringList left;
    if (const int n = db->value(sessions).toInt(); n > 0)
        left << QStringLiteral("%1 sessions still connected").arg(n);
    // pg_locks covers the whole server, so the query keeps to advisory locks of this database.
    const int locks = db->value("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND database = "
                                "(SELECT oid FROM pg_database WHERE datname = current_database())")
                          .toInt();
    if (locks > 0)
        left << QStringLiteral("%1 record locks still held").arg(locks);
    return left.join(QLatin1String(", "));
}

Audit audit(const QString &database, const std::vector<ContactDates> &pristine,
            const ExpectedRecord &expected, int reached, int historyBefore)
{
    Audit a;
    QString error;
    auto db = DatabaseReader::open(database, &error);
    if (!db) {
        a.problems << QStringLiteral("cannot open: %1").arg(error);
        return a;
    }
    a.opened = true;
    a.file = db->isFile();
    // Keeps the first five messages only; the counters go on counting beyond that.
    auto problem = [&](const QString &p) {
        if (a.problems.size() < 5)
            a.problems << p;
    };
    if (a.file) {
        // A sound file yields the single row "ok", a damaged one a row per finding. If the check
        // itself fails with no rows, the text stays empty and counts as a problem as well.
        QStringList lines;
        db->each("PRAGMA integrity_check", {},
                 [&](const DatabaseReader::Row &r) { lines << QString::fromUtf8(r(0)); });
        a.integrity = lines.join(QLatin1Char('\n'));
        if (a.integrity != QLatin1String("ok"))
            problem(QStringLiteral("integrity check: %1").arg(a.integrity.left(200)));
    }

    // The records, in the walk's order: contact i gets the ith.
    const bool read = db->each(
        "SELECT type, regarding, date_text, contact_id, manager FROM history ORDER BY seq LIMIT 1000000000 "
        "OFFSET CAST(?1 AS INTEGER)",
        {QByteArray::number(historyBefore)},
        [&](const DatabaseReader::Row &r) {
            // The offset has skipped the older records: with 10 before, the eleventh is i = 0 and
            // must belong to the first contact. The huge limit is there because SQLite accepts
            // OFFSET only after LIMIT.
            const std::size_t i = std::size_t(a.records++);
            const QString contact = i < pristine.size() ? pristine[i].id : QString();
            const QString type = QString::fromUtf8(r(0)), date = QString::fromUtf8(r(2)),
                          id = QString::fromUtf8(r(3)), manager = QString::fromUtf8(r(4));
            // Kept as bytes, so the comparison is exact and not subject to decoding.
            const QByteArray regarding = r(1);
            const bool whole = type == expected.type && regarding == expected.regarding &&
                               date == expected.dateText && id == contact && manager == expected.manager;
            if (!whole) {
                ++a.halfRecords;
                problem(
                    QStringLiteral("record %1 (contact %2): type \"%3\", %4 bytes of regarding, date \"%5\", "
                                   "contact \"%6\", manager \"%7\"")
                        .arg(i + 1)
                        .arg(contact, type)
                        .arg(regarding.size())
                        .arg(date, id, manager));
            }
        },
        &error);
    if (!read)
        problem(QStringLiteral("cannot read the records: %1").arg(error));
    if (a.records > reached) {
        // With 5 records for 3 contacts reached this adds 2, on top of those already counted as
        // not whole.
        a.halfRecords += a.records - reached;
        problem(QStringLiteral("%1 records for %2 contacts reached").arg(a.records).arg(reached));
    }
    // Every contact the walk left behind got its record; the one in hand may not have.
    if (a.records < reached - 1) {
        // With 5 reached, 4 were passed: 3 records mean 1 lost, while 4 records mean none, the
        // fifth contact being still in hand.
        a.lost = reached - 1 - a.records;
        problem(QStringLiteral("%1 records for %2 contacts passed").arg(a.records).arg(reached - 1));
    }

    // "42" becomes index 1. With no field, -1 matches no index, so any changed date counts as
    // wrong.
    const int field = expected.sysField.isEmpty() ? -1 : expected.sysField.toInt() - 41;
    const std::vector<ContactDates> now = contactsOf(*db);
    for (std::size_t i = 0; i < now.size() && i < pristine.size(); ++i) {
        for (int f = 0; f < 4; ++f) {
            const QString &before = pristine[i].dates[std::size_t(f)];
            const QString &after = now[i].dates[std::size_t(f)];
            // With 5 reached and 4 records, contact index 4 is in hand and its date may be old or
            // advanced. Once its record exists, the date must be advanced.
            const bool inHand = int(i) == reached - 1 && int(i) >= a.records;
            // Two cases must show no change: contacts not yet reached, and the other fields of
            // those that were.
            if (int(i) >= reached || f != field) {
                if (after != before) {
                    // The conditional picks which counter to raise: ahead for an unreached
                    // contact, wrong for a reached one.
                    ++(int(i) >= reached ? a.datesAhead : a.datesWrong);
                    problem(QStringLiteral("contact %1 (%2): field %3 went from \"%4\" to \"%5\"")
                                .arg(i + 1)
                                .arg(now[i].id)
                                .arg(41 + f)
                                .arg(before, after));
                }
            } else if (after != advanced(before, expected.picked) && !(inHand && after == before)) {
                ++a.datesWrong;
                problem(QStringLiteral("contact %1 (%2): field %3 is \"%4\", was \"%5\"")
                            .arg(i + 1)
                            .arg(now[i].id)
                            .arg(41 + f)
                            .arg(after, before));
            }
        }
    }
    return a;
}

} // namespace testing
