// Recording history against the contact-manager stand-in on a private bus,
// as a user would: the database made with `cmhost create`, the window's
// lookup and current contact set with `cmhost ctl`, the result read back with
// `cmhost show`.
#include "program.h"
#include "testutil.h"

#include "automation/error.h"
#include "automation/qt/convert.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QThread>

#include <utility>

using namespace testing;
using ui::Ctl;

namespace {

QJsonObject byKey(const QJsonDocument &doc, const QString &key, const QString &value)
{
    for (const auto &row : doc.array())
        if (row.toObject().value(key).toString() == value)
            return row.toObject();
    return {};
}

QStringList column(const QJsonDocument &doc, const QString &key)
{
    QStringList out;
    for (const auto &row : doc.array())
        out << row.toObject().value(key).toString();
    return out;
}

// The ID of the user at this 1-based position.
QString userAt(const QJsonDocument &users, int position)
{
    for (const auto &row : users.array())
        if (row.toObject().value("position").toInt() == position)
            return row.toObject().value("id").toString();
    return {};
}

// A stored date field as the host shows it: empty, or an ISO date.
QDate shownDate(const QJsonObject &contact, const QString &field)
{
    return QDate::fromString(contact.value(field).toString().left(10), Qt::ISODate);
}

const QStringList DateFields = {QStringLiteral("41"), QStringLiteral("42"), QStringLiteral("43"),
                                QStringLiteral("44")};

// Whether the field was advanced to `picked` exactly when it was empty or earlier.
bool advancedAsAsked(const QJsonObject &before, const QJsonObject &after, const QString &field,
                     const QDate &picked)
{
    const QDate old = shownDate(before, field);
    const QDate now = shownDate(after, field);
    const bool advance = !old.isValid() || old < picked;
    return advance ? now == picked : after.value(field) == before.value(field);
}

} // namespace

class TestHistoryIntegration : public QObject {
    Q_OBJECT

private slots:
    void catalogue_data();
    void catalogue();
    void scopes_data();
    void scopes();
    void regardingStoredAsTyped_data();
    void regardingStoredAsTyped();
    void attachment_data();
    void attachment();
    void pathNamingNoFile();
    void hostKilledDuringTheWalk();
    void failureInAChainedCall_data();
    void failureInAChainedCall();
    void walkStopped_data();
    void walkStopped();
    void allContactsAfterAFailedLookupRecording();
};

void TestHistoryIntegration::catalogue_data()
{
    QTest::addColumn<QString>("activity");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("field");

    // clang-format off
    QTest::newRow("call completed")            << "Call" << 0 << "" << "1" << "42";
    QTest::newRow("call attempted")            << "Call" << 1 << "" << "0" << "43";
    QTest::newRow("received call")             << "Call" << 2 << "" << "2" << "";
    QTest::newRow("received call, setting 1")  << "Call" << 2 << "1" << "2" << "42";
    QTest::newRow("call left message")         << "Call" << 3 << "" << "17" << "43";
    QTest::newRow("meeting held")              << "Meeting" << 0 << "" << "6" << "41";
    QTest::newRow("meeting not held")          << "Meeting" << 1 << "" << "7" << "";
    QTest::newRow("to-do done")                << "To-do" << 0 << "" << "8" << "";
    QTest::newRow("to-do not done")            << "To-do" << 1 << "" << "9" << "";
    QTest::newRow("note")                      << "Note" << -1 << "" << "100" << "";
    QTest::newRow("letter sent")               << "Letter" << 0 << "" << "5" << "44";
    QTest::newRow("fax sent")                  << "Fax" << 0 << "" << "50" << "44";
    QTest::newRow("e-mail sent")               << "E-mail" << 0 << "" << "16" << "";
    // clang-format on
}

