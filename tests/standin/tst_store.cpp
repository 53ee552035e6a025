// The stand-in's database file: made whole or not at all, versioned, and
// every write visible to another reader as soon as the call returns.
#include "store/store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace cmhost;

namespace {
// Goes through SQLite directly instead of Store, so a test can change a file in ways Store itself
// would not. The connection is closed again before the test opens the file with Store.
void setPragma(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}
} // namespace

// QTest runs the private slots in the order they are declared, and a slot with a _data twin runs
// once per row. One temporary folder serves them all, so each test works on a file name of its
// own.
class TestStore : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString path(const char *name) { return dir.filePath(QLatin1String(name)); }

private slots:
    void createMakesTheWholeFileAndNothingElse()
    {
        const QString file = path("a.cmdb");
        Store::create(file, DemoOptions{40, 5});
        auto store = Store::open(file);
        // Users are contacts too: 40 contacts with 5 users gives 40 ids, not 45, and the loop
        // finds each user's id among them.
        QCOMPARE(store->contactIds().size(), std::size_t(40));
        QCOMPARE(store->users().size(), std::size_t(5));
        for (const auto &u : store->users())
            QVERIFY(store->hasContact(u.id));
        // The store must be closed before the folder is listed, since SQLite may keep -wal and
        // -shm files beside a database while it is open.
        store.reset();
        // No temporary files are left beside it.
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(left == QStringList{QStringLiteral("a.cmdb")}, qPrintable(left.join(QLatin1Char(' '))));
    }

    void createRefusesBadOptionsWithoutAFile_data()
    {
        QTest::addColumn<int>("contacts");
        QTest::addColumn<int>("users");
        QTest::newRow("no contacts") << 0 << 1;
        QTest::newRow("no users") << 5 << 0;
        // Each user needs a contact, so 3 users cannot come from 2 contacts.
        QTest::newRow("more users than contacts") << 2 << 3;
    }

    void createRefusesBadOptionsWithoutAFile()
    {
        QFETCH(int, contacts);
        QFETCH(int, users);
        const QString file = path("bad.cmdb");
        QVERIFY_THROWS_EXCEPTION(StoreError, Store::create(file, DemoOptions{contacts, users}));
        QVERIFY(!QFile::exists(file));
    }

    void openRefusesFilesThatAreNotOurs_data()
    {
        QTest::addColumn<QByteArray>("pragma");
        // Each row changes one header value and leaves the other as create wrote it, so a refusal
        // can be traced to that value alone.
        QTest::newRow("another program's SQLite file") << QByteArray("PRAGMA application_id=7");
        QTest::newRow("a newer schema") << QByteArray("PRAGMA user_version=99");
    }

    void openRefusesFilesThatAreNotOurs()
    {
        QFETCH(QByteArray, pragma);
        const QString file = path("other.cmdb");
        // The first row's file is still there when the second row runs, and create is not asked to
        // replace here.
        QFile::remove(file);
        Store::create(file, DemoOptions{3, 1});
        setPragma(file, pragma.constData());
        QVERIFY_THROWS_EXCEPTION(StoreError, Store::open(file));
    }

    void writesAreVisibleToAnotherReaderAtOnce()
    {
        const QString file = path("w.cmdb");
        Store::create(file, DemoOptions{4, 1});
        auto writer = Store::open(file);
        // Opened before the writes, so the reader has to pick up later commits and not just the
        // state at opening.
        auto reader = Store::open(file, Store::Mode::ReadOnly);
        const QString id = writer->contactIds().at(2);
        HistoryRow row;
        row.type = QStringLiteral("1");
        // If this text were pasted into a statement, its quotes and semicolon would break it. The
        // reader must get it back unchanged.
        row.regarding = QStringLiteral("it's \"quoted\"; DROP TABLE history; --");
        row.dateText = QStringLiteral("x");
        row.contactId = id;
        row.manager = id;
        row.when = QStringLiteral("2024-01-01T10:00:00");
        writer->addHistory(row);
        writer->setFields(
            id, {{field::LastReach, QStringLiteral("2024-01-01")}, {field::Name, QStringLiteral("O'Hara")}});
        writer->addAttachment(AttachmentRow{0, id, QStringLiteral("/tmp/x"), QStringLiteral("x"), 3, {}});
        // Nothing is closed or flushed between the writes and these reads; each call must have
        // committed by itself.
        QCOMPARE(reader->history().size(), std::size_t(1));
        QCOMPARE(reader->history().at(0).regarding, row.regarding);
        QCOMPARE(*reader->field(id, field::LastReach), QStringLiteral("2024-01-01"));
        QCOMPARE(*reader->field(id, field::Name), QStringLiteral("O'Hara"));
        QCOMPARE(reader->attachments().size(), std::size_t(1));
    }

    void replacingIgnoresTheOldDatabasesLog()
    {
        // A log left by a process killed while it served the old file.
        const QString file = path("r.cmdb");
        Store::create(file, DemoOptions{3, 1});
        {
            auto store = Store::open(file);
            HistoryRow row;
            row.contactId = store->contactIds().at(0);
            row.when = QStringLiteral("2024-01-01T00:00:00");
            store->addHistory(row);
            // Copied while the store is open, because closing the last connection normally merges
            // the log into the database and deletes it.
            QVERIFY(QFile::copy(file + QStringLiteral("-wal"), path("saved-wal")));
        }
        // QFile::copy does not overwrite, so the place must be free before the saved log is put
        // back.
        QVERIFY(!QFile::exists(file + QStringLiteral("-wal")) ||
                QFile::remove(file + QStringLiteral("-wal")));
        QVERIFY(QFile::copy(path("saved-wal"), file + QStringLiteral("-wal")));
        Store::create(file, DemoOptions{3, 1}, true);
        // A new demo database has no history. A row here could only have come from the old log
        // being replayed into the new file.
        QVERIFY(Store::open(file)->history().empty());
    }

    void setFieldsIsAllOrNothing()
    {
        const QString file = path("t.cmdb");
        Store::create(file, DemoOptions{2, 1});
        auto store = Store::open(file);
        const QString id = store->contactIds().at(1);
        const QString before = *store->field(id, field::Company);
        // Company is acceptable and comes first, UniqueId is refused. Without a rollback, Company
        // would be left as "New".
        QVERIFY_THROWS_EXCEPTION(StoreError, store->setFields(id, {{field::Company, QStringLiteral("New")},
                                                                   {field::UniqueId, QStringLiteral("X")}}));
        QCOMPARE(*store->field(id, field::Company), before);
        // An unknown contact is an error, not an update that quietly matches no row.
        QVERIFY_THROWS_EXCEPTION(
            StoreError, store->setFields(QStringLiteral("nobody"), {{field::Company, QStringLiteral("x")}}));
    }
};

// Needs no display. The moc file is included below because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
