// Recording history against the contact-manager stand-in on a private bus,
// as in tst_recording.cpp, where the walk ends early: stopped by the user or
// by the contact manager's close request, the contact manager killed, a call
// failing, and a recording after a failed one.
#include "program.h"
#include "shown.h"
#include "testutil.h"

#include "automation/error.h"
#include "automation/qt/convert.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QThread>

#include <utility>

using namespace testing;
using ui::Ctl;

class TestInterrupted : public QObject {
    Q_OBJECT

private slots:
    void hostKilledDuringTheWalk();
    void failureInAChainedCall_data();
    void failureInAChainedCall();
    void walkStopped_data();
    void walkStopped();
    void allContactsAfterAFailedLookupRecording();
};

void TestInterrupted::walkStopped_data()
{
    QTest::addColumn<bool>("byTheHost"); // the contact manager's close request, or the user's Stop
    QTest::addColumn<int>("stopIn");     // the contact in hand then (1-based)
    // clang-format off
    QTest::newRow("Stop in the 7th contact")               << false << 7;
    QTest::newRow("the host's close request in the 12th") << true << 12;
    // clang-format on
}

// A walk stopped in its middle, by the user or by the contact manager's
// close request, leaves exactly the contacts walked recorded, each whole,
// and the others untouched; then the program ends (and the contact manager,
// asked to close, closes).
void TestInterrupted::walkStopped()
{
    QFETCH(bool, byTheHost);
    QFETCH(int, stopIn);

    CmHost host;
    QVERIFY2(host.create(30, 2), qPrintable(host.lastError));
    const QJsonDocument before = host.show(QStringLiteral("contacts"));
    const QStringList ids = column(before, QStringLiteral("1"));
    QVERIFY2(host.serve(), qPrintable(host.lastError));
    Program program(host);
    QVERIFY(program.connected());
    // As the window's load registers for the contact manager's events.
    QVERIFY(program.form->ActEvent1.callId(1, automation::I4(0)).toInt32() >= 1);
    program.chooseActivity(QStringLiteral("Call"), 0);
    program.controls.setText(Ctl::txtRegarding, QStringLiteral("Price list sent"));
    program.controls.choose(Ctl::optAll);
    const QDate picked = program.controls.date;

    int moves = 0;
    bool asked = false;
    program.tap->before = [&](std::int64_t, std::u16string_view member) {
        if (member != u"MoveNext" || ++moves != stopIn)
            return;
        if (!byTheHost) {
            onMainThread([&] { program.form->cmdStop_Click(); });
        } else {
            onMainThread([&] { asked = host.ctl({QStringLiteral("close")}); });
            // The request travels on the bus: the walk goes on only once it has arrived.
            QDeadlineTimer arrival(20000);
            while (!program.form->walk().stopAsked() && !arrival.hasExpired())
                QThread::msleep(2);
        }
    };

    QVERIFY(program.pressOK());

    QVERIFY(!byTheHost || asked);
    const QJsonDocument history = host.show(QStringLiteral("history"));
    QCOMPARE(column(history, QStringLiteral("29")), ids.mid(0, stopIn));
    for (const auto &row : history.array()) {
        const QJsonObject r = row.toObject();
        QCOMPARE(r.value("25").toString(), QStringLiteral("1"));
        QCOMPARE(r.value("26").toString(), QStringLiteral("Price list sent"));
        QCOMPARE(r.value("27").toString(), automation::dateTimeText(picked, program.controls.time));
        QVERIFY(!r.value("6").toString().isEmpty());
    }
    const QJsonDocument after = host.show(QStringLiteral("contacts"));
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QJsonObject was = byKey(before, QStringLiteral("1"), ids[i]);
        const QJsonObject now = byKey(after, QStringLiteral("1"), ids[i]);
        if (i < stopIn)
            QVERIFY2(advancedAsAsked(was, now, QStringLiteral("42"), picked), qPrintable(ids[i]));
        else
            QCOMPARE(now, was);
    }

    if (byTheHost) {
        // Answered as ever: no message, and the contact manager, acknowledged
        // and let go (the releases go out from the event loop), closes.
        QVERIFY(program.fakes.messageBox.shown.empty());
        QTRY_VERIFY_WITH_TIMEOUT(!host.running(), 20000);
        QCOMPARE(host.waitForExit(20000), 0);
    } else {
        QCOMPARE(program.fakes.messageBox.shown.size(), 1u);
        QCOMPARE(program.fakes.messageBox.shown[0].prompt,
                 QStringLiteral("The recording was stopped. History was recorded for %1 of 30 contacts.")
                     .arg(stopIn));
    }
}

