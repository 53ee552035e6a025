// Contacts a person keeps and recordings taken back, on both engines (an
// SQLite file and a database on the test's PostgreSQL server): cards written
// and read whole, many contacts added all or nothing, contacts deleted with
// what goes with them, and a recording undone in one transaction.
#include "engines.h"
#include "pgserver.h"

#include "store/store.h"

#include <QTest>

using namespace cmhost;
using testing::engines;
using testing::NewDatabases;

namespace {

// Drives the contact store through its public calls and compares what it reads back. QtTest runs a
// test once for each engine row supplied by its _data function, and newStore gives it a fresh demo
// database of known size. A test can therefore pick contacts by position from contactIds() and
// work out the counts to expect. Some failures are provoked halfway through a change, and the
// counts afterwards show whether the store went back to where it was.
HistoryRow historyOf(const QString &contact, qint64 recording)
{
    HistoryRow row;
    row.type = QStringLiteral("1");
    row.regarding = QStringLiteral("r");
    row.dateText = QStringLiteral("1/2/2025 10:00:00 AM");
    row.contactId = contact;
    row.when = QStringLiteral("2025-01-02T10:00:00");
    // 0 marks a history row that belongs to no recording, so an undo leaves it alone.
    row.recording = recording;
    return row;
}

} // namespace

class TestContacts : public QObject {
    Q_OBJECT
    NewDatabases databases;

    std::unique_ptr<Store> newStore(const QString &engine, int contacts = 5, int users = 1)
    {
        const QString name = databases.name(engine);
        // The contact count includes the users' own records: 4 contacts with 2 users give 4 ids,
        // not 6.
        Store::create(name, DemoOptions{contacts, users});
        return Store::open(name);
    }

private slots:
    void initTestCase()
    {
        // A failure here makes QtTest skip the tests of this class, the SQLite rows included.
        QVERIFY2(testpg::available(), "the PostgreSQL cases need the test server (ctest starts it)");
    }

    void aCardIsStoredWhole_data() { engines(); }
    void aCardIsStoredWhole()
    {
        QFETCH(QString, engine);
        auto store = newStore(engine);
        std::vector<std::pair<int, QString>> values;
        // Each field gets its own text through its id, so two swapped fields would show. The
        // accents, quotes, semicolon and line break would expose faulty quoting.
        for (int id : field::cardFields())
            values.emplace_back(id, QStringLiteral("v%1 «ü»; \"q\"\nline").arg(id));
        const QString id = store->addContact(values, QStringLiteral("M"));
        QCOMPARE(id.size(), 13);
        const auto card = store->card(id);
        QVERIFY(card);
        QCOMPARE(int(card->values.size()), int(field::cardFields().size()));
        // The card's values come in the order of field::cardFields(), which lets them be compared
        // by position.
        for (std::size_t i = 0; i < values.size(); ++i) {
            QCOMPARE(card->values[i], values[i].second);
            // Each field reads and writes alone too, as automation reaches it.
            QCOMPARE(store->field(id, values[i].first).value_or(QString()), values[i].second);
        }
        store->setFields(id, {{field::Email, QStringLiteral("new@x.example")}});
        QCOMPARE(store->field(id, field::Email).value_or(QString()), QStringLiteral("new@x.example"));
        QCOMPARE(store->field(id, field::RecordManager).value_or(QString()), QStringLiteral("M"));
        QCOMPARE(store->contactIds().back(), id);
    }

