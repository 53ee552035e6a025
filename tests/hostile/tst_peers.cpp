// Hostile and heavy peers of the contact manager, as one table: each row is
// a peer on a private channel of its own doing what no program does. The
// contact manager answers with an error or drops that peer, keeps serving a
// well-behaved program, lets go of what the peer held, and stays within its
// memory bound. Then two programs record into one contact manager at once,
// and nothing is lost.
#include "cmhost.h"
#include "killcases.h"
#include "peer.h"

#include "automation/dbus/transport.h"
#include "automation/error.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonObject>
#include <QTest>
#include <QThread>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <random>

using namespace testing;
using namespace automation;
namespace protocol = automation::dbus::protocol;

namespace {

// The contact manager's memory bound while hostile peers come and go: its
// peak resident size stays under this. Built with AddressSanitizer, whose
// quarantine keeps freed memory and whose shadow grows with it, the same
// run peaks near 750 MiB: the bound there is 1 GiB.
#ifdef QUORVANE_SANITIZED
constexpr qint64 memoryBoundKiB = 1024 * 1024;
#else
constexpr qint64 memoryBoundKiB = 256 * 1024;
#endif

// A line of /proc/PID/status, in KiB.
qint64 statusKiB(qint64 pid, const QByteArray &key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toLongLong();
    return -1;
}

std::uint32_t idOf(const Peer::Answer &a)
{
    return protocol::objectId(a.path);
}

// The largest call a peer may make (16 MiB), of nothing but Empty values:
// each is one byte on the wire.
QByteArray emptyValues()
{
    constexpr int size = 16 * 1024 * 1024;
    const int header = int(payload(u"OpenFile", 0).size());
    return payload(u"OpenFile", size - header) + QByteArray(size - header, '\0');
}

// The largest call, one by-reference array of empty texts: four bytes each.
QByteArray emptyTexts()
{
    constexpr int size = 16 * 1024 * 1024;
    const int header = int(payload(u"OpenFile", 1).size()) + 1 + 4;
    const int n = (size - header) / 4;
    return payload(u"OpenFile", 1, [n](protocol::Writer &w) {
        w.byte(std::uint8_t(VarType::TextArrayRef));
        w.count(std::size_t(n));
        for (int i = 0; i < n; ++i)
            w.count(0);
    });
}

// Two calls in one message (InvokeVia): the property, then the call as
// payload() writes it (after its empty list of released objects).
QByteArray chain(std::u16string_view property, const QByteArray &call)
{
    protocol::Writer w;
    w.ids({});
    w.text(property);
    return w.bytes() + call.mid(4);
}

// A call on the session bus (not on a channel), as an older program makes
// them: its answer, the error's number read from the reply's body.
Peer::Answer onBus(const QString &path, const char *member, const QVariantList &args)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(automation::dbus::serviceName), path,
                                       QLatin1String(protocol::objectInterface), QLatin1String(member));
    call.setArguments(args);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 60000);
    Peer::Answer a;
    if (reply.type() == QDBusMessage::ReplyMessage) {
        a.ok = true;
        if (!reply.arguments().isEmpty()) {
            const QVariant first = reply.arguments().first();
            if (first.metaType() == QMetaType::fromType<QDBusObjectPath>())
                a.path = first.value<QDBusObjectPath>().path();
            else if (first.metaType() == QMetaType::fromType<QByteArray>())
                a.payload = first.toByteArray();
        }
        return a;
    }
    a.errorName = reply.errorName();
    a.description = reply.errorMessage();
    const QVariantList body = reply.arguments();
    if (body.size() == 2 && body.last().metaType() == QMetaType::fromType<int>())
        a.number = body.last().toInt();
    return a;
}

// An Invoke on the session bus with an object made there for it, which is
// released afterwards.
Peer::Answer invokeOnBus(const QByteArray &bytes)
{
    const Peer::Answer app = onBus(QLatin1String(protocol::objectsPath), protocol::createMethod,
                                   {QStringLiteral("ACTOLE.APPOBJECT")});
    if (!app.ok)
        return app;
    const Peer::Answer got = onBus(app.path, protocol::invokeMethod, {bytes});
    // As the program lets go of objects on the bus: a call without a reply.
    protocol::Writer release;
    release.ids({idOf(app)});
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(automation::dbus::serviceName), QLatin1String(protocol::objectsPath),
        QLatin1String(protocol::objectInterface), QLatin1String(protocol::releaseMethod));
    call.setArguments({release.bytes()});
    QDBusConnection::sessionBus().send(call);
    return got;
}

} // namespace

