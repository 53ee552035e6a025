// Main: a second copy, the contact manager absent, no database open, the
// objects created in order, the main window shown, and a failure inside the
// window's load (reported by the load; the window still opens).
#include "fakeservices.h"
#include "hostdouble.h"

#include "app/Module1.h"
#include "ui/main/mainwindowwidget.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QtTest>

using automation::Variant;
using testing::FakeServices;
using testing::HostDouble;

namespace {

// Holds one run of Main against test doubles: a recording host in place of the contact manager and
// fake services in place of the platform, with the real module and main window on top. A test
// builds a Start, sets answers or faults on the doubles, and then calls main(), because start()
// does the connecting at once. Afterwards it reads the outcome from the host's call log, the boxes
// shown, the end count and window(). The destructor removes the window, so the next test finds
// none left over.
struct Start {
    Start()
    {
        fakes.settings.values[testing::FakeSettings::keyOf("Quorvane", "Settings", "Installed")] =
            QStringLiteral("1");
        fakes.facts.programFolder = dir.path();
        // The hook is set to the real window's opener; a test may replace it before main() to make
        // the opening itself fail.
        module.showMainForm = ui::showMainForm;
    }
    ~Start()
    {
        // The windows are gathered first and deleted after the walk, so no deletion happens while
        // the widgets are being looked through. This body runs before the members are destroyed,
        // so a window still has its module and services while it goes.
        QList<QWidget *> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<ui::MainWindowWidget *>(w))
                windows << w;
        qDeleteAll(windows);
    }
    // Runs Main as the program does; true when it ended the program.
    bool main()
    {
        module.start();
        // The fake counts the request to end and returns, so a test goes on and can look at what
        // the ended program left behind.
        return fakes.programEnd.ended > 0;
    }
    ui::MainWindowWidget *window() const
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<ui::MainWindowWidget *>(w))
                return m;
        return nullptr;
    }

    QTemporaryDir dir;
    HostDouble host;
    FakeServices fakes;
    // Declared last because it is built from host.factory and fakes.services; it is therefore also
    // destroyed first, while both still exist.
    app::Module1 module{host.factory, fakes.services};
};

const QString databaseMessage = QStringLiteral("Please open a database BEFORE running Quorvane!");

} // namespace

class TestMain : public QObject {
    Q_OBJECT
private slots:
    void connectsInOrderAndShowsTheLoadedWindow();
    void secondCopy();
    void hostAbsent();
    void noDatabaseOpen();
    void failureWhileConnecting_data();
    void failureWhileConnecting();
    void eventControlMissing();
    void failureInsideTheLoad();
    void failureOutsideMainsHandler_data();
    void failureOutsideMainsHandler();
};

void TestMain::connectsInOrderAndShowsTheLoadedWindow()
{
    Start s;
    QVERIFY(!s.main());
    QCOMPARE(s.module.intResBase, std::int16_t(100));
    // Only the first six calls are compared, so whatever is asked of the host later does not
    // disturb the check of the connecting order.
    const QStringList opening = s.host.log->lines().mid(0, 6);
    QCOMPARE(opening, QStringList({"app.OpenFile(Text \"\")", "app.Views()", "app.IsDBOpen()",
                                   "db.OpenEx(Text \"\")", "db.Contact()", "contact.Fields()"}));
    QVERIFY(s.module.objActApp && s.module.objViews && s.module.objActDB && s.module.objContact &&
            s.module.objFields);
    QCOMPARE(s.host.created(u"ACTOLE.APPOBJECT"), 1);
    QCOMPARE(s.host.created(u"ACTOLE.DATABASE"), 1);
    QCOMPARE(s.host.created(u"ACTEVENTLib.ActEvent"), 1);
    // The window is loaded, then shown, centred.
    ui::MainWindowWidget *w = s.window();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("Quorvane"));
    QCOMPARE(w->findChild<QComboBox *>("lstActivities")->currentText(), QStringLiteral("Call"));
    QCOMPARE(s.module.frmMain, &w->form());
    // Centres are compared with one pixel of slack, since QRect::center() works in whole pixels
    // and cannot halve every size exactly.
    const QRect screen = w->screen()->availableGeometry();
    QVERIFY(qAbs(w->frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(w->frameGeometry().center().y() - screen.center().y()) <= 1);
    QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(s.fakes.messageBox.shown.size(), std::size_t(0));
    QCOMPARE(s.fakes.programEnd.ended, 0);
}

