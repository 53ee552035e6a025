// The contact manager's close request, the unload of the main window and the
// restart of the contact manager.
#include "formfixture.h"

#include "automation/qt/convert.h"
#include "texts/failure.h"

#include <QTest>

using automation::AutomationError;
using automation::Variant;
using testing::FormFixture;

namespace {

// The fixture with every connection object watched, so that each release
// shows in the call log in its place among the calls.
struct Closing : FormFixture {
    // Each reference the module holds is replaced by a watched one that writes to the same log as
    // the calls. Clearing the log last keeps whatever the setup wrote out of the expected lines.
    Closing()
    {
        module.objActApp = automation::Object(testing::watchRelease(host.app, host.log));
        module.objFields = automation::Object(testing::watchRelease(host.fields, host.log));
        module.objViews = automation::Object(testing::watchRelease(host.views, host.log));
        module.objContact = automation::Object(testing::watchRelease(host.contact, host.log));
        module.objActDB = automation::Object(testing::watchRelease(host.db, host.log));
        host.log->clear();
    }
    // The contact manager raises its close request.
    void closeRequest()
    {
        // The counter is compared before and after the event, so endedByEvent tells of an end
        // during this request and not of an earlier one.
        const int before = fakes.programEnd.ended;
        host.actEvent->raiseEvent(u"OnActUserWantsToClose", {automation::I4(0)});
        endedByEvent = fakes.programEnd.ended > before;
    }
    // Counts an end at any time since the fixture was made, unlike endedByEvent.
    bool ended() const { return fakes.programEnd.ended > 0; }
    // Builds the expected text with the program's own failurePrompt(), so the tests pin down the
    // error, the procedure and the label, not the wording around them.
    QString report(std::int32_t number, const std::u16string &description, const QString &procedure,
                   int label)
    {
        return texts::failurePrompt(AutomationError(number, description), QStringLiteral("frmMain"),
                                    procedure, label, module.text(0));
    }
    bool endedByEvent = false;
};

// The expected order of an orderly end. The database comes last because Close() still has to be
// called through it before its reference goes.
const QStringList releaseAndClose{"app.Release()",     "fields.Release()", "views.Release()",
                                  "contact.Release()", "db.Close()",       "db.Release()"};

} // namespace

// Each test makes its own Closing, so flags, logs and fakes do not carry over from one to the
// next.
class TestClosing : public QObject {
    Q_OBJECT
private slots:
    void closeRequestReleasesClosesAndEnds();
    void closeRequestDuringRestartOnlyAnswers();
    void unloadWithoutRestartEndsWithoutShellOrTimer();
    void restartReadsPathThenExitsThenReleasesThenReopens();
    void restartEndsOnSecondTick();
    void closeRequestDuringRunningRestartThenTicks();
    void failures_data();
    void failures();
    void restartWithNoProgramForTheDatabase();
    void timerOverflowIsReported();
    void uncaughtFailureReport_data();
    void uncaughtFailureReport();
};

void TestClosing::closeRequestReleasesClosesAndEnds()
{
    Closing f;
    f.closeRequest();

    // The request is answered on the event object first; the releases follow.
    QCOMPARE(f.host.log->lines(), QStringList{"actEvent.#2()"} + releaseAndClose);
    QVERIFY(f.endedByEvent);
    QCOMPARE(f.fakes.programEnd.lastExitCode, 0);
    QVERIFY(f.fakes.messageBox.shown.empty());
    QVERIFY(f.fakes.shell.calls.empty());
    // An interval of 0 means the restart timer was not started.
    QCOMPARE(f.controls.timerInterval, 0);
    // The log shows that the objects were released; this shows that the module's variables were
    // emptied as well.
    QVERIFY(!f.module.objActApp && !f.module.objFields && !f.module.objViews && !f.module.objContact &&
            !f.module.objActDB);
}