class TestHostilePeers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void hostilePeer_data();
    void hostilePeer();
    void twoProgramsRecordAtOnce();
    void underAnAddressSpaceLimit_data();
    void underAnAddressSpaceLimit();
    void cleanupTestCase();

private:
    // Whether a well-behaved program is served: a new channel, the
    // application object, IsDBOpen.
    QString wellBehaved();
    // The contact manager's state once every channel has closed (20 s at most).

    CmHost host;
    KillBench bench;
};

void TestHostilePeers::initTestCase()
{
    QString error;
    QVERIFY2(bench.prepare(&error), qPrintable(error));
    QVERIFY(QFile::copy(bench.pristine(), host.file()));
    QVERIFY2(host.serve(), qPrintable(host.lastError));
}

QString TestHostilePeers::wellBehaved()
{
    QString error;
    auto peer = Peer::open(&error);
    if (!peer)
        return error;
    const Peer::Answer app = peer->create("ACTOLE.APPOBJECT");
    if (!app.ok)
        return QStringLiteral("Create: ") + app.describe();
    const Peer::Answer open = peer->invoke(idOf(app), payload(u"IsDBOpen", 0));
    if (!open.ok)
        return QStringLiteral("IsDBOpen: ") + open.describe();
    return QString();
}

void TestHostilePeers::hostilePeer_data()
{
    QTest::addColumn<QString>("attack");
    QTest::addColumn<QString>("outcome"); // "dropped", or "error 0x..." (its number)
    auto row = [](const char *name, const char *attack, const char *outcome) {
        QTest::newRow(name) << QString::fromLatin1(attack) << QString::fromLatin1(outcome);
    };
    row("unknown member", "unknown-member", "error 0x80020006");
    row("unknown method of the channel", "unknown-method", "error");
    row("object never handed out", "no-object", "error 0x80010108");
    row("too few arguments", "few-arguments", "error 0x8002000e");
    row("too many arguments", "many-arguments", "error 0x8002000e");
    row("argument of the wrong type", "wrong-type", "error 0x80020005");
    row("payload of the wrong D-Bus type", "wrong-signature", "error 0x8002000e");
    row("payload of random bytes", "random-payload", "error 0x80020005");
    row("payload claiming 60 million values", "huge-count", "error 0x80020005");
    row("chain whose property runs past the end", "chain-cut", "error 0x80020005");
    row("chain of no call kind", "chain-kind", "error 0x80020005");
    row("chain claiming 60 million values", "chain-huge-count", "error 0x80020005");
    row("chain through a property that is no object", "chain-no-object", "error 0x80020005");
    row("chain through an unknown property", "chain-unknown", "error 0x80020006");
    // Before the 40 MiB payload, whose peak would hide theirs.
    row("16 MiB of Empty values", "empty-values", "error 0x8007000e");
    row("16 MiB of Empty values on the session bus", "empty-values-bus", "error 0x8007000e");
    row("4 million empty texts in an array", "empty-texts", "error 0x8007000e");
    row("payload of 40 MiB", "huge-payload", "error 0x8007000e");
    row("arrays nested 32 deep", "nested-arrays", "error 0x8002000e");
    row("a million objects never released", "million-objects", "error 0x8007000e");
    row("calls whose replies are never read", "never-reads", "dropped");
    row("hang-up in the middle of a message", "half-message", "dropped");
    row("bytes that are not D-Bus", "garbage", "dropped");
}

