// The program's end and its integration with the contact manager, against the
// contact-manager stand-in cmhost on a private session bus.
#include "cmhost.h"
#include "fakecontrols.h"
#include "fakeservices.h"

#include "app/Module1.h"
#include "automation/dbus/transport.h"
#include "automation/qt/convert.h"
#include "platform/qtservices.h"
#include "ui/dialogs/frmIntegrate.h"
#include "ui/main/frmMain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using automation::I4;
using testing::CmHost;
using testing::hostRunning;

namespace {

const QString cmhostPath = CmHost::executable();

// The program after Main, with its main window's procedures over fake
// controls, connected to a running cmhost.
struct Program {
    explicit Program(platform::Shell *shell = nullptr)
        : services{fakes.messageBox, shell ? *shell : fakes.shell, fakes.settings,   fakes.clock,
                   fakes.facts,      fakes.singleInstance,         fakes.programEnd, fakes.fileDialog}
    {
        automation::dbus::registerTransport(factory);
        module.showMainForm = [this](app::Module1 &m) {
            form = std::make_unique<ui::frmMain>(m, controls);
            // The registration with the event control, as the window's load makes it.
            QVERIFY(form->ActEvent1.callId(1, I4(0)).toInt32() >= 1);
        };
        module.Main();
    }
    automation::ObjectFactory factory;
    testing::FakeServices fakes;
    platform::Services services;
    testing::FakeControls controls;
    app::Module1 module{factory, services};
    std::unique_ptr<ui::frmMain> form;
};

// A demo database of three contacts and one user, served with this close timeout.
bool serveDemo(CmHost &host, const QString &closeTimeout = "60")
{
    const bool ok = host.create(3, 1) && host.serve({"--close-timeout", closeTimeout});
    if (!ok)
        qWarning() << host.lastError;
    return ok;
}

QStringList placements(const QJsonArray &commands)
{
    QStringList out;
    for (const auto &c : commands) {
        const auto o = c.toObject();
        QStringList toolbars, menus;
        for (const auto &t : o["toolbars"].toArray())
            toolbars << QString::number(t.toInt());
        for (const auto &m : o["menus"].toArray())
            menus << QString::number(m.toInt());
        out << o["name"].toString() + " toolbars " + toolbars.join(',') + " menus " + menus.join(',');
    }
    return out;
}

} // namespace

class TestClosingIntegration : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void closeRequestFromHostEndsTheProgram();
    void integrationDialogAddsAndRemoves();
    void restartBringsTheHostBackWithTheSameDatabase();
};