void TestClosing::closeRequestDuringRestartOnlyAnswers()
{
    Closing f;
    // The flag says that a restart is under way, in which the contact manager's close request is
    // expected. The program must answer it but keep its objects and stay alive.
    f.module.blnRestartAct = automation::True16;
    f.closeRequest();

    QCOMPARE(f.host.log->lines(), QStringList{"actEvent.#2()"});
    QVERIFY(!f.ended());
    QVERIFY(!f.controls.closed);
    QVERIFY(f.fakes.messageBox.shown.empty());
    QVERIFY(f.module.objActApp && f.module.objActDB);
}

void TestClosing::unloadWithoutRestartEndsWithoutShellOrTimer()
{
    Closing f;
    // runEvent() returns whether the program ended while the given code ran.
    QVERIFY(f.runEvent([&] { f.form->Unload(); }));

    // No close request came, so the log has no answer ahead of the releases.
    QCOMPARE(f.host.log->lines(), releaseAndClose);
    QVERIFY(f.fakes.shell.calls.empty());
    QCOMPARE(f.controls.timerInterval, 0);
    QVERIFY(!f.controls.hidden);
    QVERIFY(f.fakes.messageBox.shown.empty());
}

void TestClosing::restartReadsPathThenExitsThenReleasesThenReopens()
{
    Closing f;
    f.module.blnRestartAct = automation::True16;
    // Starts the count at a value other than 0, so that the check below can tell a reset from a
    // count that was never touched.
    f.form->intTicks = 7;
    // The shell call comes after every release: its position in the log.
    f.host.db->returns(u"GetDatabasePath", Variant::text(u"/home/user/Contacts Demo.cmdb"));
    std::int16_t Cancel = 0;
    QVERIFY(!f.runEvent([&] { f.form->Form_Unload(Cancel); }));

    // The path has to be read while the database object is still held, since the shell call needs
    // it after the release. The exit command also goes out before app is released.
    QCOMPARE(f.host.log->lines(),
             QStringList({"db.GetDatabasePath()", "app.Command(Int16 150)"}) + releaseAndClose);
    QCOMPARE(f.fakes.shell.calls.size(), std::size_t(1));
    QCOMPARE(f.fakes.shell.calls[0].file, QStringLiteral("/home/user/Contacts Demo.cmdb"));
    QCOMPARE(f.fakes.shell.calls[0].folder, QStringLiteral("/opt/quorvane"));
    // The window is hidden, not closed, because the program must live on until its timer has
    // ticked.
    QVERIFY(f.controls.hidden);
    QVERIFY(!f.controls.closed);
    QCOMPARE(f.form->intTicks, std::int16_t(0));
    QCOMPARE(f.controls.timerInterval, 1000);
    // Cancel stays 0: the handler does not refuse the unload, even though the window stays open
    // for the timer.
    QCOMPARE(Cancel, std::int16_t(0));
    QVERIFY(f.fakes.messageBox.shown.empty());
}

void TestClosing::restartEndsOnSecondTick()
{
    Closing f;
    f.module.blnRestartAct = automation::True16;
    std::int16_t Cancel = 0;
    f.form->Form_Unload(Cancel);
    // Drops the lines of the restart itself, so that the last check sees just what the ticks
    // cause.
    f.host.log->clear();

    // The first tick takes the count from 0 to 1 and the program goes on; the second one ends it.
    QVERIFY(!f.runEvent([&] { f.form->Timer1_Timer(); }));
    QCOMPARE(f.form->intTicks, std::int16_t(1));
    QVERIFY(f.runEvent([&] { f.form->Timer1_Timer(); }));
    QCOMPARE(f.fakes.programEnd.lastExitCode, 0);
    // Nothing more reaches the contact manager at the end.
    QVERIFY(f.host.log->lines().isEmpty());
}