void TestMain::secondCopy()
{
    Start s;
    s.fakes.singleInstance.other = true;
    QVERIFY(s.main());
    QCOMPARE(s.fakes.messageBox.shown.size(), std::size_t(1));
    QCOMPARE(s.fakes.messageBox.shown[0].prompt,
             QStringLiteral("An instance of this program is already running !"));
    QCOMPARE(s.fakes.messageBox.shown[0].title, QStringLiteral("Quorvane"));
    QCOMPARE(s.fakes.messageBox.shown[0].buttons, platform::MessageBox::Buttons::Ok);
    // The empty log shows that the check for another copy comes before the first call to the host.
    QCOMPARE(s.host.log->lines(), QStringList());
    QCOMPARE(s.host.created(u"ACTOLE.APPOBJECT"), 0);
    QVERIFY(!s.window());
}

void TestMain::hostAbsent()
{
    Start s;
    // Nothing answers for the contact manager's objects.
    s.host.factory.unregisterProgId(u"ACTOLE.APPOBJECT");
    s.host.factory.unregisterProgId(u"ACTOLE.DATABASE");
    QVERIFY(s.main());
    QCOMPARE(s.fakes.messageBox.shown.size(), std::size_t(1));
    QCOMPARE(s.fakes.messageBox.shown[0].prompt, databaseMessage);
    QCOMPARE(s.fakes.messageBox.shown[0].title, QStringLiteral("Quorvane"));
    QVERIFY(!s.module.objActApp);
    QVERIFY(!s.window());
}

void TestMain::noDatabaseOpen()
{
    Start s;
    s.host.app->returns(u"IsDBOpen", Variant::boolean(false));
    QVERIFY(s.main());
    QCOMPARE(s.fakes.messageBox.shown.size(), std::size_t(1));
    QCOMPARE(s.fakes.messageBox.shown[0].prompt, databaseMessage);
    QCOMPARE(s.host.created(u"ACTOLE.DATABASE"), 0);
    // Main stops right after the third call: the answer False is treated like a failed connection,
    // and the database object is never made.
    QCOMPARE(s.host.log->lines(), QStringList({"app.OpenFile(Text \"\")", "app.Views()", "app.IsDBOpen()"}));
    QVERIFY(!s.window());
}

void TestMain::failureWhileConnecting_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("member");
    // The rows follow the order of the six opening calls, so a failure is tried at each step of
    // the connection. A call added to that sequence needs a row here.
    QTest::newRow("OpenFile") << "app"
                              << "OpenFile";
    QTest::newRow("Views") << "app"
                           << "Views";
    QTest::newRow("IsDBOpen") << "app"
                              << "IsDBOpen";
    QTest::newRow("OpenEx") << "db"
                            << "OpenEx";
    QTest::newRow("Contact") << "db"
                             << "Contact";
    QTest::newRow("Fields") << "contact"
                            << "Fields";
}

void TestMain::failureWhileConnecting()
{
    QFETCH(QString, object);
    QFETCH(QString, member);
    Start s;
    auto target = object == QLatin1String("app")  ? s.host.app
                  : object == QLatin1String("db") ? s.host.db
                                                  : s.host.contact;
    target->fails(member.toStdU16String(), automation::err::ServerUnavailable,
                  u"The RPC server is unavailable.");
    QVERIFY(s.main());
    // One message, with no number or description.
    QCOMPARE(s.fakes.messageBox.shown.size(), std::size_t(1));
    QCOMPARE(s.fakes.messageBox.shown[0].prompt, databaseMessage);
    QVERIFY(!s.window());
}

