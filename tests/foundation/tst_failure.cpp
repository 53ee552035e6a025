// Failure reports: the report's exact wording, and which procedure reports a
// failure raised in a step, inside a reporting procedure or while a report
// is being shown.
#include "fakeservices.h"

#include "automation/error.h"
#include "texts/failure.h"

#include <QtTest>

using automation::AutomationError;
using texts::Procedure;

namespace {

// Supplies the wording the reports are compared with. Key 0 is the closing support line of each
// prompt; another key gives text with its number in it, so a wrong key shows in the failed
// comparison.
class FixedTexts : public texts::TextSource {
public:
    QString text(std::int16_t k) const override
    {
        if (k == 0)
            return QStringLiteral("Please contact support@quorvane.example with this error message.");
        return QStringLiteral("text %1").arg(k);
    }
};

// Each test, or each row of prompt(), builds its own, so box.shown starts empty and its size
// counts that test's reports alone. The reporter is declared last because members are initialised
// in order and it is given the other three.
struct Fixture {
    FixedTexts texts;
    testing::FakeMessageBox box;
    testing::FakeFacts facts;
    texts::FailureReporter reporter{texts, box, facts, QStringLiteral("frmMain")};
};

// Stands for a statement that fails inside a step. With no description given, the error carries an
// empty one.
[[noreturn]] void fail(std::int32_t number, std::u16string description = u"")
{
    throw AutomationError(number, std::move(description));
}

} // namespace

class TestFailure : public QObject {
    Q_OBJECT
private slots:
    void prompt_data();
    void prompt();
    void reportShownOnceWithLabelOfFailingStep();
    void innerProcedureReportsOnceCallerGoesOn();
    void loopReportsLabelOfFailingStatement();
    void procedureWithoutHandlerPassesToCaller();
    void failureWhileReportIsShownReachesCaller();
    void failureWhileReportIsShownWithNoCallerEscapes();
    void ownHandlerRunsOutsideArmedRegion();
    void recoveryContinuesAfterFailedStatement();
    void failedRecoveryGoesToCaller();
    void endOfProgramPassesEveryHandler();
};

void TestFailure::prompt_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<int>("label");
    QTest::addColumn<QString>("expected");
    const QString support = QStringLiteral("Please contact support@quorvane.example with this error message.");
    // The number is printed as a signed 32-bit value: 0x80020003 is 2147614723 unsigned, and less
    // 4294967296 that makes -2147352573.
    QTest::newRow("negative number in decimal")
        << int(0x80020003u) << "Member not found." << "Form_Load" << 1560
        << "Error -2147352573: 'Member not found.'\rin frmMain: Sub Form_Load - Line # 1560\r\r" + support;
    QTest::newRow("empty description keeps the apostrophes")
        << 13 << "" << "cmdOK_Click" << 2820
        << "Error 13: ''\rin frmMain: Sub cmdOK_Click - Line # 2820\r\r" + support;
    QTest::newRow("long procedure name")
        << 5 << "x" << "ActEvent1_OnActUserWantsToClose" << 5980
        << "Error 5: 'x'\rin frmMain: Sub ActEvent1_OnActUserWantsToClose - Line # 5980\r\r" + support;
}

void TestFailure::prompt()
{
    QFETCH(int, number);
    QFETCH(QString, description);
    QFETCH(QString, procedure);
    QFETCH(int, label);
    QFETCH(QString, expected);
    Fixture f;
    // Calls the reporter directly, without a Procedure, so only the wording is under test here;
    // the tests below cover which name and label reach it.
    f.reporter.report(AutomationError(number, description.toStdU16String()), procedure, label);
    QCOMPARE(f.box.shown.size(), size_t(1));
    QCOMPARE(f.box.shown[0].prompt, expected);
    // Lines are parted by a carriage return alone; a line feed anywhere in the prompt is an error.
    QVERIFY(!f.box.shown[0].prompt.contains(QLatin1Char('\n')));
    QCOMPARE(f.box.shown[0].title, QStringLiteral("Quorvane error"));
    QCOMPARE(f.box.shown[0].buttons, platform::MessageBox::Buttons::Ok);
}

