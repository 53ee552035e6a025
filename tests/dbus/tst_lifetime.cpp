// The life of the cmhost process as programs see it over a private bus: the
// close request reaching registered programs, a second instance refused, the
// host killed during a call or a walk, and the host served by hand (nothing
// running, no database open, a silent program, a chosen user).
#include "servedhost.h"
#include "testutil.h"

#include "automation/error.h"
#include "model/errors.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>
#include <QTest>

#include <chrono>
#include <csignal>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace automation;
namespace hosterr = cmhost::hosterr;
using testing::CmHost;
using testing::errorOf;
using testing::hostRunning;
using testing::ServedHost;
using testing::str;

namespace {

// Whether thread `tid` of this process is blocked in poll, as a call is
// while it waits for its reply.
bool waitsForAReply(pid_t tid)
{
    QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(tid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const long number = file.readAll().split(' ').value(0).trimmed().toLong(&ok);
#ifdef SYS_poll
    if (ok && number == SYS_poll)
        return true;
#endif
    return ok && number == SYS_ppoll;
}

} // namespace

class TestLifetime : public testing::ServedHostTest {
    Q_OBJECT

private slots:
    void init()
    {
        const QString why = served.make();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // The "manual" tests serve the database themselves.
        if (!QString(QTest::currentTestFunction()).startsWith(QLatin1String("manual")))
            QVERIFY2(host->serve(), qPrintable(host->serverErrors()));
    }

    // ------------------------------------------------------------ close requests

    void closeByItsUserReachesRegisteredPrograms()
    {
        Object control = factory.create(u"ACTEVENTLib.ActEvent");
        QCOMPARE(control.callId(3).asBool(), True16);
        const Variant reg = control.callId(1, I4(0));
        QCOMPARE(reg.type(), VarType::Int32);
        QVERIFY(reg.asInt32() >= 1);
        QStringList events;
        control.ptr()->setEventSink([&](std::u16string_view name, std::vector<Variant> &args) {
            events << qs(std::u16string(name));
            QCOMPARE(args.size(), std::size_t(1));
        });
        Object db = openDatabase();
        QVERIFY(host->ctl({QStringLiteral("close")}));
        QTRY_COMPARE(events, QStringList{QStringLiteral("OnActUserWantsToClose")});
        QVERIFY(!hostRunning());                              // the name is given up at once
        QCOMPARE(control.callId(3).asBool(), False16);        // "not running" from now on
        QVERIFY(!str(db.call(u"GetDatabasePath")).isEmpty()); // the program can still finish
        QVERIFY(host->running());                             // it waits for the program
        control.callId(2);
        db.call(u"Close");
        db.release();
        QCOMPARE(host->waitForExit(), 0);
        QCOMPARE(events.size(), 1);
    }

    void closeByCommandWhileInACall()
    {
        Object control = factory.create(u"ACTEVENTLib.ActEvent");
        QVERIFY(control.callId(1, I4(0)).asInt32() >= 1);
        bool inCall = false;
        int during = 0, after = 0;
        control.ptr()->setEventSink(
            [&](std::u16string_view, std::vector<Variant> &) { (inCall ? during : after)++; });
        Object a = app();
        Object db = openDatabase();
        const QString path = str(db.call(u"GetDatabasePath"));
        inCall = true;
        a.call(u"Command", I2(150));
        inCall = false;
        QCOMPARE(during, 0);
        // Calls go on after the command (the program releases and closes).
        db.call(u"Close");
        a.release();
        db.release();
        QTRY_COMPARE(after, 1);
        control.callId(2);
        control.release();
        QCOMPARE(host->waitForExit(), 0);
        QCOMPARE(QFileInfo(path).exists(), true);
    }

    void unregisteredProgramsDoNotHoldTheClose()
    {
        Object control = factory.create(u"ACTEVENTLib.ActEvent");
        QVERIFY(control.callId(1, I4(0)).asInt32() >= 1);
        control.release(); // unregisters
        QVERIFY(host->ctl({QStringLiteral("close")}));
        QCOMPARE(host->waitForExit(), 0);
    }

    void secondInstanceIsRefused()
    {
        QByteArray err;
        QCOMPARE(host->exec({QStringLiteral("serve"), host->file()}, nullptr, &err), 1);
        QVERIFY2(err.contains("already running"), err.constData());
        QVERIFY(hostRunning());
    }