void TestHostilePeers::hostilePeer()
{
    QFETCH(QString, attack);
    QFETCH(QString, outcome);

    QString error;
    auto peer = Peer::open(&error);
    QVERIFY2(peer, qPrintable(error));
    const Peer::Answer app = peer->create("ACTOLE.APPOBJECT");
    QVERIFY2(app.ok, qPrintable(app.describe()));
    const std::uint32_t appId = idOf(app);

    Peer::Answer got;
    QString figures;
    if (attack == QLatin1String("unknown-member")) {
        got = peer->invoke(appId, payload(u"Frobnicate", 0));
    } else if (attack == QLatin1String("unknown-method")) {
        got = peer->call(protocol::objectsPath, "Destroy", {});
    } else if (attack == QLatin1String("no-object")) {
        got = peer->invoke(987654, payload(u"IsDBOpen", 0));
    } else if (attack == QLatin1String("few-arguments")) {
        got = peer->invoke(appId, payload(u"OpenFile", 0));
    } else if (attack == QLatin1String("many-arguments")) {
        got = peer->invoke(appId, payload(u"IsDBOpen", 3, [](protocol::Writer &w) {
                               for (int i = 0; i < 3; ++i)
                                   w.value(Variant::int32(i), {});
                           }));
    } else if (attack == QLatin1String("wrong-type")) {
        got = peer->invoke(appId, payload(u"Command", 1, [](protocol::Writer &w) {
                               w.value(Variant::date(Date{1.5}), {});
                           }));
    } else if (attack == QLatin1String("wrong-signature")) {
        got = peer->call(protocol::objectPath(appId).toLatin1().constData(), protocol::invokeMethod,
                         [](sd_bus_message *m) { return sd_bus_message_append(m, "s", "IsDBOpen") >= 0; });
        // sd_bus_call keeps no number: the error is read by name and text.
        if (!got.ok && !got.dropped && got.description == QLatin1String("Invalid number of parameters."))
            got.number = err::BadParamCount;
    } else if (attack == QLatin1String("random-payload")) {
        std::mt19937 random(12);
        QByteArray bytes(4096, '\0');
        for (auto &b : bytes)
            b = char(random());
        got = peer->invoke(appId, bytes);
    } else if (attack == QLatin1String("chain-cut")) {
        protocol::Writer w;
        w.ids({});
        w.count(1000); // a property name of 1,000 characters, of which two follow
        w.byte('A');
        w.byte(0);
        w.byte('B');
        w.byte(0);
        got = peer->invoke(appId, w.bytes(), protocol::invokeViaMethod);
    } else if (attack == QLatin1String("chain-kind")) {
        QByteArray bytes = chain(u"Views", payload(u"IsDBOpen", 0));
        bytes[4 + 4 + 2 * 5] = char(7); // the call kind, after the ids and the property
        got = peer->invoke(appId, bytes, protocol::invokeViaMethod);
    } else if (attack == QLatin1String("chain-huge-count")) {
        got =
            peer->invoke(appId, chain(u"Views", payload(u"OpenFile", 60'000'000)), protocol::invokeViaMethod);
    } else if (attack == QLatin1String("chain-no-object")) {
        got = peer->invoke(appId, chain(u"IsDBOpen", payload(u"IsDBOpen", 0)), protocol::invokeViaMethod);
    } else if (attack == QLatin1String("chain-unknown")) {
        got = peer->invoke(appId, chain(u"Frobnicate", payload(u"IsDBOpen", 0)), protocol::invokeViaMethod);
    } else if (attack == QLatin1String("huge-count")) {
        got = peer->invoke(appId, payload(u"OpenFile", 60'000'000));
    } else if (attack == QLatin1String("huge-payload")) {
        got = peer->invoke(appId, payload(u"OpenFile", 1, [](protocol::Writer &w) {
                               w.value(Variant::text(std::u16string(20 * 1024 * 1024, u'x')), {});
                           }));
    } else if (attack == QLatin1String("empty-values")) {
        got = peer->invoke(appId, emptyValues());
    } else if (attack == QLatin1String("empty-values-bus")) {
        got = invokeOnBus(emptyValues());
    } else if (attack == QLatin1String("empty-texts")) {
        got = peer->invoke(appId, emptyTexts());
    } else if (attack == QLatin1String("nested-arrays")) {
        got = peer->call(
            protocol::objectPath(appId).toLatin1().constData(), protocol::invokeMethod,
            [](sd_bus_message *m) {
                std::string inner = "y";
                std::vector<std::string> signatures;
                for (int i = 0; i < 31; ++i)
                    signatures.push_back(inner = "a" + inner);
                for (int i = 30; i >= 0; --i)
                    if (sd_bus_message_open_container(m, 'a', signatures[std::size_t(i)].c_str()) < 0)
                        return false;
                for (int i = 0; i < 31; ++i)
                    if (sd_bus_message_close_container(m) < 0)
                        return false;
                return true;
            });
        if (!got.ok && !got.dropped && got.description == QLatin1String("Invalid number of parameters."))
            got.number = err::BadParamCount;
    } else if (attack == QLatin1String("million-objects")) {
        // Sent in batches without waiting, then their answers read.
        int made = 1, refused = 0;
        for (int sent = 0; sent < 1'000'000;) {
            const int batch = 10'000;
            for (int i = 0; i < batch; ++i)
                QVERIFY(peer->send(protocol::objectsPath, protocol::createMethod, [](sd_bus_message *m) {
                    return sd_bus_message_append(m, "s", "ACTOLE.APPOBJECT") >= 0;
                }));
            sent += batch;
            QVERIFY(peer->flush());
            for (int i = 0; i < batch; ++i) {
                const Peer::Answer a = peer->next();
                QVERIFY2(!a.dropped, "the contact manager dropped a peer that only held objects");
                if (a.ok) {
                    ++made;
                } else {
                    ++refused;
                    got = a;
                }
            }
        }
        figures = QStringLiteral("%1 objects held, %2 refused, the contact manager's memory %3 MiB")
                      .arg(made)
                      .arg(refused)
                      .arg(statusKiB(host.pid(), "VmRSS") / 1024);
        QCOMPARE(made, 65536);
        QCOMPARE(refused, 1'000'000 + 1 - made);
    } else if (attack == QLatin1String("never-reads")) {
        // Calls whose replies (the by-reference text comes back) fill the socket.
        const QByteArray bytes = payload(u"OpenFile", 1, [](protocol::Writer &w) {
            std::u16string text(30000, u'x');
            w.value(Variant::textRef(text), {});
        });
        const QByteArray path = protocol::objectPath(appId).toLatin1();
        bool sending = true;
        for (int i = 0; i < 2000 && sending; ++i) {
            sending = peer->send(path.constData(), protocol::invokeMethod, [&](sd_bus_message *m) {
                return sd_bus_message_append_array(m, 'y', bytes.constData(), std::size_t(bytes.size())) >= 0;
            });
            if (i % 100 == 99)
                sending = sending && peer->flush();
        }
        got.dropped = peer->closedByHost(20000);
    } else if (attack == QLatin1String("half-message")) {
        // A call's fixed header announcing a megabyte of body, then the end
        // of what the peer sends; it reads on, to see what the host does.
        const char header[] = "l\1\0\1\0\0\x10\0\7\0\0\0";
        QVERIFY(::write(peer->fd(), header, sizeof header - 1) > 0);
        QVERIFY(::write(peer->fd(), "\1\1o\0", 4) == 4);
        QVERIFY(::shutdown(peer->fd(), SHUT_WR) == 0);
        got.dropped = peer->closedByHost(20000);
    } else if (attack == QLatin1String("garbage")) {
        QByteArray bytes(1024, '\xff');
        QVERIFY(::write(peer->fd(), bytes.constData(), std::size_t(bytes.size())) > 0);
        got.dropped = peer->closedByHost(20000);
    }

    // The answer.
    if (outcome == QLatin1String("dropped")) {
        QVERIFY2(got.dropped, qPrintable(got.describe()));
    } else {
        QVERIFY2(!got.ok && !got.dropped, qPrintable(got.describe()));
        if (outcome != QLatin1String("error"))
            QCOMPARE(got.describe().left(outcome.size()), outcome);
        // The peer is still served after its error.
        const Peer::Answer open = peer->invoke(appId, payload(u"IsDBOpen", 0));
        QVERIFY2(open.ok, qPrintable(open.describe()));
    }
    peer.reset();

    // The contact manager let go of the peer and serves a well-behaved program.
    QVERIFY(host.running());
    const QString served = wellBehaved();
    QVERIFY2(served.isEmpty(), qPrintable(served));
    const QJsonObject status = host.statusOnceReleased();
    QCOMPARE(status.value(QStringLiteral("channels")).toInt(-1), 0);
    QCOMPARE(status.value(QStringLiteral("objects")).toInt(-1), 0);
    const qint64 peak = statusKiB(host.pid(), "VmHWM");
    std::printf("  %-45s %-18s peak %lld MiB%s\n", qPrintable(QString::fromUtf8(QTest::currentDataTag())),
                qPrintable(got.describe().section(QLatin1Char(' '), 0, 1)), peak / 1024,
                figures.isEmpty() ? "" : qPrintable(QStringLiteral(" (") + figures + QLatin1Char(')')));
    std::fflush(stdout);
    QVERIFY2(peak < memoryBoundKiB, qPrintable(QStringLiteral("peak %1 KiB").arg(peak)));
}