// Each activity and result writes its history type and advances its field
// of the contact the window shows (through the contact view).
void TestHistoryIntegration::catalogue()
{
    QFETCH(QString, activity);
    QFETCH(int, result);
    QFETCH(QString, setting);
    QFETCH(QString, type);
    QFETCH(QString, field);

    CmHost host;
    QVERIFY2(host.create(24, 3), qPrintable(host.lastError));
    const QJsonDocument before = host.show(QStringLiteral("contacts"));
    const QStringList ids = column(before, QStringLiteral("1"));
    QCOMPARE(ids.size(), 24);
    QVERIFY2(host.serve(), qPrintable(host.lastError));
    // This contact's four date fields are empty: each row's field is written.
    const QString current = ids[10];
    QVERIFY2(host.ctl({QStringLiteral("current"), current}), qPrintable(host.lastError));

    Program program(host);
    QVERIFY(program.connected());
    if (!setting.isEmpty())
        program.fakes.settings.values[FakeSettings::keyOf(
            QStringLiteral("Quorvane"), QStringLiteral("Received Calls"), QStringLiteral("Value"))] = setting;
    program.chooseActivity(activity, result);
    const QDate picked = program.controls.date;

    QVERIFY(program.pressOK());
    QVERIFY2(program.fakes.messageBox.shown.empty(),
             qPrintable(program.fakes.messageBox.shown.empty() ? QString()
                                                               : program.fakes.messageBox.shown[0].prompt));

    const QJsonDocument history = host.show(QStringLiteral("history"));
    QCOMPARE(history.array().size(), 1);
    const QJsonObject record = history.array()[0].toObject();
    const QJsonDocument users = host.show(QStringLiteral("users"));
    QCOMPARE(record.value("25").toString(), type);
    QCOMPARE(record.value("26").toString(), program.controls.text(Ctl::txtRegarding));
    QCOMPARE(record.value("27").toString(), automation::dateTimeText(picked, program.controls.time));
    QCOMPARE(record.value("29").toString(), current);
    QCOMPARE(record.value("6").toString(), userAt(users, 1));

    const QJsonDocument after = host.show(QStringLiteral("contacts"));
    const QJsonObject was = byKey(before, QStringLiteral("1"), current);
    const QJsonObject now = byKey(after, QStringLiteral("1"), current);
    for (const QString &f : DateFields) {
        if (f == field)
            QVERIFY2(advancedAsAsked(was, now, f, picked), qPrintable(f));
        else
            QCOMPARE(now.value(f), was.value(f));
    }
    // Nobody else was touched.
    for (const auto &row : before.array()) {
        const QString id = row.toObject().value("1").toString();
        if (id != current)
            QCOMPARE(byKey(after, QStringLiteral("1"), id), row.toObject());
    }
}

void TestHistoryIntegration::scopes_data()
{
    QTest::addColumn<int>("scope"); // 0 current contact, 1 current lookup, 2 all contacts
    QTest::newRow("current contact") << 0;
    QTest::newRow("current lookup") << 1;
    QTest::newRow("all contacts") << 2;
}

