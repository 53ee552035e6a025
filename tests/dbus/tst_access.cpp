// Only the contact manager's own user reaches its objects. On a bus that lets
// every user connect (a daemon of the test's own, configured so), a program
// of another user gets neither a private channel nor an object, while the
// user's own programs get both. Needs root, to run a program as another user.
#include "cmhost.h"

#include "automation/dbus/transport.h"
#include "automation/factory.h"

#include <QDBusConnection>
#include <QFile>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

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
        QVERIFY(host->create(3, 1));
        QVERIFY2(host->serve(), qPrintable(host->lastError));
    }

    void cleanupTestCase()
    {
        host.reset();
        daemon.terminate();
        daemon.waitForFinished();
    }

    void anotherUserIsRefused_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("a channel") << QStringLiteral("OpenChannel") << QStringList();
        QTest::newRow("an object") << QStringLiteral("Create")
                                   << QStringList{QStringLiteral("string:ACTOLE.APPOBJECT")};
    }

    void anotherUserIsRefused()
    {
        QFETCH(QString, method);
        QFETCH(QStringList, args);
        QByteArray out;
        QVERIFY(asOtherUser(dbusSend(method, args), &out) != 0);
        QVERIFY2(out.contains("org.freedesktop.DBus.Error.AccessDenied"), out.constData());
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

QTEST_GUILESS_MAIN(TestAccess)
#include "tst_access.moc"