void TestFailure::reportShownOnceWithLabelOfFailingStep()
{
    Fixture f;
    QStringList ran;
    // Three labels are in play: 3220 here, 3190 in run() and 3200 in step(). The report must name
    // 3200, the last step begun before the failure.
    Procedure p(f.reporter, QStringLiteral("Label1_Click"), 3220);
    p.run(3190, [&] {
        p.step(3200);
        ran << "3200";
        fail(-5, u"boom");
    });
    QCOMPARE(ran, QStringList{"3200"});
    QCOMPARE(f.box.shown.size(), size_t(1));
    QVERIFY(f.box.shown[0].prompt.startsWith("Error -5: 'boom'\rin frmMain: Sub Label1_Click - Line # 3200\r"));
}

// A reported failure ends only the procedure that reports it. The inner run() returns normally
// after its box, so the caller takes up its next step, 3070, and adds no report of its own.
void TestFailure::innerProcedureReportsOnceCallerGoesOn()
{
    Fixture f;
    QStringList ran;
    Procedure caller(f.reporter, QStringLiteral("cmdOK_Click"), 3170);
    caller.run(1890, [&] {
        Procedure inner(f.reporter, QStringLiteral("WriteToSystemField"), 5570);
        caller.step(3020);
        inner.run(5440, [&] {
            inner.step(5450);
            ran << "5450";
            // From here the inner label is 5460, which the report must show. The caller's label is
            // kept apart and still stands at 3020.
            inner.step(5460);
            fail(7);
            ran << "never";
        });
        caller.step(3070);
        ran << "3070";
    });
    QCOMPARE(ran, (QStringList{"5450", "3070"}));
    QCOMPARE(f.box.shown.size(), size_t(1));
    QVERIFY(f.box.shown[0].prompt.contains("Sub WriteToSystemField - Line # 5460\r"));
}

void TestFailure::loopReportsLabelOfFailingStatement()
{
    // A loop: the label reported is that of the statement of the body that failed.
    Fixture f;
    Procedure p(f.reporter, QStringLiteral("cmdOK_Click"), 3170);
    // Pass 0 runs whole; pass 1 is counted, then fails at 3100; pass 2 never starts, so the count
    // is 2. The label 3130 left by pass 0 has been replaced by then.
    int passes = 0;
    p.run(1890, [&] {
        for (int i = 0; i < 3; ++i) {
            p.step(2980);
            ++passes;
            p.step(3100);
            if (i == 1)
                fail(42, u"second contact");
            p.step(3130);
        }
    });
    QCOMPARE(passes, 2);
    QCOMPARE(f.box.shown.size(), size_t(1));
    QVERIFY(f.box.shown[0].prompt.contains("Line # 3100\r"));
}

void TestFailure::procedureWithoutHandlerPassesToCaller()
{
    // A procedure with no handler of its own (a menu handler) lets the failure
    // pass; the nearest caller with an armed handler reports it under its name.
    Fixture f;
    // A plain function object with no Procedure sets no label, so the report shows the caller's
    // last step, 1380.
    auto menuHandler = [] { fail(91, u"Object variable or With block variable not set"); };
    Procedure caller(f.reporter, QStringLiteral("Form_Load"), 1650);
    caller.run(1000, [&] {
        caller.step(1380);
        menuHandler();
    });
    QCOMPARE(f.box.shown.size(), size_t(1));
    QVERIFY(f.box.shown[0].prompt.contains("Sub Form_Load - Line # 1380\r"));
}

void TestFailure::failureWhileReportIsShownReachesCaller()
{
    Fixture f;
    QStringList ran;
    Procedure caller(f.reporter, QStringLiteral("Form_Load"), 1650);
    caller.run(1000, [&] {
        caller.step(1020);
        Procedure inner(f.reporter, QStringLiteral("Create_LinkMenuItem"), 6260);
        inner.run(6120, [&] {
            inner.step(6130);
            // The inner report's box fails: the inner handler is running, so
            // the failure leaves it and reaches the caller's handler.
            f.box.failNext(-2147467259, u"box failed");
            fail(-1, u"first");
        });
        ran << "after inner";
    });
    // The failure -1 is lost: the box's own failure takes its place and ends the inner procedure,
    // and the caller's step is abandoned before "after inner". The one box recorded is the
    // caller's, as the box that failed does not count as shown.
    QCOMPARE(ran, QStringList{});
    QCOMPARE(f.box.shown.size(), size_t(1));
    QCOMPARE(f.box.shown[0].prompt.section(QLatin1Char('\r'), 0, 1),
             QStringLiteral("Error -2147467259: 'box failed'\rin frmMain: Sub Form_Load - Line # 1020"));
}