void TestClosing::closeRequestDuringRunningRestartThenTicks()
{
    Closing f;
    f.module.blnRestartAct = automation::True16;
    std::int16_t Cancel = 0;
    f.form->Form_Unload(Cancel);
    f.host.log->clear();

    // The request arrives after the objects were released. It is still answered, without a second
    // round of releases and without ending the program early.
    f.closeRequest();
    QCOMPARE(f.host.log->lines(), QStringList{"actEvent.#2()"});
    QVERIFY(!f.ended());
    f.form->Timer1_Timer();
    // The answered request has not disturbed the count: the second tick is still the one that ends
    // the program.
    QVERIFY(f.runEvent([&] { f.form->Timer1_Timer(); }));
}

void TestClosing::failures_data()
{
    // Each row makes one call fail and states how far the sequence gets. The procedure and label
    // are those the error box must name, and calls is the whole log, including the call that
    // failed.
    QTest::addColumn<QString>("failing"); // object.member that fails
    QTest::addColumn<bool>("restart");    // blnRestartAct set
    QTest::addColumn<QString>("via");     // "close request", "Unload" or "Form_Unload"
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<int>("label");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("closed"); // the window closed
    QTest::addColumn<bool>("ended");  // the program ended at once

    // The database is left out because its part differs: with a failing Close(), the log ends at
    // "db.Close()" and has no "db.Release()".
    const QStringList released{"app.Release()", "fields.Release()", "views.Release()", "contact.Release()"};
    QTest::newRow("close request: its answer fails")
        << "actEvent.#2" << false << "close request"
        << "ActEvent1_OnActUserWantsToClose" << 5980 << QStringList{"actEvent.#2()"} << false << false;
    // The unload still completes: the window closes, the database object
    // stays held, and the close request ends the program.
    QTest::newRow("close request: Close fails")
        << "db.Close" << false << "close request"
        << "Form_Unload" << 1760 << QStringList{"actEvent.#2()"} + released + QStringList{"db.Close()"}
        << true << true;
    // Closed by the window (Cancel, OK, close box): the program then ends
    // because no window is left.
    QTest::newRow("unload: Close fails")
        << "db.Close" << false << "Unload"
        << "Form_Unload" << 1760 << released + QStringList{"db.Close()"} << true << false;
    // A restart that fails leaves the window and the timer as they were.
    QTest::newRow("restart: database path fails")
        << "db.GetDatabasePath" << true << "Form_Unload"
        << "Form_Unload" << 1690 << QStringList{"db.GetDatabasePath()"} << false << false;
    // The path was read but nothing is released yet, so the module still holds its connection
    // objects.
    QTest::newRow("restart: exit command fails")
        << "app.Command" << true << "Form_Unload"
        << "Form_Unload" << 1700 << QStringList{"db.GetDatabasePath()", "app.Command(Int16 150)"} << false
        << false;
    // The furthest a failing restart gets here: four objects are gone, but the refused Close()
    // stops it before the shell call, the hiding of the window and the timer.
    QTest::newRow("restart: Close fails") << "db.Close" << true << "Form_Unload"
                                          << "Form_Unload" << 1760
                                          << QStringList{"db.GetDatabasePath()", "app.Command(Int16 150)"} +
                                                 released + QStringList{"db.Close()"}
                                          << false << false;
}