void TestClosingIntegration::initTestCase()
{
    QVERIFY2(!cmhostPath.isEmpty(), "CMHOST is not set");
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void TestClosingIntegration::closeRequestFromHostEndsTheProgram()
{
    CmHost host;
    QVERIFY(serveDemo(host));
    QTRY_VERIFY_WITH_TIMEOUT(hostRunning(), 30000);
    Program program;
    QVERIFY(program.form);
    QCOMPARE(program.fakes.programEnd.ended, 0);

    host.ctl({"close"});
    QTRY_COMPARE_WITH_TIMEOUT(program.fakes.programEnd.ended, 1, 30000);
    QCOMPARE(program.fakes.programEnd.lastExitCode, 0);
    QVERIFY(program.fakes.messageBox.shown.empty());
    QVERIFY(!program.module.objActApp && !program.module.objViews && !program.module.objActDB &&
            !program.module.objContact && !program.module.objFields);
    // The process ends here; with it goes the event control.
    program.form.reset();
    // The host waits up to a minute for its clients; it goes at once because
    // nothing is held any more.
    QCOMPARE(host.waitForExit(30000), 0);
}

void TestClosingIntegration::integrationDialogAddsAndRemoves()
{
    CmHost host;
    QVERIFY(serveDemo(host));
    QTRY_VERIFY_WITH_TIMEOUT(hostRunning(), 30000);
    Program program;
    QVERIFY(program.form);

    ui::frmIntegrate dialog(program.module);
    dialog.Form_Load();
    dialog.show();
    QCOMPARE(dialog.cmdIcon->text(), QStringLiteral("Add icon to the Contact Toolbars"));
    QVERIFY(host.show("commands").array().isEmpty());

    // Each change is followed by the restart question; the fake answers No.
    QTest::mouseClick(dialog.cmdIcon, Qt::LeftButton);
    QCOMPARE(placements(host.show("commands").array()), QStringList{"Quorvane toolbars 1,2 menus "});
    QCOMPARE(dialog.cmdIcon->text(), QStringLiteral("Remove icon from the Contact Toolbars"));
    const auto command = host.show("commands").array().at(0).toObject();
    QCOMPARE(command["command"].toString(), program.fakes.facts.folder() + "/quorvane");
    QCOMPARE(command["icon"].toString(),
             QDir::cleanPath(program.fakes.facts.folder() + "/../share/quorvane/quorvane.ico"));
    QCOMPARE(command["tooltip"].toString(), QStringLiteral("Click to launch Quorvane"));

    QTest::mouseClick(dialog.cmdMenu, Qt::LeftButton);
    QCOMPARE(placements(host.show("commands").array()), QStringList{"Quorvane toolbars 1,2 menus 1,2"});
    QCOMPARE(dialog.cmdMenu->text(), QStringLiteral("Remove item from the Tools menu"));

    QTest::mouseClick(dialog.cmdIcon, Qt::LeftButton);
    QTest::mouseClick(dialog.cmdMenu, Qt::LeftButton);
    QCOMPARE(placements(host.show("commands").array()), QStringList{"Quorvane toolbars  menus "});
    QCOMPARE(dialog.cmdIcon->text(), QStringLiteral("Add icon to the Contact Toolbars"));

    // Neither placement is left: closing the dialog deletes the registration.
    QTest::mouseClick(dialog.cmdOK, Qt::LeftButton);
    QVERIFY(host.show("commands").array().isEmpty());
    QCOMPARE(program.fakes.messageBox.shown.size(), std::size_t(4));
    for (const auto &box : program.fakes.messageBox.shown)
        QCOMPARE(box.buttons, platform::MessageBox::Buttons::YesNo);
    QCOMPARE(program.fakes.programEnd.ended, 0);
}

void TestClosingIntegration::restartBringsTheHostBackWithTheSameDatabase()
{
    // The file association, for this test's user only.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qunsetenv("XDG_CURRENT_DESKTOP");
    qputenv("DISPLAY", ":99"); // xdg-open looks at the associations only with a display
    {
        QProcess install;
        install.start(QUORVANE_SOURCE_DIR "/scripts/install-desktop.sh", {cmhostPath});
        QVERIFY(install.waitForFinished(60000));
        QCOMPARE(install.exitCode(), 0);
    }

    CmHost host;
    QVERIFY(serveDemo(host, "5"));
    QTRY_VERIFY_WITH_TIMEOUT(hostRunning(), 30000);
    platform::QtShell shell; // the program's own: through the desktop's file associations
    Program program(&shell);
    QVERIFY(program.form);

    // The shell starts the contact manager in the program's folder, which must exist.
    program.fakes.facts.programFolder = host.folder();
    // What the integration dialog does on Yes.
    program.module.blnRestartAct = automation::True16;
    std::int16_t Cancel = 0;
    program.form->Form_Unload(Cancel);
    QVERIFY(program.fakes.messageBox.shown.empty());
    QVERIFY(program.controls.hidden);
    QCOMPARE(program.controls.timerInterval, 1000);

    // The host closes (the event loop runs meanwhile: its close request
    // reaches the program and is answered) ...
    QTRY_VERIFY_WITH_TIMEOUT(!host.running(), 30000);
    // ... and comes back on the same database, started by the desktop (and
    // closed again however this test ends).
    QTRY_VERIFY_WITH_TIMEOUT(hostRunning(), 15000);
    const auto closeTheRestarted = qScopeGuard([&] {
        if (hostRunning())
            host.ctl({"close"});
    });
    const QString status = QString::fromUtf8(host.run({"ctl", "status"}));
    QVERIFY2(status.contains(QFileInfo(host.file()).canonicalFilePath()), qPrintable(status));
    // Started in the program's folder, the shell's working folder.
    const uint pid = QDBusConnection::sessionBus().interface()->servicePid(automation::dbus::serviceName);
    QVERIFY(pid > 0);
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).canonicalFilePath(),
             QFileInfo(host.folder()).canonicalFilePath());
    // With the folder it served with before (where the web link lives), not
    // the default one.
    {
        automation::ObjectFactory factory;
        automation::dbus::registerTransport(factory);
        QCOMPARE(automation::qs(factory.create(u"ACTOLE.APPOBJECT").call(u"GetAppPath").asText()),
                 QFileInfo(host.appFolder()).canonicalFilePath());
    }

    // The timer ends the program on its second tick.
    program.module.runEvent([&] { program.form->Timer1_Timer(); });
    QCOMPARE(program.fakes.programEnd.ended, 0);
    program.module.runEvent([&] { program.form->Timer1_Timer(); });
    QCOMPARE(program.fakes.programEnd.ended, 1);

    program.form.reset();
    host.ctl({"close"});
    QTRY_VERIFY_WITH_TIMEOUT(!hostRunning(), 30000);
}

QTEST_MAIN(TestClosingIntegration)
#include "tst_cmhost.moc"
