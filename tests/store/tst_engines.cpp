// The SQL interface the store is written over, and the store's own opening,
// creating and upgrading: one table of cases, run on both engines (an SQLite
// file and a database on the test's PostgreSQL server).
#include "engines.h"
#include "pgserver.h"

#include "store/migrations.h"
#include "store/postgres.h"
#include "store/sqlite.h"
#include "store/store.h"

#include <QTest>

#include <cstring>

using namespace cmhost;
using testing::engines;
using testing::NewDatabases;

namespace {

// The statement of one engine that reads a schema object by name.
const char *indexQuery(Engine::Kind kind)
{
    // SQLite lists its indexes in sqlite_master and PostgreSQL in pg_indexes, so no one query
    // serves both. Both texts take the name as ?1 and give one count, so callers bind and read
    // them alike through single().
    return kind == Engine::Kind::SQLite
               ? "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?1"
               : "SELECT count(*) FROM pg_indexes WHERE indexname = ?1";
}

// Runs a query and gives the first column of its first row as an integer. A null parameter, the
// default, means that nothing is bound; an empty but non-null text would still be bound. A query
// without a row throws StoreError, so a missing row cannot pass for a 0.
qint64 single(Sql &sql, std::string_view text, const QString &parameter = {})
{
    Statement &s = sql.prepare(text);
    Use u(s);
    if (!parameter.isNull())
        s.bind(1, parameter);
    if (!s.step())
        throw StoreError("no row");
    return s.integer(0);
}

} // namespace

// Tests that check the Sql layer itself start from emptyEngine() and make their own scratch
// tables; those that check the store go through Store::create() and Store::open(). Each row names
// its engine and works on a database of its own, so a row may leave its database in whatever state
// it ends in.
class TestEngines : public QObject {
    Q_OBJECT
    NewDatabases databases;
    // An engine on a new, empty database (no tables, no marks).
    std::unique_ptr<Engine> emptyEngine(const QString &engine, QString *name)
    {
        *name = databases.name(engine);
        // The name is stored before the engine is made, so that a caller can open the same
        // database again later. For SQLite it is a file path used as it stands; for PostgreSQL it
        // is connection text that has to be parsed first.
        if (engine == QLatin1String("sqlite"))
            return SqliteEngine::createFile(*name);
        return PostgresEngine::connect(Location::parse(*name));
    }

private slots:
    void initTestCase()
    {
        // When initTestCase fails, Qt Test runs none of the test functions, so without the server
        // the SQLite rows do not run either.
        QVERIFY2(testpg::available(), "the PostgreSQL cases need the test server (ctest starts it)");
    }

    void statementsAreFoundByTheirText_data() { engines(); }
    void statementsAreFoundByTheirText()
    {
        QFETCH(QString, engine);
        QString name;
        Sql sql(emptyEngine(engine, &name));
        // One buffer holding two texts in turn: the second is not the first's statement.
        char text[] = "SELECT 1";
        QCOMPARE(single(sql, text), 1);
        // Index 7 is the digit, after the six letters of SELECT and a space. Address and length
        // stay the same, so a lookup that kept the pointer instead of the characters would answer
        // 1 again.
        text[7] = '2';
        QCOMPARE(single(sql, text), 2);
        // The same text from two places is one statement, prepared once.
        const std::string a = "SELECT 3", b = std::string("SELECT ") + "3";
        // The two strings have separate buffers with equal contents. Comparing the addresses of
        // the statements shows that one object is shared, which equal results would not show.
        QCOMPARE(&sql.prepare(a), &sql.prepare(b));
    }