void TestHostilePeers::twoProgramsRecordAtOnce()
{
    // Two users, each recording for all contacts with a text of their own.
    KillCase first, second;
    first.activity = 0;
    first.regarding = 0;
    first.manager = 1;
    first.at = 0;
    second.activity = 1;
    second.regarding = 3;
    second.manager = 2;
    second.at = 0;
    auto a = std::async(std::launch::async,
                        [&] { return runRecorder(bench.recorderArgs(first, host.folder(), 0)); });
    auto b = std::async(std::launch::async,
                        [&] { return runRecorder(bench.recorderArgs(second, host.folder(), 0)); });
    const RecorderRun ra = a.get(), rb = b.get();
    QVERIFY2(ra.normalExit && ra.ended && ra.boxes.empty(), qPrintable(ra.summary()));
    QVERIFY2(rb.normalExit && rb.ended && rb.boxes.empty(), qPrintable(rb.summary()));

    // Every contact holds one whole record of each.
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(host.file()).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
             SQLITE_OK);
    const auto count = [&](const KillCase &c, const RecorderRun &run) {
        const ExpectedRecord e = bench.expected(c, run, host.file());
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT count(DISTINCT contact_id), count(*) FROM history WHERE type = ?1 AND "
                           "regarding = ?2 AND date_text = ?3 AND manager = ?4 AND contact_id IN "
                           "(SELECT id FROM contacts)",
                           -1, &s, nullptr);
        const QByteArray type = e.type.toUtf8(), date = e.dateText.toUtf8(), manager = e.manager.toUtf8();
        sqlite3_bind_text(s, 1, type.constData(), int(type.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, e.regarding.constData(), int(e.regarding.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 4, manager.constData(), int(manager.size()), SQLITE_TRANSIENT);
        std::pair<int, int> n{-1, -1};
        if (sqlite3_step(s) == SQLITE_ROW)
            n = {sqlite3_column_int(s, 0), sqlite3_column_int(s, 1)};
        sqlite3_finalize(s);
        return n;
    };
    const auto [contactsA, recordsA] = count(first, ra);
    const auto [contactsB, recordsB] = count(second, rb);
    sqlite3_close(db);
    std::printf("  two programs recording at once: %d and %d records for %d and %d of %d contacts, "
                "%d records in all\n",
                recordsA, recordsB, contactsA, contactsB, KillBench::contacts, historyCount(host.file()));
    std::fflush(stdout);
    QCOMPARE(contactsA, KillBench::contacts);
    QCOMPARE(recordsA, KillBench::contacts);
    QCOMPARE(contactsB, KillBench::contacts);
    QCOMPARE(recordsB, KillBench::contacts);
    QCOMPARE(historyCount(host.file()), 2 * KillBench::contacts);
}

