// Several desktops recording into one database at once, on both engines:
// each desktop a session bus of its own with its contact manager (and its
// window) and the program recording all contacts through it. Recordings
// that overlap over the same contacts lose no record and leave every date
// field at the latest date written; a desktop killed in the middle of its
// walk leaves no lock and the others carry on; a server stopped and started
// in the middle of a walk gives the program's reports, half-writes nothing,
// and serves again without the contact manager being restarted.
#include "audit.h"
#include "desktop.h"
#include "pgserver.h"

#include "model/host.h"
#include "window/mainwindow.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <map>
#include <set>

using namespace cmhost;
using namespace testing;

namespace {

// A history record as the database holds it.
struct Record {
    QString type, regarding, date, contact, manager;
};

std::vector<Record> recordsOf(const QString &database)
{
    std::vector<Record> records;
    auto db = DatabaseReader::open(database);
    if (db)
        db->each("SELECT type, regarding, date_text, contact_id, manager FROM history ORDER BY seq", {},
                 [&](const DatabaseReader::Row &r) {
                     records.push_back({QString::fromUtf8(r(0)), QString::fromUtf8(r(1)),
                                        QString::fromUtf8(r(2)), QString::fromUtf8(r(3)),
                                        QString::fromUtf8(r(4))});
                 });
    return records;
}

// What a date field holds after writes that only move it later.
QString later(const QString &stored, const QString &written)
{
    return stored.isEmpty() || stored < written ? written : stored;
}

} // namespace