    void parametersAndColumnsKeepTheirValues_data() { engines(); }
    void parametersAndColumnsKeepTheirValues()
    {
        QFETCH(QString, engine);
        QString name;
        Sql sql(emptyEngine(engine, &name));
        // {serial} is not SQL of either engine: it stands for a column type that numbers the rows
        // itself. The inserts below give no k and rely on that.
        sql.execute("CREATE TABLE scratch(k {serial}, t TEXT, n BIGINT, z TEXT)");
        // Quotes, a comment mark and both parameter notations would break the statement if the
        // value were pasted into its text. The emoji lies outside the 16-bit range, so it is two
        // UTF-16 units in QString and four bytes in UTF-8.
        const QString hostile = QStringLiteral("it's '?1'; DROP TABLE scratch; -- Chloé \U0001F600 $1");
        // This is 1099511627783, too large for 32 bits, so a value narrowed on the way in or out
        // comes back different.
        const qint64 big = (qint64(1) << 40) + 7;
        // The numbers are out of order on purpose: n takes ?2 and t takes ?1. Binding by place in
        // the text instead of by number would swap the two values.
        Statement &insert = sql.prepare("INSERT INTO scratch(n, t, z) VALUES(?2, ?1, ?3) RETURNING k");
        qint64 keys[2] = {};
        for (int i = 0; i < 2; ++i) {
            // The guard lives for one pass of the loop, and the same prepared statement is then
            // used again with new values: n is big in the first row and big + 1 in the second.
            Use u(insert);
            insert.bind(1, hostile).bind(2, big + i).bindNull(3);
            keys[i] = insert.returnedKey();
        }
        // Later rows must get greater keys, but nothing here asks for keys without gaps.
        QVERIFY(keys[1] > keys[0]);
        // A placeholder inside a quoted text is text, not a parameter.
        Statement &read = sql.prepare("SELECT k, t, n, z, '?1' AS q FROM scratch WHERE n = ?1 AND t <> '?2'");
        Use u(read);
        // One parameter is bound although the text shows three question marks with numbers, as two
        // of them stand inside quotes. n = big + 1 matches the second row alone, hence keys[1]
        // below and no further row at the second step().
        read.bind(1, big + 1);
        QVERIFY(read.step());
        QCOMPARE(read.columnCount(), 5);
        QCOMPARE(read.columnName(4), QStringLiteral("q"));
        QCOMPARE(read.integer(0), keys[1]);
        QCOMPARE(read.text(1), hostile);
        QCOMPARE(read.integer(2), big + 1);
        QVERIFY(read.isNull(3));
        QVERIFY(!read.isNull(1));
        QCOMPARE(read.text(4), QStringLiteral("?1"));
        QVERIFY(!read.step());
        Statement &update = sql.prepare("UPDATE scratch SET z = ?1 WHERE n >= ?2");
        // The guard of the read statement is still in scope here, so two different statements are
        // in use on one connection at once.
        Use w(update);
        update.bind(1, QStringLiteral("x")).bind(2, big);
        update.run();
        // The rows hold big and big + 1, and both satisfy n >= big, so two rows are changed.
        QCOMPARE(update.affected(), 2);
    }