// The contact manager dies in the middle of an all-contacts walk: the report
// names the step, the program goes on running, and every record stored
// before is in the database, whole.
void TestInterrupted::hostKilledDuringTheWalk()
{
    CmHost host;
    QVERIFY2(host.create(40, 2), qPrintable(host.lastError));
    QVERIFY2(host.serve(), qPrintable(host.lastError));
    Program program(host);
    QVERIFY(program.connected());
    program.chooseActivity(QStringLiteral("Call"), 0);
    program.controls.setText(Ctl::txtRegarding, QStringLiteral("Line one\r\nLine two"));
    program.controls.choose(Ctl::optAll);
    int adds = 0;
    program.tap->before = [&](std::int64_t, std::u16string_view member) {
        if (member == u"Add" && ++adds == 17)
            onMainThread([&] { host.kill(); });
    };

    QVERIFY(!program.pressOK());

    QCOMPARE(program.fakes.messageBox.shown.size(), 1u);
    const QString prompt = program.fakes.messageBox.shown[0].prompt;
    QVERIFY2(prompt.contains(QStringLiteral("in frmMain: Sub cmdOK_Click - Line # 3090\r")),
             qPrintable(prompt));
    QVERIFY(!program.controls.closed);

    // Still usable: another press reports the lost contact manager again.
    program.tap->before = nullptr;
    QVERIFY(!program.pressOK());
    QCOMPARE(program.fakes.messageBox.shown.size(), 2u);
    QVERIFY(program.fakes.messageBox.shown[1].prompt.contains(
        QStringLiteral("in frmMain: Sub cmdOK_Click - Line # ")));

    const QJsonDocument history = host.show(QStringLiteral("history"));
    QCOMPARE(history.array().size(), 16);
    const QStringList ids = column(host.show(QStringLiteral("contacts")), QStringLiteral("1"));
    QCOMPARE(column(history, QStringLiteral("29")), ids.mid(0, 16));
    for (const auto &row : history.array()) {
        const QJsonObject r = row.toObject();
        QCOMPARE(r.value("25").toString(), QStringLiteral("1"));
        QCOMPARE(r.value("26").toString(), QStringLiteral("Line one\r\nLine two"));
        QCOMPARE(r.value("27").toString(),
                 automation::dateTimeText(program.controls.date, program.controls.time));
        QVERIFY(!r.value("6").toString().isEmpty());
    }
}

void TestInterrupted::failureInAChainedCall_data()
{
    QTest::addColumn<QString>("when");    // the fifth contact's call before which the failure is set up
    QTest::addColumn<QString>("failing"); // the member whose next call fails
    QTest::addColumn<int>("label");       // the step the report names
    auto row = [](const char *name, const char *when, const char *failing, int label) {
        QTest::newRow(name) << QString::fromLatin1(when) << QString::fromLatin1(failing) << label;
    };
    row("the property before Add", "Add", "NoteHistory", 3090);
    row("Add after the property", "Add", "Add", 3090);
    row("the property before SetDataEx", "SetDataEx", "NoteHistory", 3100);
    row("SetDataEx after the property", "SetDataEx", "SetDataEx", 3100);
    row("Update after the property", "Update", "Update", 3110);
}

// The property read and the call on what it gives travel together: a failure
// of either is reported with its own number and description at the step
// that makes them, and the contacts before are recorded whole.
void TestInterrupted::failureInAChainedCall()
{
    QFETCH(QString, when);
    QFETCH(QString, failing);
    QFETCH(int, label);

    CmHost host;
    QVERIFY2(host.create(12, 2), qPrintable(host.lastError));
    QVERIFY2(host.serve({QStringLiteral("--allow-failures")}), qPrintable(host.lastError));
    Program program(host);
    QVERIFY(program.connected());
    program.chooseActivity(QStringLiteral("Note"));
    program.controls.choose(Ctl::optAll);
    const std::u16string at = when.toStdU16String();
    int seen = 0;
    bool armed = false;
    program.tap->before = [&](std::int64_t, std::u16string_view member) {
        if (member == at && ++seen == 5)
            onMainThread([&] {
                armed = host.ctl({QStringLiteral("fail"), failing, QStringLiteral("1001"),
                                  QStringLiteral("The store is busy.")});
            });
    };

    QVERIFY(!program.pressOK());
    QVERIFY2(armed, qPrintable(host.lastError));

    QCOMPARE(program.fakes.messageBox.shown.size(), 1u);
    const QString prompt = program.fakes.messageBox.shown[0].prompt;
    QVERIFY2(prompt.startsWith(QStringLiteral("Error 1001: 'The store is busy.'\r")), qPrintable(prompt));
    QVERIFY2(prompt.contains(QStringLiteral("in frmMain: Sub cmdOK_Click - Line # %1\r").arg(label)),
             qPrintable(prompt));
    // The four contacts before are recorded, each once; the fifth's record
    // was never saved.
    const QStringList ids = column(host.show(QStringLiteral("contacts")), QStringLiteral("1"));
    QCOMPARE(column(host.show(QStringLiteral("history")), QStringLiteral("29")), ids.mid(0, 4));
}

// A lookup recording fails after the lookup was loaded; the user then chooses
// All contacts: every contact gets its record, not only the lookup's.
void TestInterrupted::allContactsAfterAFailedLookupRecording()
{
    CmHost host;
    QVERIFY2(host.create(12, 2), qPrintable(host.lastError));
    const QStringList ids = column(host.show(QStringLiteral("contacts")), QStringLiteral("1"));
    QVERIFY2(host.serve(), qPrintable(host.lastError));
    QVERIFY2(host.ctl({QStringLiteral("lookup"), ids[2], ids[5], ids[7]}), qPrintable(host.lastError));
    Program program(host);
    QVERIFY(program.connected());
    program.chooseActivity(QStringLiteral("Note"));
    program.controls.choose(Ctl::optLookup);
    bool failed = false;
    program.tap->before = [&](std::int64_t, std::u16string_view member) {
        if (member == u"MoveNext" && !std::exchange(failed, true))
            throw automation::AutomationError(automation::err::ServerUnavailable,
                                              u"The RPC server is unavailable.");
    };
    QVERIFY(!program.pressOK());
    QCOMPARE(program.fakes.messageBox.shown.size(), 1u);
    QVERIFY(program.fakes.messageBox.shown[0].prompt.contains(QStringLiteral("Line # 3130\r")));

    program.controls.choose(Ctl::optAll);
    QVERIFY(program.pressOK());
    QCOMPARE(program.fakes.messageBox.shown.size(), 1u);
    QCOMPARE(column(host.show(QStringLiteral("history")), QStringLiteral("29")), QStringList{ids[2]} + ids);
}

QTEST_GUILESS_MAIN(TestInterrupted)
#include "tst_interrupted.moc"