    void manyContactsAreAddedAllOrNothing_data() { engines(); }
    void manyContactsAreAddedAllOrNothing()
    {
        QFETCH(QString, engine);
        auto store = newStore(engine);
        // The exception leaves the callback after three adds and must pass through addContacts,
        // which takes the three back: 5 contacts before, 5 after.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 store->addContacts(QString(), [](const Store::AddContact &add) {
                                     for (int i = 0; i < 3; ++i)
                                         add({{field::Name, QStringLiteral("N%1").arg(i)}});
                                     throw std::runtime_error("stopped");
                                 }));
        QCOMPARE(store->contactIds().size(), std::size_t(5));
        std::vector<QString> added;
        store->addContacts(QString(), [&](const Store::AddContact &add) {
            for (int i = 0; i < 3; ++i)
                added.push_back(add({{field::Name, QStringLiteral("N%1").arg(i)}}));
        });
        QCOMPARE(store->contactIds().size(), std::size_t(8));
        QCOMPARE(store->card(added[2])->values.front(), QStringLiteral("N2"));
        // A field that is no card's is refused, and the whole batch with it.
        QVERIFY_THROWS_EXCEPTION(StoreError, store->addContacts(QString(), [](const Store::AddContact &add) {
            // A valid card comes first: a store that kept it would hold 9 contacts instead of 8.
            add({{field::Name, QStringLiteral("ok")}});
            add({{field::LastReach, QStringLiteral("2025-01-01")}});
        }));
        QCOMPARE(store->contactIds().size(), std::size_t(8));
    }

    void deletingTakesHistoryAndAttachments_data() { engines(); }
    void deletingTakesHistoryAndAttachments()
    {
        QFETCH(QString, engine);
        auto store = newStore(engine, 6, 2);
        const std::vector<QString> ids = store->contactIds();
        const QString a = ids[3], b = ids[4], keep = ids[5];
        // Contact a gets two rows, b and keep one each, so the belongings of a and b must count 3
        // and leave out the row of keep.
        for (const QString &c : {a, a, b, keep})
            store->addHistory(historyOf(c, 0));
        store->addAttachment(AttachmentRow{0, b, QStringLiteral("/x"), QStringLiteral("x"), 1, {}});
        const Store::Belongings gone = store->belongings({a, b});
        QCOMPARE(gone.history, 3);
        QCOMPARE(gone.attachments, 1);
        store->deleteContacts({a, b});
        QCOMPARE(store->contactIds().size(), std::size_t(4));
        QVERIFY(!store->hasContact(a));
        QCOMPARE(store->history().size(), std::size_t(1));
        QCOMPARE(store->history().front().contactId, keep);
        QVERIFY(store->attachments().empty());
    }

    // A user's own record stays, and a list with one in it deletes nothing.
    void aUsersRecordIsNotDeleted_data() { engines(); }
    void aUsersRecordIsNotDeleted()
    {
        QFETCH(QString, engine);
        auto store = newStore(engine, 4, 2);
        const std::vector<QString> ids = store->contactIds();
        try {
            // The plain contact stands before the user's record, so a store that deleted as it
            // went would have lost ids[3] before the refusal; the count of 4 rules that out.
            store->deleteContacts({ids[3], ids[1]});
            QFAIL("a user's record was deleted");
        } catch (const StoreError &e) {
            QVERIFY2(QByteArray(e.what()).contains("is the record of the user"), e.what());
        }
        QCOMPARE(store->contactIds().size(), std::size_t(4));
        QVERIFY_THROWS_EXCEPTION(StoreError, store->deleteContacts({QStringLiteral("NO-SUCH")}));
    }

    void aRecordingIsTakenBack_data() { engines(); }
    void aRecordingIsTakenBack()
    {
        QFETCH(QString, engine);
        auto store = newStore(engine, 8, 1);
        const std::vector<QString> ids = store->contactIds();
        const QString empty = ids[1], earlier = ids[2], changedLater = ids[3], other = ids[4];
        // These writes name no recording, so they set the earlier values without being part of
        // what is undone.
        store->setFields(earlier, {{field::LastReach, QStringLiteral("2024-01-01")}});
        store->setFields(changedLater, {{field::LastReach, QStringLiteral("2024-01-01")}});
        store->setFields(empty, {{field::LastReach, QString()}});
        const QString otherBefore = store->field(other, field::LastReach).value_or(QString());

        // Both recordings are open at once, so an undo must choose by recording id and not by
        // time.
        const qint64 mine = store->beginRecording(QStringLiteral("quorvane"), ids[0]);
        const qint64 theirs = store->beginRecording(QStringLiteral("other"), ids[0]);
        for (const QString &c : {empty, earlier, changedLater}) {
            store->setFields(c, {{field::LastReach, QStringLiteral("2025-01-02")}}, DateWrite::AsGiven, mine);
            store->addHistory(historyOf(c, mine));
        }
        // Advanced twice in one run: the value from before the first change comes back.
        store->setFields(earlier, {{field::LastReach, QStringLiteral("2025-01-03")}}, DateWrite::AsGiven,
                         mine);
        store->addAttachment(AttachmentRow{0, empty, QStringLiteral("/a"), QStringLiteral("a"), 1, {}, mine});
        store->setFields(other, {{field::LastReach, QStringLiteral("2025-02-02")}}, DateWrite::AsGiven,
                         theirs);
        store->addHistory(historyOf(other, theirs));
        store->addHistory(historyOf(other, 0));
        // Someone changes one of them after the recording.
        store->setFields(changedLater, {{field::LastReach, QStringLiteral("2025-06-06")}});
        store->endRecording(mine);

        const auto listed = store->recording(mine);
        QVERIFY(listed);
        QCOMPARE(listed->program, QStringLiteral("quorvane"));
        QCOMPARE(listed->records, 3);
        QCOMPARE(listed->attachments, 1);
        // The contact earlier was advanced twice but counts once, so the number is 3 and not 4.
        QCOMPARE(listed->advanced, 3);
        QVERIFY(!listed->ended.isEmpty());
        QCOMPARE(store->recordings().size(), std::size_t(2));

        const UndoResult r = store->undoRecording(mine);
        QCOMPARE(r.records, 3);
        QCOMPARE(r.attachments, 1);
        // The contacts empty and earlier go back. changedLater now holds 2025-06-06 and not the
        // 2025-01-02 that the recording wrote, so it is reported and left alone.
        QCOMPARE(r.restored, 2);
        QCOMPARE(int(r.changedSince.size()), 1);
        QCOMPARE(r.changedSince.front().contactId, changedLater);
        QCOMPARE(r.changedSince.front().now, QStringLiteral("2025-06-06"));
        // The fallback is a question mark so that a missing value cannot pass for the empty one
        // that must come back.
        QCOMPARE(store->field(empty, field::LastReach).value_or(QStringLiteral("?")), QString());
        // The steps were 2024-01-01, 2025-01-02, 2025-01-03; undoing only the last step would give
        // 2025-01-02.
        QCOMPARE(store->field(earlier, field::LastReach).value_or(QString()), QStringLiteral("2024-01-01"));
        QCOMPARE(store->field(changedLater, field::LastReach).value_or(QString()),
                 QStringLiteral("2025-06-06"));
        // The other recording, and the record of no recording, are untouched.
        QCOMPARE(store->field(other, field::LastReach).value_or(QString()), QStringLiteral("2025-02-02"));
        // Without this, the check above could pass with a demo value that happened to be the same
        // date.
        QVERIFY(otherBefore != QLatin1String("2025-02-02"));
        // Of five history rows the three of this recording are gone; the two of the contact other
        // remain.
        QCOMPARE(store->history().size(), std::size_t(2));
        QVERIFY(store->attachments().empty());
        // The recording itself can still be read, marked as undone and with no records left.
        QVERIFY(!store->recording(mine)->undone.isEmpty());
        QCOMPARE(store->recording(mine)->records, 0);

        // Taken back once only; an unknown one is refused.
        QVERIFY_THROWS_EXCEPTION(StoreError, store->undoRecording(mine));
        QVERIFY_THROWS_EXCEPTION(StoreError, store->undoRecording(9999));
        QCOMPARE(store->field(earlier, field::LastReach).value_or(QString()), QStringLiteral("2024-01-01"));
    }
};

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestContacts)
#include "tst_contacts.moc"