    // Pairs five failing statements with both engines, so that the differing error codes of the
    // two must come out as the same StoreError kind. The kind is carried as an int, which QCOMPARE
    // can print when it differs.
    void failuresTellTheirKind_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("kind");
        for (const char *engine : {"sqlite", "postgresql"}) {
            const auto row = [&](const char *what, const char *sql, StoreError::Kind kind) {
                QTest::addRow("%s: %s", engine, what) << engine << sql << int(kind);
            };
            // The test's database has three contacts, so the SELECT yields three rows that all
            // carry position 1. They clash with one another, whatever users the database already
            // has.
            row("duplicate key",
                "INSERT INTO users(position, contact_id, name) SELECT 1, id, name FROM contacts",
                StoreError::Kind::Constraint);
            // No contact has the id 'nobody', so the reference fails. SQLite checks foreign keys
            // only on connections that have it switched on, so this row also shows that the
            // store's connection does.
            row("unknown contact",
                "INSERT INTO history(type, regarding, date_text, contact_id, manager, moment, "
                "recorded) VALUES('1', '', '', 'nobody', '', '', '')",
                StoreError::Kind::Constraint);
            // SQLite accepts NULL in a primary key that is not an INTEGER one unless the table
            // forbids it, while PostgreSQL refuses it by itself. This row holds both to the same
            // answer.
            row("missing value", "INSERT INTO contacts(id) VALUES(NULL)", StoreError::Kind::Constraint);
            row("check", "INSERT INTO aux_placements(name, place, which) VALUES('a', 'floor', 1)",
                StoreError::Kind::Constraint);
            // This one fails because the statement cannot be compiled, not because of the data, so
            // it must not be taken for a constraint.
            row("no such table", "SELECT * FROM nothing_here", StoreError::Kind::Other);
        }
    }
    void failuresTellTheirKind()
    {
        QFETCH(QString, engine);
        QFETCH(QString, sql);
        QFETCH(int, kind);
        const QString name = databases.name(engine);
        Store::create(name, DemoOptions{3, 1});
        auto store = Store::open(name);
        const std::string text = sql.toStdString();
        try {
            store->sql().execute(text);
            QFAIL("no failure");
        } catch (const StoreError &e) {
            QCOMPARE(int(e.kind()), kind);
        }
        // A statement fails the same way as a script.
        try {
            // prepare() and run() share one try block, so it does not matter which of them reports
            // the failure. It also runs on the connection that has just failed, which must
            // therefore still be usable.
            store->sql().prepare(text).run();
            QFAIL("no failure");
        } catch (const StoreError &e) {
            QCOMPARE(int(e.kind()), kind);
        }
    }

    void transactionsAreAllOrNothing_data() { engines(); }
    void transactionsAreAllOrNothing()
    {
        QFETCH(QString, engine);
        QString name;
        Sql sql(emptyEngine(engine, &name));
        sql.execute("CREATE TABLE scratch(k {serial}, t TEXT)");
        auto insert = [&](const char *t) {
            Statement &s = sql.prepare("INSERT INTO scratch(t) VALUES(?1)");
            Use u(s);
            s.bind(1, QString::fromLatin1(t)).run();
        };
        auto count = [&] { return single(sql, "SELECT count(*) FROM scratch"); };

        // The exception is not a StoreError, yet it has to undo the insert and reach the caller
        // with its own type.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, sql.transaction([&] {
            insert("a");
            throw std::runtime_error("not a database failure");
        }));
        QCOMPARE(count(), 0);
        // If the failed transaction were still open, the next one would begin inside it.
        QVERIFY(!sql.engine().inTransaction());

        // Another writer got in the way once: the body runs again, and what
        // its first run wrote is not kept twice.
        int runs = 0;
        // The first run inserts "b" and is rolled back, the second inserts it again and is
        // committed: two runs, one row. The counter lives outside the database and keeps its value
        // through the rollback, so a body given to transaction() must bear being run more than
        // once.
        sql.transaction([&] {
            insert("b");
            if (++runs == 1)
                throw StoreError("conflict", StoreError::Kind::Conflict);
        });
        QCOMPARE(runs, 2);
        QCOMPARE(count(), 1);

        // ... but not for ever, and never after another kind of failure.
        runs = 0;
        QVERIFY_THROWS_EXCEPTION(StoreError, sql.transaction([&] {
            ++runs;
            insert("c");
            throw StoreError("conflict", StoreError::Kind::Conflict);
        }));
        // The limit counts the first run too: the body runs Sql::attempts times in all, and then
        // the last conflict reaches the caller.
        QCOMPARE(runs, Sql::attempts);
        runs = 0;
        QVERIFY_THROWS_EXCEPTION(StoreError, sql.transaction([&] {
            ++runs;
            throw StoreError("constraint", StoreError::Kind::Constraint);
        }));
        QCOMPARE(runs, 1);
        // The one row is still "b" from above; no attempt to insert "c" has left anything behind.
        QCOMPARE(count(), 1);
    }

    void newKeysComeFromTheDatabase_data() { engines(); }
    void newKeysComeFromTheDatabase()
    {
        QFETCH(QString, engine);
        const QString name = databases.name(engine);
        Store::create(name, DemoOptions{3, 1});
        auto store = Store::open(name);
        const QString id = store->contactIds().at(1);
        HistoryRow row;
        row.contactId = id;
        row.when = QStringLiteral("2024-01-01T00:00:00");
        // The two calls run in the order written, so first is the older row. Both rows carry the
        // same moment, so the moment cannot decide their order in history() below; the key does.
        const qint64 first = store->addHistory(row), second = store->addHistory(row);
        // The leading 0 is the seq field of the new row. The database gives the real key, which
        // comes back as the return value and is compared with the stored row below.
        const qint64 attached =
            store->addAttachment(AttachmentRow{0, id, QStringLiteral("/x"), QStringLiteral("x"), 1, {}});
        QVERIFY(second > first);
        const auto history = store->history();
        QCOMPARE(history.size(), std::size_t(2));
        QCOMPARE(history.at(0).seq, first);
        QCOMPARE(history.at(1).seq, second);
        QCOMPARE(store->attachments().at(0).seq, attached);
    }

    // DemoOptions gives the number of contacts and then of users. The calls use different numbers,
    // 7 and 2 against 4 and 1, so the counts tell which create() made the contents.
    void createMakesAWholeDatabaseOnce_data() { engines(); }
    void createMakesAWholeDatabaseOnce()
    {
        QFETCH(QString, engine);
        const QString name = databases.name(engine);
        Store::create(name, DemoOptions{7, 2});
        QCOMPARE(Store::open(name)->contactIds().size(), std::size_t(7));
        try {
            Store::create(name, DemoOptions{4, 1});
            QFAIL("made twice");
        } catch (const StoreError &e) {
            QVERIFY2(QByteArray(e.what()).contains("already"), e.what());
        }
        QCOMPARE(Store::open(name)->contactIds().size(), std::size_t(7));
        // With the last argument true, the existing database is replaced, not added to: 4 contacts
        // are left, not 11. Their numbering starts at 1 again as well; rows merely deleted from a
        // PostgreSQL table would leave its sequence running on.
        Store::create(name, DemoOptions{4, 1}, true);
        auto store = Store::open(name);
        QCOMPARE(store->contactIds().size(), std::size_t(4));
        QCOMPARE(store->users().size(), std::size_t(1));
        // Database order is the order contacts were made in.
        QCOMPARE(single(store->sql(), "SELECT min(seq) FROM contacts"), 1);
    }

    // Uses PostgreSQL alone, where the database exists before create() is called and may already
    // hold the tables of another program.
    void createLeavesOthersDatabasesAlone()
    {
        const QString name = testpg::newDatabase();
        {
            Sql sql(PostgresEngine::connect(Location::parse(name)));
            sql.execute("CREATE TABLE invoices(n BIGINT)");
        }
        // Force replaces a contact database, but it gives no leave to clear tables that are not
        // the store's, so the answer is the same with and without it.
        for (bool force : {false, true}) {
            try {
                Store::create(name, DemoOptions{3, 1}, force);
                QFAIL("made in a database of another program");
            } catch (const StoreError &e) {
                QVERIFY2(QByteArray(e.what()).contains("not empty"), e.what());
            }
        }
        QVERIFY_THROWS_EXCEPTION(StoreError, Store::open(name));
    }

    void copyMovesEveryRow_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        for (const char *from : {"sqlite", "postgresql"})
            for (const char *to : {"sqlite", "postgresql"})
                QTest::addRow("%s to %s", from, to) << from << to;
    }
    void copyMovesEveryRow()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        const QString source = databases.name(from), target = databases.name(to);
        // The source is filled with values that are easily lost between engines: quotes, line
        // breaks, letters outside ASCII, a leap day, null texts and a number beyond 32 bits. It is
        // closed at the end of the block, before the copy starts.
        Store::create(source, DemoOptions{40, 3});
        {
            auto store = Store::open(source);
            const auto ids = store->contactIds();
            store->setFields(ids.at(5), {{field::Name, QStringLiteral("Zoë \"Q\" O'Brien; --")},
                                         {field::LastReach, QStringLiteral("2024-02-29T23:59:59")}});
            for (int i = 0; i < 30; ++i) {
                HistoryRow row;
                row.type = QString::number(i % 7);
                row.regarding = QStringLiteral("line one\nline two \u00e9 %1").arg(i);
                // The minute is padded to two digits, so 5 gives 10:05:00 and 29 gives 10:29:00.
                row.dateText = QStringLiteral("2/3/2024 10:%1:00 AM").arg(i, 2, 10, QLatin1Char('0'));
                // With 30 rows and 40 contacts the remainder is i itself, so the rows belong to 30
                // different contacts.
                row.contactId = ids.at(std::size_t(i) % ids.size());
                row.manager = ids.at(0);
                row.when = QStringLiteral("2024-02-03T10:%1:00").arg(i, 2, 10, QLatin1Char('0'));
                store->addHistory(row);
            }
            store->addAttachment(AttachmentRow{0,
                                               ids.at(2),
                                               QStringLiteral("/tmp/a b.pdf"),
                                               QStringLiteral("a b.pdf"),
                                               qint64(5) << 32,
                                               {}});
            store->putAux(AuxCommand{QStringLiteral("Quorvane"),
                                     QStringLiteral("/opt/q"),
                                     QStringLiteral("/opt"),
                                     QStringLiteral("Q"),
                                     QStringLiteral("tip"),
                                     QString(),
                                     QString(),
                                     3,
                                     {},
                                     {}});
            store->setPlaced(QStringLiteral("Quorvane"), Place::Menu, 2, true);
        }
        // copy() returns a sum, and checksum() works it out anew from the opened target. The two
        // must also agree between different engines, so the sum cannot depend on how an engine
        // stores its values.
        const DatabaseSum sum = Store::copy(source, target);
        auto copied = Store::open(target);
        const DatabaseSum again = copied->checksum();
        QCOMPARE(again.sha256, sum.sha256);
        QCOMPARE(again.rows, sum.rows);
        const auto history = std::find_if(sum.rows.begin(), sum.rows.end(),
                                          [](const auto &r) { return r.first == QLatin1String("history"); });
        QVERIFY(history != sum.rows.end());
        // Equal sums could also come from two empty databases; the 30 rows show that the history
        // was really counted.
        QCOMPARE(history->second, qint64(30));
        auto original = Store::open(source);
        QCOMPARE(copied->contacts().size(), std::size_t(40));
        QCOMPARE(copied->contact(original->contactIds().at(5))->name,
                 QStringLiteral("Zoë \"Q\" O'Brien; --"));
        QCOMPARE(copied->history().back().regarding, original->history().back().regarding);
        QCOMPARE(copied->attachments().at(0).size, qint64(5) << 32);
        QCOMPARE(copied->auxCommands().at(0).menus, QList<int>{2});
        // The copy's database goes on numbering after the copied rows.
        HistoryRow next;
        next.contactId = original->contactIds().at(0);
        next.when = QStringLiteral("2024-03-01T00:00:00");
        // In PostgreSQL, rows inserted with their keys given do not move the sequence on. Unless
        // the copy moves it, the next insert would get a key that a copied row already has.
        QCOMPARE(copied->addHistory(next), original->history().back().seq + 1);

        // Copied once: a second copy onto it is refused, and so is a copy onto itself.
        QVERIFY_THROWS_EXCEPTION(StoreError, Store::copy(source, target));
        // Refused even with force, since clearing the target first would destroy the source.
        QVERIFY_THROWS_EXCEPTION(StoreError, Store::copy(source, source, true));
        // Nor is a file replaced while a connection has it open.
        if (to == QLatin1String("sqlite"))
            QVERIFY_THROWS_EXCEPTION(StoreError, Store::copy(source, target, true));
        // The same forced copy succeeds once this connection is closed. The history row added to
        // the target above is gone afterwards, as the new sum equals the first one.
        copied.reset();
        QCOMPARE(Store::copy(source, target, true).sha256, sum.sha256);
    }

    void olderSchemaIsUpgraded_data() { engines(); }
    void olderSchemaIsUpgraded()
    {
        QFETCH(QString, engine);
        QString name;
        {
            // A database as the first cmhost made it.
            Sql sql(emptyEngine(engine, &name));
            sql.transaction([&] {
                // Applies the first migration alone and marks the database as version 1, the state
                // from which open() has to upgrade it.
                sql.execute(migrations()[0].sql);
                sql.engine().setMarks(1);
                sql.execute("INSERT INTO contacts(id, name) VALUES('C1', 'Ann'); "
                            "INSERT INTO users(position, contact_id, name) VALUES(1, 'C1', 'Ann')");
            });
            if (engine == QLatin1String("sqlite"))
                sql.engine().startWriting();
        }
        if (engine == QLatin1String("sqlite")) {
            // A reader never writes: it reads an upgraded copy.
            auto reader = Store::open(name, Store::Mode::ReadOnly);
            QCOMPARE(reader->users().at(0).name, QStringLiteral("Ann"));
            // Looking for the index shows that the schema objects are there, not just a higher
            // version number.
            QCOMPARE(single(reader->sql(), indexQuery(reader->engineKind()),
                            QStringLiteral("attachments_contact")),
                     1);
            reader.reset();
            Sql sql(SqliteEngine::open(name, false));
            // The file itself still says version 1, so the upgrade that the reader saw did not
            // reach it.
            QCOMPARE(sql.engine().marks().version, 1);
        } else {
            // On a server the reader refuses instead, with a message that names the older program.
            try {
                Store::open(name, Store::Mode::ReadOnly);
                QFAIL("a reader upgraded a shared database");
            } catch (const StoreError &e) {
                QVERIFY2(QByteArray(e.what()).contains("older cmhost"), e.what());
            }
        }
        auto store = Store::open(name);
        QCOMPARE(store->sql().engine().marks().version, Store::schemaVersion());
        QCOMPARE(single(store->sql(), indexQuery(store->engineKind()), QStringLiteral("attachments_contact")),
                 1);
        // The contact inserted under the old schema must come through the upgrade.
        QCOMPARE(store->contactIds(), std::vector<QString>{QStringLiteral("C1")});
        // A second opening finds nothing left to do.
        QCOMPARE(Store::open(name)->sql().engine().marks().version, Store::schemaVersion());
    }

    void foreignAndNewerDatabasesAreRefused_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("message");
        for (const char *engine : {"sqlite", "postgresql"}) {
            // -1 is not a version: it tells the test to leave the marks out, so the database holds
            // a table but nothing that names it as the store's.
            QTest::addRow("%s: no marks", engine) << engine << -1 << "is not a contact database";
            QTest::addRow("%s: newer schema", engine)
                << engine << 99 << "was made by a newer cmhost (schema 99)";
            QTest::addRow("%s: schema 0", engine) << engine << 0 << "unknown schema version";
        }
    }
    void foreignAndNewerDatabasesAreRefused()
    {
        QFETCH(QString, engine);
        QFETCH(int, version);
        QFETCH(QString, message);
        QString name;
        {
            Sql sql(emptyEngine(engine, &name));
            sql.transaction([&] {
                // The table makes sure that the database is not empty, so the refusal is about
                // whose it is or which version it has.
                sql.execute("CREATE TABLE t(n BIGINT)");
                if (version >= 0)
                    sql.engine().setMarks(version);
            });
        }
        // Both modes must refuse with the same message, so a reader does not get further than a
        // writer.
        for (auto mode : {Store::Mode::ReadWrite, Store::Mode::ReadOnly}) {
            try {
                Store::open(name, mode);
                QFAIL("opened");
            } catch (const StoreError &e) {
                QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestEngines)
#include "tst_engines.moc"