void TestClosing::failures()
{
    QFETCH(QString, failing);
    QFETCH(bool, restart);
    QFETCH(QString, via);
    QFETCH(QString, procedure);
    QFETCH(int, label);
    QFETCH(QStringList, calls);
    QFETCH(bool, closed);
    QFETCH(bool, ended);

    Closing f;
    // hresult() gives the signed 32-bit form of the code: 0x80040201 becomes -2147220991.
    const std::int32_t number = automation::hresult(0x80040201u);
    const std::u16string description = u"The contact manager refused";
    // The answer is called by dispatch ID, so its failure is a handler for ID 2. The other rows
    // fail by member name, taken from after the dot: "db.Close" gives the db object and "Close".
    if (failing == "actEvent.#2")
        f.host.actEvent->handlesId(2, [&](auto &) -> Variant { throw AutomationError(number, description); });
    else {
        auto object = failing.startsWith("db.") ? f.host.db : f.host.app;
        object->fails(automation::us(failing.section('.', 1)), number, description);
    }
    f.module.blnRestartAct = restart ? automation::True16 : automation::False16;

    if (via == "close request") {
        f.closeRequest();
    } else if (via == "Unload") {
        f.runEvent([&] { f.form->Unload(); });
    } else {
        std::int16_t Cancel = 0;
        f.runEvent([&] { f.form->Form_Unload(Cancel); });
    }

    QCOMPARE(f.host.log->lines(), calls);
    // Exactly one box: a failure already reported must not be reported again further out.
    QCOMPARE(f.fakes.messageBox.shown.size(), std::size_t(1));
    QCOMPARE(f.fakes.messageBox.shown[0].prompt, f.report(number, description, procedure, label));
    QCOMPARE(f.fakes.messageBox.shown[0].title, QStringLiteral("Quorvane error"));
    QCOMPARE(f.controls.closed, closed);
    QCOMPARE(f.ended(), ended);
    // Holds for the rows without a restart too: after a failure nothing is reopened, hidden or
    // timed.
    QVERIFY(f.fakes.shell.calls.empty());
    QVERIFY(!f.controls.hidden);
    QCOMPARE(f.controls.timerInterval, 0);
    // Label 1760 belongs to the rows in which Close() fails.
    if (label == 1760)
        QVERIFY(f.module.objActDB); // not yet released: held until the program ends

    // A restart that failed is over: a later Cancel ends the program and
    // does not close and reopen the contact manager.
    QCOMPARE(f.module.blnRestartAct, automation::False16);
    if (restart) {
        // Clears the log and the boxes of the failed restart, so that what follows comes from
        // Cancel alone.
        f.host.log->clear();
        f.fakes.messageBox.shown.clear();
        f.runEvent([&] { f.form->cmdCancel_Click(); });
        const QStringList after = f.host.log->lines();
        // Checks that the two restart calls are absent instead of comparing the whole log, because
        // the releases still to be made depend on how far the failed restart got.
        QVERIFY2(!after.contains("db.GetDatabasePath()") && !after.contains("app.Command(Int16 150)"),
                 qPrintable(after.join(", ")));
        QVERIFY(f.fakes.shell.calls.empty());
        // Either outcome will do: the window closed, or the program ended directly.
        QVERIFY(f.controls.closed || f.ended());
    }
}

// No program opens the database file: the contact manager has been told to
// exit and would not come back. The user is told what to do; the program
// then ends as a restart does.
void TestClosing::restartWithNoProgramForTheDatabase()
{
    Closing f;
    f.module.blnRestartAct = automation::True16;
    // Makes the fake shell report that nothing opens the file.
    f.fakes.shell.opens = false;
    f.host.db->returns(u"GetDatabasePath", Variant::text(u"/home/user/Contacts.cmdb"));
    std::int16_t Cancel = 0;
    QVERIFY(!f.runEvent([&] { f.form->Form_Unload(Cancel); }));
    // The shell is tried once; its refusal leads to the message, not to another attempt.
    QCOMPARE(f.fakes.shell.calls.size(), std::size_t(1));
    QCOMPARE(f.fakes.messageBox.shown.size(), std::size_t(1));
    QCOMPARE(f.fakes.messageBox.shown[0].prompt, ui::restartFailedPrompt("/home/user/Contacts.cmdb"));
    // Checked apart from restartFailedPrompt(), so that the quoted path is certain to be in the
    // text whatever that function returns.
    QVERIFY(f.fakes.messageBox.shown[0].prompt.contains("\"/home/user/Contacts.cmdb\""));
    QCOMPARE(f.fakes.messageBox.shown[0].title, QStringLiteral("Quorvane"));
    QVERIFY(f.controls.hidden);
    // The timer runs as after a successful restart, so its ticks can still end the program.
    QCOMPARE(f.controls.timerInterval, 1000);
}

