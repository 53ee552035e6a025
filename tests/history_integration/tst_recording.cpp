// Recording history against the contact-manager stand-in on a private bus,
// as a user would: the database made with `cmhost create`, the window's
// lookup and current contact set with `cmhost ctl`, the result read back with
// `cmhost show` (shown.h). What each activity, target and text records (a
// walk that ends early is in tst_interrupted.cpp).
#include "program.h"
#include "shown.h"
#include "testutil.h"

#include "automation/qt/convert.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace testing;
using ui::Ctl;

namespace {

const QStringList DateFields = {QStringLiteral("41"), QStringLiteral("42"), QStringLiteral("43"),
                                QStringLiteral("44")};

} // namespace

class TestRecording : public QObject {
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
};

void TestRecording::catalogue_data()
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
void TestRecording::catalogue()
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

void TestRecording::scopes_data()
{
    QTest::addColumn<int>("scope"); // 0 current contact, 1 current lookup, 2 all contacts
    QTest::newRow("current contact") << 0;
    QTest::newRow("current lookup") << 1;
    QTest::newRow("all contacts") << 2;
}

// One record per target contact with its five fields; a locked contact gets
// one message and no record; the lookup is the one the contact manager shows
// when OK is pressed, not the one it showed when the window loaded.
void TestRecording::scopes()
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

void TestRecording::regardingStoredAsTyped_data()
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

void TestRecording::regardingStoredAsTyped()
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

void TestRecording::attachment_data()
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
void TestRecording::attachment()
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

void TestRecording::pathNamingNoFile()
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

QTEST_GUILESS_MAIN(TestRecording)
#include "tst_recording.moc"