class TestRecordings : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    int files = 0;

    QString newDatabase(const QString &engine, int contacts, int users)
    {
        const QString name = engine == QLatin1String("file")
                                 ? dir.filePath(QStringLiteral("team%1.cmdb").arg(++files))
                                 : testpg::newDatabase();
        Store::create(name, DemoOptions{contacts, users});
        return name;
    }
    // A file holding `text`, for the recorder's --regarding-file.
    QString textFile(const QString &text)
    {
        const QString path = dir.filePath(QStringLiteral("text%1.txt").arg(++files));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0)
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    static QStringList call(const QString &regardingFile, const QDate &date)
    {
        return {QStringLiteral("--activity"),       QStringLiteral("Call"),
                QStringLiteral("--result"),         QStringLiteral("0"),
                QStringLiteral("--scope"),          QStringLiteral("all"),
                QStringLiteral("--regarding-file"), regardingFile,
                QStringLiteral("--date"),           date.toString(Qt::ISODate)};
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(testpg::available(), "the server's rows need the test server (ctest starts it)");
    }

    void overlappingRecordingsLoseNothing_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("desktops");
        for (const char *engine : {"file", "server"})
            for (int n : {2, 4})
                QTest::addRow("%s, %d desktops", engine, n) << QString::fromLatin1(engine) << n;
    }
    void overlappingRecordingsLoseNothing()
    {
        QFETCH(QString, engine);
        QFETCH(int, desktops);
        const QString name = newDatabase(engine, 150, desktops);
        auto reader = Store::open(name, Store::Mode::ReadOnly);
        const std::vector<ContactRow> pristine = reader->contacts();
        const std::vector<UserRow> users = reader->users();

        // A person watching the last contact's history on another desktop.
        auto watcher = std::make_shared<Host>(dir.filePath(QStringLiteral("watcher")));
        watcher->openDatabase(name);
        MainWindow window(watcher);
        window.show();
        watcher->setCurrent(pristine.back().id);
        auto *history = window.findChild<QAbstractItemView *>(QStringLiteral("historyList"));
        QVERIFY(history);

        // Each desktop its own user, its own text and its own date (the
        // later desktops the earlier dates, so that the last to write a
        // contact is not always the latest).
        std::vector<std::unique_ptr<Desktop>> desks;
        std::vector<std::unique_ptr<Recording>> recordings;
        std::vector<QString> texts;
        std::vector<QDate> dates;
        for (int d = 0; d < desktops; ++d) {
            desks.push_back(std::make_unique<Desktop>());
            QVERIFY2(desks.back()->start(name, {QStringLiteral("--user"), users.at(std::size_t(d)).id}),
                     qPrintable(desks.back()->lastError));
            texts.push_back(QStringLiteral("Desktop %1's call").arg(d + 1));
            dates.push_back(QDate::currentDate().addDays(-1 - d));
        }
        for (int d = 0; d < desktops; ++d)
            recordings.push_back(
                desks[std::size_t(d)]->record(call(textFile(texts[std::size_t(d)]), dates[std::size_t(d)])));
        std::vector<RecorderRun> runs;
        for (auto &r : recordings)
            runs.push_back(r->finish());

        // Each desktop's program walked to the end, refused only contacts
        // another desktop held (the locked-contact box), and reported nothing.
        std::vector<std::multiset<QString>> refused(static_cast<std::size_t>(desktops));
        for (int d = 0; d < desktops; ++d) {
            const RecorderRun &run = runs[std::size_t(d)];
            QVERIFY2(run.normalExit && run.exitCode == 0 && run.ended, qPrintable(run.summary()));
            QCOMPARE(run.reports(QStringLiteral("WriteToSystemField")) +
                         run.reports(QStringLiteral("cmdOK_Click")),
                     0);
            for (const auto &box : run.boxes) {
                bool named = false;
                for (const ContactRow &c : pristine)
                    if (box.prompt.contains(QLatin1Char(' ') + c.name + QLatin1Char(' '))) {
                        refused[std::size_t(d)].insert(c.name);
                        named = true;
                        break;
                    }
                QVERIFY2(named, qPrintable(box.prompt));
            }
        }

        // Every record whole, one for each contact from each desktop but
        // those it was refused.
        std::map<QString, std::map<int, int>> counts; // contact -> desktop -> records
        for (const Record &r : recordsOf(name)) {
            const auto d = std::find(texts.begin(), texts.end(), r.regarding) - texts.begin();
            QVERIFY2(d < desktops, qPrintable(r.regarding.left(80)));
            QCOMPARE(r.type, QStringLiteral("1"));
            QCOMPARE(r.manager, users.at(0).id);
            ++counts[r.contact][int(d)];
        }
        int boxes = 0;
        for (int d = 0; d < desktops; ++d) {
            std::multiset<QString> missing;
            for (const ContactRow &c : pristine) {
                const int n = counts[c.id][d];
                QVERIFY2(n <= 1,
                         qPrintable(
                             QStringLiteral("%1 records of %2 from desktop %3").arg(n).arg(c.id).arg(d + 1)));
                if (n == 0)
                    missing.insert(c.name);
            }
            QCOMPARE(missing, refused[std::size_t(d)]);
            boxes += int(refused[std::size_t(d)].size());
        }

        // Every date field at the latest date of the desktops that recorded it.
        auto after = Store::open(name, Store::Mode::ReadOnly);
        for (const ContactRow &c : pristine) {
            QString expected = c.dates[1];
            for (int d = 0; d < desktops; ++d)
                if (counts[c.id][d] == 1)
                    expected = later(expected, dates[std::size_t(d)].toString(Qt::ISODate));
            QCOMPARE(*after->field(c.id, field::LastReach), expected);
        }
        // No desktop holds anything once its walk is over.
        QVERIFY(after->locksElsewhere().empty());

        // The watcher's History pane shows what the desktops recorded.
        int shown = 0;
        for (int d = 0; d < desktops; ++d)
            shown += counts[pristine.back().id][d];
        QElapsedTimer seen;
        seen.start();
        QTRY_VERIFY_WITH_TIMEOUT((watcher->pollOthers(), history->model()->rowCount() == shown), 10000);
        std::printf("%d desktops on a %s: %d contacts refused as held elsewhere; the watcher showed the last "
                    "records %lld ms after the walks ended\n",
                    desktops, qPrintable(engine), boxes, seen.elapsed());
    }

    void aDesktopKilledMidWalkLeavesNoLock_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::newRow("file") << "file";
        QTest::newRow("server") << "server";
    }
    void aDesktopKilledMidWalkLeavesNoLock()
    {
        QFETCH(QString, engine);
        const QString name = newDatabase(engine, 120, 3);
        const std::vector<ContactRow> contacts = Store::open(name, Store::Mode::ReadOnly)->contacts();
        // The victim holds the last contact by hand while it records.
        const ContactRow &held = contacts.back();
        Desktop victim, a, b;
        for (Desktop *d : {&victim, &a, &b})
            QVERIFY2(d->start(name), qPrintable(d->lastError));
        QVERIFY(victim.host().ctl({QStringLiteral("lock"), held.id}));
        const QString text = textFile(QStringLiteral("Call"));
        const QDate today = QDate::currentDate();

        // The victim's program kills its own contact manager in the middle of
        // its walk; another desktop's program waits for its death, then walks
        // every contact. (One walks: two walking at once may meet each other's
        // lock on the contact in hand.)
        const QString dead = dir.filePath(QStringLiteral("dead%1").arg(++files));
        const QString wait =
            QStringLiteral(
                "sh -c \"i=0; while [ ! -e %1 ] && [ $i -lt 3000 ]; do sleep 0.02; i=$((i+1)); done\"")
                .arg(dead);
        const QString kill = QStringLiteral("kill -KILL %1").arg(victim.host().pid());
        // (It waits before its first call: walking beside the victim, it could
        // meet the contact the victim has in hand.)
        const QStringList atStart{QStringLiteral("--at"), QStringLiteral("1"), QStringLiteral("--run"), wait};
        auto walkingA = a.record(call(text, today) + atStart);
        auto dying =
            victim.record(call(text, today) + QStringList{QStringLiteral("--at"), QStringLiteral("60"),
                                                          QStringLiteral("--run"), kill});
        const RecorderRun victimRun = dying->finish();
        // Once the database has let go of the dead one's hand lock (a server
        // ends a dead client's session when it sees its socket close; a
        // file's lock is dead with its process), so has it of the contact
        // the victim had in hand: the other carries on.
        {
            auto reader = Store::open(name, Store::Mode::ReadOnly);
            QTRY_VERIFY_WITH_TIMEOUT(!reader->holderOf(held.id), 20000);
        }
        QFile go(dead);
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        const RecorderRun runA = walkingA->finish();
        QCOMPARE(victim.host().waitForExit(), -1);
        // The victim's program met its dead contact manager and said so.
        QVERIFY2(victimRun.normalExit && victimRun.exitCode == 0 && !victimRun.ended &&
                     victimRun.reports(QStringLiteral("cmdOK_Click")) >= 1,
                 qPrintable(victimRun.summary()));
        // The other walked every contact, the one the victim held too, and a
        // third desktop takes that contact by hand.
        QVERIFY2(runA.normalExit && runA.exitCode == 0 && runA.ended, qPrintable(runA.summary()));
        QCOMPARE(runA.reached, int(contacts.size()) + 1);
        QVERIFY2(runA.boxes.empty(), qPrintable(runA.summary()));
        QVERIFY(b.host().ctl({QStringLiteral("lock"), held.id}));
        QVERIFY(b.host().ctl({QStringLiteral("unlock"), held.id}));
        int heldRecords = 0;
        for (const Record &r : recordsOf(name)) {
            QCOMPARE(r.regarding, QStringLiteral("Call"));
            heldRecords += r.contact == held.id ? 1 : 0;
        }
        QCOMPARE(heldRecords, 1);
        auto store = Store::open(name, Store::Mode::ReadOnly);
        QVERIFY(store->locksElsewhere().empty());
        store.reset(); // this reader's own session
        if (engine == QLatin1String("server")) {
            a.host().kill();
            b.host().kill();
            QCOMPARE(leftOnServer(name), QString());
        }
    }

    void theServerGoesAndComesBackMidWalk()
    {
        // A server of its own, beside the other tests' (a folder its user may reach).
        const QString cluster = qEnvironmentVariable("QUORVANE_TEST_CLUSTER");
        const QString folder = qEnvironmentVariable("QUORVANE_TEST_POSTGRES") + QStringLiteral("-recordings");
        QVERIFY(QProcess::execute(cluster, {QStringLiteral("start"), folder}) == 0);
        const auto stop = qScopeGuard([&] { QProcess::execute(cluster, {QStringLiteral("stop"), folder}); });
        const QString name = QStringLiteral("host=%1 user=cmhost dbname=postgres").arg(folder);
        Store::create(name, DemoOptions{80, 2});
        const std::vector<ContactRow> pristine = Store::open(name, Store::Mode::ReadOnly)->contacts();

        Desktop desk;
        QVERIFY2(desk.start(name), qPrintable(desk.lastError));
        const qint64 pid = desk.host().pid();
        const QDate date = QDate::currentDate().addDays(-3);
        // The server stops before the 300th call (the 20th contact or so) and
        // is back before the user presses OK again.
        const RecorderRun run =
            desk.record(call(textFile(QStringLiteral("Call")), date) +
                        QStringList{QStringLiteral("--at"), QStringLiteral("300"), QStringLiteral("--run"),
                                    QStringLiteral("%1 pause %2").arg(cluster, folder),
                                    QStringLiteral("--again"), QStringLiteral("--run-between"),
                                    QStringLiteral("%1 resume %2").arg(cluster, folder)})
                ->finish();
        QVERIFY2(run.normalExit && run.exitCode == 0, qPrintable(run.summary()));
        // The first press met the lost server: the program's reports, which
        // say so; the second recorded every contact through the same
        // contact manager.
        QVERIFY2(run.reports(QStringLiteral("cmdOK_Click")) >= 1, qPrintable(run.summary()));
        bool said = false;
        for (const auto &box : run.boxes)
            said = said || box.prompt.contains(QStringLiteral("cannot be reached"));
        QVERIFY2(said, qPrintable(run.summary()));
        QVERIFY2(run.ended, qPrintable(run.summary()));
        QVERIFY(desk.host().running());
        QCOMPARE(desk.host().pid(), pid);

        // The records: the contacts the first walk passed, then every
        // contact; each whole.
        const std::vector<Record> records = recordsOf(name);
        const int first = int(records.size()) - int(pristine.size());
        QVERIFY2(first >= 1 && first < 40, qPrintable(QString::number(first)));
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::size_t contact = int(i) < first ? i : i - std::size_t(first);
            QCOMPARE(records[i].contact, pristine[contact].id);
            QCOMPARE(records[i].regarding, QStringLiteral("Call"));
            QCOMPARE(records[i].type, QStringLiteral("1"));
        }
        auto after = Store::open(name, Store::Mode::ReadOnly);
        for (const ContactRow &c : pristine)
            QCOMPARE(*after->field(c.id, field::LastReach), later(c.dates[1], date.toString(Qt::ISODate)));
    }
};

QTEST_MAIN(TestRecordings)
#include "tst_recordings.moc"