void TestHostilePeers::underAnAddressSpaceLimit_data()
{
    QTest::addColumn<bool>("onBus");
    QTest::newRow("on a channel") << false;
    QTest::newRow("on the session bus") << true;
}

void TestHostilePeers::underAnAddressSpaceLimit()
{
#ifdef QUORVANE_SANITIZED
    QSKIP("AddressSanitizer's shadow takes more address space than the limit leaves");
#endif
    QFETCH(bool, onBus);
    // What `prlimit --as=600000000` sets, for the running contact manager:
    // an allocation past it fails, where it would have been swapped out.
    const rlimit limit{600'000'000, 600'000'000};
    QVERIFY2(::prlimit(pid_t(host.pid()), RLIMIT_AS, &limit, nullptr) == 0, std::strerror(errno));
    // The peak of this call alone, where the system lets it be reset.
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(host.pid()));
    const bool ownPeak = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();

    Peer::Answer got;
    if (onBus) {
        got = invokeOnBus(emptyValues());
    } else {
        QString error;
        auto peer = Peer::open(&error);
        QVERIFY2(peer, qPrintable(error));
        const Peer::Answer app = peer->create("ACTOLE.APPOBJECT");
        QVERIFY2(app.ok, qPrintable(app.describe()));
        got = peer->invoke(idOf(app), emptyValues());
    }
    QCOMPARE(got.describe().left(16), QStringLiteral("error 0x8007000e"));
    QVERIFY(host.running());
    const qint64 peak = statusKiB(host.pid(), "VmHWM");
    std::printf(
        "  16 MiB of Empty values %s, under an address-space limit of 600,000,000 bytes: %s %lld MiB, "
        "address space %lld MiB at most\n",
        onBus ? "on the session bus" : "on a channel", ownPeak ? "peak" : "peak since start", peak / 1024,
        statusKiB(host.pid(), "VmPeak") / 1024);
    std::fflush(stdout);
    QVERIFY2(peak < memoryBoundKiB, qPrintable(QStringLiteral("peak %1 KiB").arg(peak)));
    const QString served = wellBehaved();
    QVERIFY2(served.isEmpty(), qPrintable(served));
    const QJsonObject status = host.statusOnceReleased();
    QCOMPARE(status.value(QStringLiteral("objects")).toInt(-1), 0);
    QVERIFY(host.running());
}

void TestHostilePeers::cleanupTestCase()
{
    std::printf("the contact manager's peak memory: %lld MiB (bound %lld MiB)\n",
                statusKiB(host.pid(), "VmHWM") / 1024, memoryBoundKiB / 1024);
    std::fflush(stdout);
}

QTEST_GUILESS_MAIN(TestHostilePeers)
#include "tst_peers.moc"