void TestClosing::timerOverflowIsReported()
{
    Closing f;
    // The largest value of a 16-bit integer: the next tick would make it 32768, which does not
    // fit.
    f.form->intTicks = 32767;
    QVERIFY(!f.runEvent([&] { f.form->Timer1_Timer(); }));
    QCOMPARE(f.fakes.messageBox.shown.size(), std::size_t(1));
    QCOMPARE(f.fakes.messageBox.shown[0].prompt,
             f.report(automation::err::Overflow, u"Overflow", QStringLiteral("Timer1_Timer"), 6070));
    // The failed addition stores nothing, so the count neither wraps to -32768 nor starts again.
    QCOMPARE(f.form->intTicks, std::int16_t(32767));
}

// What the user reads when a failure reaches no handler: one box, then the end.
void TestClosing::uncaughtFailureReport_data()
{
    QTest::addColumn<int>("kind"); // 0: automation error, 1: std::exception
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("prompt");

    QTest::newRow("number and description") << 0 << 429 << "Cannot reach the contact manager"
                                            << "Run-time error '429':\n\nCannot reach the contact manager";
    // A negative number is followed by the same 32 bits in hexadecimal: -2147023174 is 800706ba.
    QTest::newRow("negative number shows its HRESULT")
        << 0 << int(automation::err::ServerUnavailable) << "The RPC server is unavailable."
        << "Run-time error '-2147023174 (800706ba)':\n\nThe RPC server is unavailable.";
    // An empty description is filled in by number where a standard text exists, as for 75. The
    // next two rows have none: a negative number then falls back to one general text and a
    // positive number to another.
    QTest::newRow("empty description: the standard one") << 0 << 75 << ""
                                                         << "Run-time error '75':\n\nPath/File access error";
    QTest::newRow("empty description, unknown HRESULT")
        << 0 << int(automation::hresult(0x80040154u)) << ""
        << "Run-time error '-2147221164 (80040154)':\n\nAutomation error";
    QTest::newRow("empty description, unknown number")
        << 0 << 1001 << ""
        << "Run-time error '1001':\n\nApplication-defined or object-defined error";
    // Any number given here is ignored: an exception that is no automation error is reported as
    // 51, with its what() text after "Internal error".
    QTest::newRow("fault of the program itself")
        << 1 << 0 << "vector::_M_range_check"
        << "Run-time error '51':\n\nInternal error: vector::_M_range_check";
}

void TestClosing::uncaughtFailureReport()
{
    QFETCH(int, kind);
    QFETCH(int, number);
    QFETCH(QString, description);
    QFETCH(QString, prompt);

    Closing f;
    // The exception leaves the event code uncaught, so runEvent() has to turn it into the box and
    // the end of the program.
    const bool ended = f.runEvent([&] {
        if (kind == 0)
            throw AutomationError(number, automation::us(description));
        // A standard exception stands for a fault in the program's own code, with the description
        // as its what() text.
        throw std::out_of_range(description.toStdString());
    });
    QVERIFY(ended);
    // Exit code 1 tells this end from an orderly one, which gives 0.
    QCOMPARE(f.fakes.programEnd.lastExitCode, 1);
    QCOMPARE(f.fakes.messageBox.shown.size(), std::size_t(1));
    QCOMPARE(f.fakes.messageBox.shown[0].prompt, prompt);
    QCOMPARE(f.fakes.messageBox.shown[0].title, QStringLiteral("Quorvane"));
    QCOMPARE(f.fakes.messageBox.shown[0].buttons, platform::MessageBox::Buttons::Ok);
    // Nothing is sent to the contact manager on the way out.
    QVERIFY(f.host.log->lines().isEmpty());
}

// Runs without a GUI application, since the message boxes, shell, timer and window controls
// checked here are fakes.
QTEST_GUILESS_MAIN(TestClosing)
#include "tst_unload.moc"