// One record per target contact with its five fields; a locked contact gets
// one message and no record; the lookup is the one the contact manager shows
// when OK is pressed, not the one it showed when the window loaded.
void TestHistoryIntegration::scopes()
{
    QFETCH(int, scope);

    CmHost host;
    QVERIFY2(host.create(30, 3), qPrintable(host.lastError));
    const QJsonDocument before = host.show(QStringLiteral("contacts"));
    const QStringList ids = column(before, QStringLiteral("1"));
    QVERIFY2(host.serve(), qPrintable(host.lastError));
    const QStringList lookup{ids[3], ids[4], ids[9], ids[12], ids[20]};
    const QStringList locked{ids[4], ids[9], ids[25]};
    QVERIFY2(host.ctl({QStringLiteral("lookup"), ids[1], ids[12], ids[22]}), qPrintable(host.lastError));
    for (const QString &id : locked)
        QVERIFY2(host.ctl({QStringLiteral("lock"), id}), qPrintable(host.lastError));

    Program program(host);
    QVERIFY(program.connected());
    // After the window has loaded, the user shows another lookup in the contact manager.
    QVERIFY2(host.ctl(QStringList{QStringLiteral("lookup")} + lookup), qPrintable(host.lastError));
    QVERIFY2(host.ctl({QStringLiteral("current"), ids[12]}), qPrintable(host.lastError));
    program.chooseActivity(QStringLiteral("Call"), 0);
    program.controls.setText(Ctl::txtRegarding, QStringLiteral("Quarterly review"));
    program.controls.selectIndex(Ctl::lstManager, 1);
    program.controls.choose(scope == 0 ? Ctl::optContact : scope == 1 ? Ctl::optLookup : Ctl::optAll);
    // A date amid the stored ones: some fields are advanced, later ones are kept.
    const QDate picked(2023, 9, 1);
    program.controls.date = picked;

    QVERIFY(program.pressOK());

    // A locked contact is vetoed when its field is to be advanced; one whose
    // stored date is later is not edited, and gets its record.
    const QStringList targets = scope == 0 ? QStringList{ids[12]} : scope == 1 ? lookup : ids;
    QStringList expected, vetoed;
    for (const QString &id : targets) {
        const QDate stored = shownDate(byKey(before, QStringLiteral("1"), id), QStringLiteral("42"));
        if (scope != 0 && locked.contains(id) && (!stored.isValid() || stored < picked))
            vetoed << id;
        else
            expected << id;
    }
    if (scope != 0) { // the data holds both cases
        QVERIFY(vetoed.contains(ids[4]));
        QVERIFY(expected.contains(ids[9]));
    }

    const QJsonDocument history = host.show(QStringLiteral("history"));
    QCOMPARE(column(history, QStringLiteral("29")), expected);
    const QJsonDocument users = host.show(QStringLiteral("users"));
    const QString manager = userAt(users, 2);
    for (const auto &row : history.array()) {
        const QJsonObject r = row.toObject();
        QCOMPARE(r.value("25").toString(), QStringLiteral("1"));
        QCOMPARE(r.value("26").toString(), QStringLiteral("Quarterly review"));
        QCOMPARE(r.value("27").toString(), automation::dateTimeText(picked, program.controls.time));
        QCOMPARE(r.value("6").toString(), manager);
    }

    // One message per locked contact, naming it.
    QCOMPARE(qsizetype(program.fakes.messageBox.shown.size()), vetoed.size());
    for (qsizetype i = 0; i < vetoed.size(); ++i) {
        const QString name = byKey(before, QStringLiteral("1"), vetoed[i]).value("26").toString();
        QCOMPARE(program.fakes.messageBox.shown[std::size_t(i)].prompt,
                 QStringLiteral("Please note that ") + name +
                     QStringLiteral(" record is locked and cannot be processed at this time"));
    }

    // Field 42 advanced where it was empty or earlier, on the recorded contacts only.
    const QJsonDocument after = host.show(QStringLiteral("contacts"));
    int advanced = 0, kept = 0;
    for (const auto &row : before.array()) {
        const QJsonObject was = row.toObject();
        const QString id = was.value("1").toString();
        const QJsonObject now = byKey(after, QStringLiteral("1"), id);
        if (expected.contains(id)) {
            QVERIFY2(advancedAsAsked(was, now, QStringLiteral("42"), picked), qPrintable(id));
            ++(now == was ? kept : advanced);
        } else {
            QCOMPARE(now, was);
        }
    }
    if (scope == 2) // the data holds both cases
        QVERIFY(advanced > 0 && kept > 0);
}

void TestHistoryIntegration::regardingStoredAsTyped_data()
{
    QTest::addColumn<QString>("regarding");
    QString large;
    while (large.size() < 64 * 1024)
        large += QStringLiteral("A long note, line after line: 0123456789 äöü €.\r\n");
    large.truncate(64 * 1024);
    QTest::newRow("empty") << QString();
    QTest::newRow("several lines") << QStringLiteral("First line\r\nSecond line\nThird\r\n\r\n");
    QTest::newRow("non-Latin letters")
        << QStringLiteral("Встреча — 会議 — لقاء — 🙂 \"quoted\" 'single' \\ %1 ;--");
    QTest::newRow("64 KiB") << large;
}

void TestHistoryIntegration::regardingStoredAsTyped()
{
    QFETCH(QString, regarding);

    CmHost host;
    QVERIFY2(host.create(3, 1), qPrintable(host.lastError));
    QVERIFY2(host.serve(), qPrintable(host.lastError));
    Program program(host);
    QVERIFY(program.connected());
    program.chooseActivity(QStringLiteral("Note"));
    program.controls.setText(Ctl::txtRegarding, regarding);

    QVERIFY(program.pressOK());

    const QJsonDocument history = host.show(QStringLiteral("history"));
    QCOMPARE(history.array().size(), 1);
    QVERIFY(history.array()[0].toObject().value("26").toString() == regarding);
}