// A failure to show the main window (its event control cannot be made) ends
// the program with the database message.
void TestMain::eventControlMissing()
{
    Start s;
    s.host.factory.unregisterProgId(u"ACTEVENTLib.ActEvent");
    QVERIFY(s.main());
    QCOMPARE(s.fakes.messageBox.shown.size(), std::size_t(1));
    QCOMPARE(s.fakes.messageBox.shown[0].prompt, databaseMessage);
    QVERIFY(!s.window());
    QVERIFY(!s.module.frmMain);
}

void TestMain::failureInsideTheLoad()
{
    Start s;
    // Two users are promised but reading an ID fails, so the load breaks off before a manager is
    // listed: hence the count of 0 below.
    s.host.users->returns(u"Count", Variant::int16(2));
    s.host.users->fails(u"UniqueID", automation::err::Exception, u"locked");
    QVERIFY(!s.main());
    QCOMPARE(s.fakes.messageBox.shown.size(), std::size_t(1));
    // Only the start is compared, which leaves the rest of the report free. The number is
    // err::Exception as a signed decimal, and 'locked' is the description given to fails().
    QVERIFY(s.fakes.messageBox.shown[0].prompt.startsWith(
        QStringLiteral("Error -2147352567: 'locked'\rin frmMain: Sub Form_Load - Line # 1560\r\r")));
    QCOMPARE(s.fakes.messageBox.shown[0].title, QStringLiteral("Quorvane error"));
    ui::MainWindowWidget *w = s.window();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->findChild<QComboBox *>("lstManager")->count(), 0);
    QCOMPARE(w->findChild<QComboBox *>("lstActivities")->currentText(), QStringLiteral("Call"));
    // Unlike a missing event control, a fault that the load reports itself does not make Main end
    // the program.
    QCOMPARE(s.fakes.programEnd.ended, 0);
}

// What Main's own handler does not catch gets the standard report of an
// uncaught failure, and the program ends: it never aborts unseen.
void TestMain::failureOutsideMainsHandler_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<int>("boxes");
    // clang-format off
    QTest::newRow("a fault of the program while the window is made")
        << "exception" << "Run-time error '51':\n\nInternal error: out of order" << 1;
    // After a failure while connecting, Main's handler shows the database
    // message; the message fails too.
    QTest::newRow("the database message after a failure fails too")
        << "message" << "Run-time error '-2147023174 (800706ba)':\n\nThe RPC server is unavailable." << 1;
    // clang-format on
}

void TestMain::failureOutsideMainsHandler()
{
    QFETCH(QString, fault);
    QFETCH(QString, prompt);
    QFETCH(int, boxes);
    Start s;
    if (fault == QLatin1String("exception")) {
        // A plain C++ exception, not an automation error, stands for a fault of the program; the
        // report gives it number 51 and appends its what() text.
        s.module.showMainForm = [](app::Module1 &) { throw std::runtime_error("out of order"); };
    } else {
        // Two faults are set in a row: OpenFile fails, Main's handler tries the database message,
        // and that box fails as well. The failed box is not recorded, so the one box counted is
        // the final report.
        s.host.app->fails(u"OpenFile", automation::err::ServerUnavailable, u"The RPC server is unavailable.");
        s.fakes.messageBox.failNext(automation::err::ServerUnavailable, u"The RPC server is unavailable.");
    }
    QVERIFY(s.main());
    QCOMPARE(s.fakes.messageBox.shown.size(), std::size_t(boxes));
    QCOMPARE(s.fakes.messageBox.shown.back().prompt, prompt);
    QCOMPARE(s.fakes.messageBox.shown.back().title, QStringLiteral("Quorvane"));
    QCOMPARE(s.fakes.programEnd.lastExitCode, 1);
}

QTEST_MAIN(TestMain)
#include "tst_main.moc"