void TestFailure::failureWhileReportIsShownWithNoCallerEscapes()
{
    Fixture f;
    Procedure p(f.reporter, QStringLiteral("Timer1_Timer"), 6100);
    // Armed before run(), so it strikes the report of fail(1). With no outer Procedure to take it,
    // the box's failure comes out of run().
    f.box.failNext(3, u"again");
    QVERIFY_THROWS_EXCEPTION(AutomationError, p.run(6060, [&] {
                                 p.step(6070);
                                 fail(1);
                             }));
}

void TestFailure::ownHandlerRunsOutsideArmedRegion()
{
    // A handler of the procedure's own (start-up's single exit) gets the
    // failure; what fails inside that handler leaves the procedure.
    Fixture f;
    Procedure p(f.reporter, QStringLiteral("Main"), 6770);
    int handled = 0;
    // The third argument replaces the report: the handler receives the error, no box is shown, and
    // run() returns normally if the handler does.
    p.run(
        6600, [&] { fail(429); }, [&](const AutomationError &e) {
            ++handled;
            QCOMPARE(e.number(), 429);
        });
    QCOMPARE(handled, 1);
    QVERIFY(f.box.shown.empty());
    // The same Procedure can be run again. This time the handler itself fails, and that failure is
    // neither handled a second time nor reported, but leaves run().
    QVERIFY_THROWS_EXCEPTION(AutomationError, p.run(6600, [&] { fail(429); }, [&](const AutomationError &) {
                                 fail(5);
                             }));
}

void TestFailure::recoveryContinuesAfterFailedStatement()
{
    Fixture f;
    QStringList ran;
    Procedure p(f.reporter, QStringLiteral("Create_LinkMenuItem"), 6260);
    p.run(6120, [&] {
        p.step(6140);
        // The recovery stays armed after use: it runs for the failure at 6150 and again for the
        // one at 6170. It sees the label of the failed statement because resumeStep() sets the
        // label itself.
        p.armRecovery([&] { ran << QStringLiteral("recover at %1").arg(p.label()); });
        p.resumeStep(6150, [&] { fail(76, u"Path not found"); });
        p.resumeStep(6160, [&] { ran << "6160"; });
        // resumeStep() returns false when its statement failed and was recovered, so the body can
        // tell, while the statements after it still run.
        const bool ok = p.resumeStep(6170, [&] { fail(53); });
        QVERIFY(!ok);
        p.resumeStep(6180, [&] { ran << "6180"; });
    });
    QCOMPARE(ran, (QStringList{"recover at 6150", "6160", "recover at 6170", "6180"}));
    QVERIFY(f.box.shown.empty());
}

void TestFailure::failedRecoveryGoesToCaller()
{
    // Once the recovery handler is armed, the procedure's report handler no
    // longer applies: a failing recovery ends the procedure and the caller reports.
    Fixture f;
    QStringList ran;
    Procedure caller(f.reporter, QStringLiteral("Form_Load"), 1650);
    caller.run(1000, [&] {
        caller.step(1020);
        Procedure p(f.reporter, QStringLiteral("Create_LinkMenuItem"), 6260);
        p.run(6120, [&] {
            p.armRecovery([&] { fail(75, u"Path/File access error"); });
            // Failure 76 starts the recovery, which fails with 75. Only 75 goes on, past this
            // procedure's own report handler, to the caller, which reports it at 1020; neither
            // "never" line is reached.
            p.resumeStep(6150, [&] { fail(76); });
            ran << "never";
        });
        ran << "never either";
    });
    QVERIFY(ran.isEmpty());
    QCOMPARE(f.box.shown.size(), size_t(1));
    QVERIFY(f.box.shown[0].prompt.startsWith("Error 75: 'Path/File access error'\rin frmMain: Sub Form_Load - Line # 1020\r"));
}

// The end of the program travels as an exception that run() must let through without a report. If
// a handler took it, the code after the end would go on running.
void TestFailure::endOfProgramPassesEveryHandler()
{
    Fixture f;
    testing::FakeProgramEnd end;
    Procedure p(f.reporter, QStringLiteral("Form_Unload"), 1870);
    QVERIFY_THROWS_EXCEPTION(platform::ProgramEnded, p.run(1670, [&] {
                                 p.step(1840);
                                 end.endNow();
                             }));
    QVERIFY(f.box.shown.empty());
    // The end was asked for once: nothing on the way out repeated it.
    QCOMPARE(end.ended, 1);
}

// No GUI application is needed, since the message box is a fake that records its prompts.
QTEST_GUILESS_MAIN(TestFailure)
#include "tst_failure.moc"