void TestHistoryIntegration::attachment_data()
{
    QTest::addColumn<int>("scope");
    QTest::addColumn<int>("lookupSize");
    QTest::newRow("current contact") << 0 << 4;
    QTest::newRow("lookup of one contact") << 1 << 1;
    QTest::newRow("lookup of four contacts") << 1 << 4;
    QTest::newRow("all contacts") << 2 << 4;
}

// The file goes to exactly the contacts of the lookup the window shows when
// OK is pressed, once each; the window is left as it was.
void TestHistoryIntegration::attachment()
{
    QFETCH(int, scope);
    QFETCH(int, lookupSize);

    CmHost host;
    QVERIFY2(host.create(9, 2), qPrintable(host.lastError));
    const QStringList ids = column(host.show(QStringLiteral("contacts")), QStringLiteral("1"));
    QVERIFY2(host.serve(), qPrintable(host.lastError));
    QFile file(host.folder() + QStringLiteral("/minutes of the meeting.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Minutes\n");
    file.close();

    Program program(host);
    QVERIFY(program.connected());
    const QStringList lookup = ids.mid(2, lookupSize);
    const QString current = lookup.last();
    QVERIFY2(host.ctl(QStringList{QStringLiteral("lookup")} + lookup), qPrintable(host.lastError));
    QVERIFY2(host.ctl({QStringLiteral("current"), current}), qPrintable(host.lastError));
    // What the window shows (the count of objects the program holds changes with its unload).
    auto viewStatus = [&host] {
        QJsonObject status =
            QJsonDocument::fromJson(host.run({QStringLiteral("ctl"), QStringLiteral("status")})).object();
        status.remove(QStringLiteral("objects"));
        return status;
    };
    const QJsonObject statusBefore = viewStatus();
    QVERIFY(statusBefore.contains(QStringLiteral("lookup")));
    program.chooseActivity(QStringLiteral("Attachment"));
    program.controls.setText(Ctl::txtLocation, file.fileName());
    program.controls.choose(scope == 0 ? Ctl::optContact : scope == 1 ? Ctl::optLookup : Ctl::optAll);

    QVERIFY(program.pressOK());
    QVERIFY(program.fakes.messageBox.shown.empty());

    const QJsonDocument attachments = host.show(QStringLiteral("attachments"));
    QStringList to = column(attachments, QStringLiteral("contact"));
    const QStringList expected = scope == 0 ? QStringList{current} : scope == 1 ? lookup : ids;
    QCOMPARE(to, expected);
    for (const QString &path : column(attachments, QStringLiteral("path")))
        QCOMPARE(path, file.fileName());
    QCOMPARE(host.show(QStringLiteral("history")).array().size(), 0);
    // The window shows the same lookup and contact as before.
    QCOMPARE(viewStatus(), statusBefore);
}

void TestHistoryIntegration::pathNamingNoFile()
{
    CmHost host;
    QVERIFY2(host.create(3, 1), qPrintable(host.lastError));
    QVERIFY2(host.serve(), qPrintable(host.lastError));
    Program program(host);
    QVERIFY(program.connected());
    program.chooseActivity(QStringLiteral("Attachment"));
    const QString typed = host.folder() + QStringLiteral("/no such file.txt");
    program.controls.setText(Ctl::txtLocation, typed);

    QVERIFY(!program.pressOK());

    QCOMPARE(program.fakes.messageBox.shown.size(), 1u);
    const QString prompt = program.fakes.messageBox.shown[0].prompt;
    QVERIFY2(prompt.contains(QStringLiteral("in frmMain: Sub Attach_File - Line # 5690\r")),
             qPrintable(prompt));
    QCOMPARE(host.show(QStringLiteral("attachments")).array().size(), 0);
}

void TestHistoryIntegration::walkStopped_data()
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
void TestHistoryIntegration::walkStopped()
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
void TestHistoryIntegration::hostKilledDuringTheWalk()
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

void TestHistoryIntegration::failureInAChainedCall_data()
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
void TestHistoryIntegration::failureInAChainedCall()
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
void TestHistoryIntegration::allContactsAfterAFailedLookupRecording()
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

QTEST_GUILESS_MAIN(TestHistoryIntegration)
#include "tst_cmhost.moc"
