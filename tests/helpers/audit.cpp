#include "audit.h"

#include <QFile>

#include <sqlite3.h>

#include <memory>

namespace testing {

namespace {

struct CloseDb {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;
struct Finalize {
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, Finalize>;

// Opened to write, as the next contact manager would: a log left by a killed
// one is recovered first.
Db openDb(const QString &file, QString *error)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(raw ? sqlite3_errmsg(raw) : "out of memory");
        return nullptr;
    }
    sqlite3_busy_timeout(raw, 10000);
    return db;
}

Stmt prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    return Stmt(s);
}

QString text(sqlite3_stmt *s, int col)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(s, col)) : QString();
}

QByteArray bytes(sqlite3_stmt *s, int col)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
    return p ? QByteArray(p, sqlite3_column_bytes(s, col)) : QByteArray("");
}

std::vector<ContactDates> contactsOf(sqlite3 *db)
{
    std::vector<ContactDates> out;
    Stmt s = prepare(db, "SELECT id, last_meeting, last_reach, last_attempt, letter_date FROM contacts "
                         "ORDER BY seq");
    while (s && sqlite3_step(s.get()) == SQLITE_ROW) {
        ContactDates c;
        c.id = text(s.get(), 0);
        for (int i = 0; i < 4; ++i)
            c.dates[std::size_t(i)] = text(s.get(), 1 + i);
        out.push_back(std::move(c));
    }
    return out;
}

// What the date field update leaves: the picked date when the stored one is
// empty or of an earlier day, the stored one otherwise.
QString advanced(const QString &stored, const QDate &picked)
{
    const QDate old = QDate::fromString(stored.left(10), Qt::ISODate);
    if (stored.isEmpty() || (old.isValid() && old < picked))
        return picked.toString(Qt::ISODate);
    return stored;
}

} // namespace

std::vector<ContactDates> readContacts(const QString &file, QString *error)
{
    Db db = openDb(file, error);
    return db ? contactsOf(db.get()) : std::vector<ContactDates>{};
}

int historyCount(const QString &file)
{
    Db db = openDb(file, nullptr);
    if (!db)
        return -1;
    Stmt s = prepare(db.get(), "SELECT count(*) FROM history");
    return s && sqlite3_step(s.get()) == SQLITE_ROW ? sqlite3_column_int(s.get(), 0) : -1;
}

QString userAt(const QString &file, int position)
{
    Db db = openDb(file, nullptr);
    if (!db)
        return {};
    Stmt s = prepare(db.get(), "SELECT contact_id FROM users WHERE position = ?1");
    sqlite3_bind_int(s.get(), 1, position);
    return s && sqlite3_step(s.get()) == SQLITE_ROW ? text(s.get(), 0) : QString();
}

Audit audit(const QString &file, const std::vector<ContactDates> &pristine, const ExpectedRecord &expected,
            int reached, int historyBefore)
{
    Audit a;
    QString error;
    Db db = openDb(file, &error);
    if (!db) {
        a.problems << QStringLiteral("cannot open: %1").arg(error);
        return a;
    }
    a.opened = true;
    auto problem = [&](const QString &p) {
        if (a.problems.size() < 5)
            a.problems << p;
    };
    {
        Stmt s = prepare(db.get(), "PRAGMA integrity_check");
        QStringList lines;
        while (s && sqlite3_step(s.get()) == SQLITE_ROW)
            lines << text(s.get(), 0);
        a.integrity = lines.join(QLatin1Char('\n'));
        if (a.integrity != QLatin1String("ok"))
            problem(QStringLiteral("integrity check: %1").arg(a.integrity.left(200)));
    }

    // The records, in the walk's order: contact i gets the ith.
    Stmt h = prepare(db.get(), "SELECT type, regarding, date_text, contact_id, manager FROM history "
                               "ORDER BY seq LIMIT -1 OFFSET ?1");
    sqlite3_bind_int(h.get(), 1, historyBefore);
    while (h && sqlite3_step(h.get()) == SQLITE_ROW) {
        const std::size_t i = std::size_t(a.records++);
        const QString contact = i < pristine.size() ? pristine[i].id : QString();
        const bool whole = text(h.get(), 0) == expected.type && bytes(h.get(), 1) == expected.regarding &&
                           text(h.get(), 2) == expected.dateText && text(h.get(), 3) == contact &&
                           text(h.get(), 4) == expected.manager;
        if (!whole) {
            ++a.halfRecords;
            problem(QStringLiteral("record %1 (contact %2): type \"%3\", %4 bytes of regarding, date \"%5\", "
                                   "contact \"%6\", manager \"%7\"")
                        .arg(i + 1)
                        .arg(contact, text(h.get(), 0))
                        .arg(bytes(h.get(), 1).size())
                        .arg(text(h.get(), 2), text(h.get(), 3), text(h.get(), 4)));
        }
    }
    if (a.records > reached) {
        a.halfRecords += a.records - reached;
        problem(QStringLiteral("%1 records for %2 contacts reached").arg(a.records).arg(reached));
    }
    // Every contact the walk left behind got its record; the one in hand may not have.
    if (a.records < reached - 1) {
        a.lost = reached - 1 - a.records;
        problem(QStringLiteral("%1 records for %2 contacts passed").arg(a.records).arg(reached - 1));
    }

    const int field = expected.sysField.isEmpty() ? -1 : expected.sysField.toInt() - 41;
    const std::vector<ContactDates> now = contactsOf(db.get());
    for (std::size_t i = 0; i < now.size() && i < pristine.size(); ++i) {
        for (int f = 0; f < 4; ++f) {
            const QString &before = pristine[i].dates[std::size_t(f)];
            const QString &after = now[i].dates[std::size_t(f)];
            const bool inHand = int(i) == reached - 1 && int(i) >= a.records;
            if (int(i) >= reached || f != field) {
                if (after != before) {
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