    void hostKilledDuringACallIsUnavailableAtOnce()
    {
        Object a = app();
        QCOMPARE(a.get(u"IsDBOpen").asBool(), True16);
        const auto pid = pid_t(host->pid());
        // The host stops answering, and dies while the call waits: once the
        // call has gone out and this thread waits for its reply.
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        const pid_t caller = ::gettid();
        bool sawTheCallWait = false;
        std::thread killer([pid, caller, &sawTheCallWait] {
            QDeadlineTimer deadline(30000);
            while (!(sawTheCallWait = waitsForAReply(caller)) && !deadline.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ::kill(pid, SIGKILL);
        });
        QString description;
        const int error = errorOf([&] { a.get(u"IsDBOpen"); }, &description);
        killer.join();
        QVERIFY(sawTheCallWait);
        QCOMPARE(error, err::ServerUnavailable);
        // Gone, not slow: a call that timed out says so.
        QCOMPARE(description, qs(standardDescription(err::ServerUnavailable)));
        QCOMPARE(errorOf([&] { a.get(u"IsDBOpen"); }), err::ServerUnavailable);
        host->kill();
    }

    void hostKilledMidWalkKeepsEveryCommittedRecord()
    {
        Object db = openDatabase();
        Object contact = db.getObject(u"Contact");
        const QString when = dateTimeText(QDate(2024, 5, 6), QTime(8, 30), QLocale());
        std::vector<std::int16_t> fields{25, 26, 27, 29, 6};
        int written = 0;
        contact.call(u"MoveFirst");
        while (contact.get(u"isEOF").asBool() == False16 && written < 5) {
            std::vector<std::u16string> values{u"1", u"walk", us(when), contact.get(u"Data", I2(1)).asText(),
                                               us(users.at(0))};
            db.getObject(u"NoteHistory").call(u"Add");
            db.getObject(u"NoteHistory").call(u"SetDataEx", Ref(fields), Ref(values));
            db.getObject(u"NoteHistory").call(u"Update");
            ++written;
            contact.call(u"MoveNext");
        }
        // The next record is half-way when the host dies.
        std::vector<std::u16string> values{u"1", u"never", us(when), us(ids.at(6)), us(users.at(0))};
        db.getObject(u"NoteHistory").call(u"Add");
        db.getObject(u"NoteHistory").call(u"SetDataEx", Ref(fields), Ref(values));
        host->kill();
        QCOMPARE(errorOf([&] { db.getObject(u"NoteHistory").call(u"Update"); }), err::ServerUnavailable);

        const QJsonArray history = host->show(QStringLiteral("history")).array();
        QCOMPARE(history.size(), written);
        for (int i = 0; i < history.size(); ++i) {
            const QJsonObject h = history.at(i).toObject();
            QCOMPARE(h.value(QStringLiteral("26")).toString(), QStringLiteral("walk"));
            QCOMPARE(h.value(QStringLiteral("29")).toString(), ids.at(i));
            QCOMPARE(h.value(QStringLiteral("when")).toString(), QStringLiteral("2024-05-06T08:30:00"));
        }
        // The database serves again.
        QVERIFY(host->serve());
        QCOMPARE(app().get(u"IsDBOpen").asBool(), True16);
    }

    // ------------------------------------------------------------ without a host, without a database

    void manualNothingRunning()
    {
        QCOMPARE(errorOf([&] { factory.create(u"ACTOLE.APPOBJECT"); }), err::CannotCreateObject);
        QCOMPARE(errorOf([&] { factory.create(u"ACTOLE.DATABASE"); }), err::CannotCreateObject);
        Object control = factory.create(u"ACTEVENTLib.ActEvent");
        QVERIFY(control.callId(1, I4(0)).toInt32() < 1);
        QCOMPARE(control.callId(3).asBool(), False16);
    }

    void manualNoDatabaseOpen()
    {
        QVERIFY(host->serveWith(
            {QStringLiteral("--no-database"), QStringLiteral("--app-folder"), host->appFolder()}));
        Object a = app();
        QCOMPARE(a.get(u"IsDBOpen").asBool(), False16);
        QCOMPARE(errorOf([&] { factory.create(u"ACTOLE.DATABASE").call(u"OpenEx", Text(u"")); }),
                 hosterr::NoDatabase);
        // Opening a file makes it the open database.
        a.call(u"OpenFile", Text(us(host->file())));
        QCOMPARE(a.get(u"IsDBOpen").asBool(), True16);
        QCOMPARE(str(openDatabase().call(u"GetDatabasePath")), QFileInfo(host->file()).canonicalFilePath());
    }

    void manualCloseGivesUpOnASilentProgram()
    {
        QVERIFY(host->serve({QStringLiteral("--close-timeout"), QStringLiteral("1")}));
        Object control = factory.create(u"ACTEVENTLib.ActEvent");
        QVERIFY(control.callId(1, I4(0)).asInt32() >= 1);
        Object held = app();
        // The program neither acknowledges nor lets go: the host still ends.
        QVERIFY(host->ctl({QStringLiteral("close")}));
        QCOMPARE(host->waitForExit(), 0);
        QCOMPARE(errorOf([&] { held.get(u"IsDBOpen"); }), err::ServerUnavailable);
    }

    void manualChosenUser()
    {
        QVERIFY(host->serve({QStringLiteral("--user"), users.at(2)}));
        QCOMPARE(str(openDatabase().getObject(u"Users").get(u"CurrentUserId")), users.at(2));
        QCOMPARE(str(contactView().call(u"GetCurrentID")), users.at(2));
    }
};

QTEST_GUILESS_MAIN(TestLifetime)
#include "tst_lifetime.moc"
