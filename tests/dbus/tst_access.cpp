// Only the contact manager's own user reaches its objects. On a bus that lets
// every user connect (a daemon of the test's own, configured so), a program
// of another user gets neither a private channel nor an object, while the
// user's own programs get both. Needs root, to run a program as another user.
#include "cmhost.h"

#include "automation/dbus/protocol.h"
#include "automation/dbus/transport.h"
#include "automation/error.h"
#include "automation/factory.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace automation;
using testing::CmHost;

class TestAccess : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QProcess daemon;
    QString address;
    std::unique_ptr<CmHost> host;

    // Runs `program` as the user nobody; its exit code, with what it wrote.
    int asOtherUser(const QStringList &command, QByteArray *out)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("setpriv"),
                QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                            QStringLiteral("--clear-groups"), QStringLiteral("--")} +
                    command);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        *out = p.readAll();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QStringList dbusSend(const QString &method, const QStringList &args = {})
    {
        return QStringList{QStringLiteral("dbus-send"),
                           QStringLiteral("--bus=") + address,
                           QStringLiteral("--print-reply"),
                           QStringLiteral("--dest=") + QLatin1String(dbus::serviceName),
                           QStringLiteral("/o"),
                           QStringLiteral("example.quorvane.Automation.") + method} +
               args;
    }

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("running a program as another user needs root");
        for (const char *tool : {"setpriv", "dbus-daemon", "dbus-send"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP("setpriv, dbus-daemon or dbus-send is missing");
        QVERIFY(dir.isValid());
        // Every user may connect to this bus; what they may call is up to
        // the contact manager.
        const QString config = dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n"
                       "  <type>session</type>\n"
                       "  <listen>unix:abstract=quorvane-access-%1</listen>\n"
                       "  <auth>EXTERNAL</auth>\n"
                       "  <policy context=\"default\">\n"
                       "    <allow user=\"*\"/>\n"
                       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "    <allow eavesdrop=\"true\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "  </policy>\n"
                       "</busconfig>\n")
                       .arg(QCoreApplication::applicationPid())
                       .toUtf8());
        file.close();
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
        QVERIFY(daemon.waitForReadyRead(30000));
        address = QString::fromUtf8(daemon.readLine().trimmed());
        QVERIFY(!address.isEmpty());
        // Everything of this test, and the contact manager, on that bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        host = std::make_unique<CmHost>();
        QVERIFY(host->create(3, 2));
        // Failures may be set up here: the one refused is refused for its sender.
        QVERIFY2(host->serve({QStringLiteral("--allow-failures")}), qPrintable(host->lastError));
    }

    void cleanupTestCase()
    {
        host.reset();
        daemon.terminate();
        daemon.waitForFinished();
    }

    void anotherUserIsRefused_data()
    {
        QTest::addColumn<QStringList>(
            "call"); // path, interface, method, then "s:TEXT" or "i:NUMBER" arguments
        const QString objects = QStringLiteral("example.quorvane.Automation");
        const QString control = QStringLiteral("example.quorvane.ContactManager.Control");
        auto row = [](const char *name, const QStringList &call) { QTest::newRow(name) << call; };
        row("a channel", {"/o", objects, "OpenChannel"});
        row("an object", {"/o", objects, "Create", "s:ACTOLE.APPOBJECT"});
        row("the status", {"/control", control, "Status"});
        row("a lock on a contact", {"/control", control, "Lock", "s:" + host->userIds().value(0)});
        row("the failure of the user's next call",
            {"/control", control, "Fail", "s:IsDBOpen", "i:91", "s:x"});
        row("the current contact", {"/control", control, "SetCurrent", "s:" + host->userIds().value(1)});
        row("a registration for the close request", {"/control", control, "Register", "i:0"});
        row("closing the contact manager", {"/control", control, "Close"});
    }

    void anotherUserIsRefused()
    {
        QFETCH(QStringList, call);
        const QJsonObject before = host->statusOnceReleased();
        QByteArray out;
        QCOMPARE(
            asOtherUser(QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("--call")} + call,
                        &out),
            0);
        // Refused with the number, as every failure carries one.
        QVERIFY2(
            out.contains("org.freedesktop.DBus.Error.AccessDenied " + QByteArray::number(err::AccessDenied)),
            out.constData());
        // And nothing happened: the same state, no failure waiting, still running.
        QCOMPARE(host->statusOnceReleased(), before);
        QVERIFY(host->running());
        QDBusMessage create = QDBusMessage::createMethodCall(
            QLatin1String(dbus::serviceName), QStringLiteral("/o"),
            QStringLiteral("example.quorvane.Automation"), QStringLiteral("Create"));
        create.setArguments({QStringLiteral("ACTOLE.APPOBJECT")});
        const QDBusMessage made = QDBusConnection::sessionBus().call(create);
        QCOMPARE(made.type(), QDBusMessage::ReplyMessage);
        const QString path = made.arguments().value(0).value<QDBusObjectPath>().path();
        dbus::protocol::Writer payload;
        payload.ids({});
        payload.byte(std::uint8_t(CallKind::PropertyGet));
        payload.text(u"IsDBOpen");
        payload.count(0);
        QDBusMessage invoke = QDBusMessage::createMethodCall(QLatin1String(dbus::serviceName), path,
                                                             QStringLiteral("example.quorvane.Automation"),
                                                             QStringLiteral("Invoke"));
        invoke.setArguments({payload.bytes()});
        const QDBusMessage reply = QDBusConnection::sessionBus().call(invoke);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        dbus::protocol::Writer release;
        release.ids({dbus::protocol::objectId(path)});
        QDBusMessage letGo = QDBusMessage::createMethodCall(
            QLatin1String(dbus::serviceName), QStringLiteral("/o"),
            QStringLiteral("example.quorvane.Automation"), QStringLiteral("Release"));
        letGo.setArguments({release.bytes()});
        QVERIFY(QDBusConnection::sessionBus().send(letGo));
    }

    void theUsersOwnProgramsAreServed()
    {
        // The same request as the refused one, from the contact manager's user.
        QProcess send;
        const QStringList command =
            dbusSend(QStringLiteral("Create"), {QStringLiteral("string:ACTOLE.APPOBJECT")});
        send.setProcessChannelMode(QProcess::MergedChannels);
        send.start(command.first(), command.mid(1));
        QVERIFY(send.waitForFinished(30000));
        const QByteArray out = send.readAll();
        QVERIFY2(send.exitCode() == 0 && out.contains("object path \"/o/"), out.constData());

        // And the program's own calls travel on a channel of its own.
        ObjectFactory factory;
        dbus::registerTransport(factory);
        Object app = factory.create(u"ACTOLE.APPOBJECT");
        QCOMPARE(app.get(u"IsDBOpen").asBool(), True16);
        const QJsonObject status =
            QJsonDocument::fromJson(host->run({QStringLiteral("ctl"), QStringLiteral("status")})).object();
        QCOMPARE(status.value(QStringLiteral("channels")).toInt(), 1);
    }
};

// `tst_dbus_access --call PATH INTERFACE METHOD [s:TEXT | i:NUMBER]...`, as
// the test runs it as another user: calls the contact manager on the session
// bus and prints what came back, "reply" or the error's name and number.
static int callAndPrint(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(dbus::serviceName), QString::fromUtf8(argv[2]),
                                       QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]));
    QVariantList args;
    for (int i = 5; i < argc; ++i) {
        const QString a = QString::fromUtf8(argv[i]);
        if (a.startsWith(QLatin1String("i:")))
            args << a.mid(2).toInt();
        else
            args << a.mid(2);
    }
    call.setArguments(args);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() == QDBusMessage::ReplyMessage)
        std::printf("reply\n");
    else
        std::printf("%s %d\n", qPrintable(reply.errorName()),
                    reply.arguments().size() == 2 ? reply.arguments().last().toInt() : 0);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc >= 5 && std::strcmp(argv[1], "--call") == 0)
        return callAndPrint(argc, argv);
    QCoreApplication app(argc, argv);
    TestAccess test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_access.moc"
