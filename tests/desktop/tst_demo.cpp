// scripts/demo.sh as a newcomer runs it, at a terminal: Quorvane restarts the
// contact manager (Options > Integrate, Yes), the desktop brings cmhost back
// on the demo database with the demo's folder, and the demo carries on: Enter
// starts Quorvane again; closing cmhost ends the demo. The real cmhost serves;
// a stand-in for Quorvane restarts it as the program does (the close command,
// then the database opened through the desktop) and counts its runs.
#include "cmhost.h"

#include "automation/dbus/transport.h"
#include "automation/factory.h"
#include "automation/qt/convert.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using testing::CmHost;
using testing::hostRunning;

namespace {

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool writeProgram(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return false;
    f.close();
    return f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

// What the contact manager on the bus answers to GetAppPath.
QString appPath()
{
    automation::ObjectFactory factory;
    automation::dbus::registerTransport(factory);
    return automation::qs(factory.create(u"ACTOLE.APPOBJECT").call(u"GetAppPath").asText());
}

} // namespace

class TestDemo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void carriesOnAfterARestart();
};

void TestDemo::initTestCase()
{
    QVERIFY2(!CmHost::executable().isEmpty(), "CMHOST is not set");
    for (const char *tool : {"script", "xdg-open"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(tool)));
    QVERIFY(!hostRunning());
}

void TestDemo::carriesOnAfterARestart()
{
    QTemporaryDir home;
    const QString data = home.filePath(QStringLiteral("data"));
    // The build the demo runs: the real cmhost, a stand-in for Quorvane.
    const QString build = home.filePath(QStringLiteral("build"));
    const QString cmhost = build + QStringLiteral("/standin/cmhost");
    QVERIFY(QDir().mkpath(build + QStringLiteral("/standin")));
    QVERIFY(QFile::link(CmHost::executable(), cmhost));
    const QString runs = home.filePath(QStringLiteral("runs"));
    QVERIFY(
        writeProgram(build + QStringLiteral("/src/quorvane"),
                     "#!/bin/sh\n"
                     "echo run >> \"" +
                         runs.toUtf8() +
                         "\"\n"
                         "if [ \"$(wc -l < \"" +
                         runs.toUtf8() +
                         "\")\" -eq 1 ]; then\n"
                         "  \"" +
                         cmhost.toUtf8() +
                         "\" ctl close\n"
                         "  setsid xdg-open \"$XDG_DATA_HOME/quorvane-demo/demo.cmdb\" >/dev/null 2>&1 &\n"
                         "fi\n"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    // xdg-open looks at the file associations only with a display; the
    // windows are drawn offscreen (QT_QPA_PLATFORM).
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUORVANE_BUILD"), build);

    // The association the demo puts in place before it starts.
    QProcess install;
    install.setProcessEnvironment(env);
    install.start(QStringLiteral(QUORVANE_SOURCE_DIR "/scripts/install-desktop.sh"), {cmhost});
    QVERIFY(install.waitForFinished(60000));
    QCOMPARE(install.exitCode(), 0);

    // At a terminal (script gives it one), past the building part.
    QProcess demo;
    demo.setProcessEnvironment(env);
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start(QStringLiteral("script"),
               {QStringLiteral("-qfec"), QStringLiteral("'" QUORVANE_SOURCE_DIR "/scripts/demo.sh' --inner"),
                QStringLiteral("/dev/null")});
    QVERIFY(demo.waitForStarted());
    QString output;
    auto said = [&](const QString &text) {
        output += QString::fromLocal8Bit(demo.readAll());
        return output.count(text);
    };
    const auto stop = qScopeGuard([&] {
        if (hostRunning())
            CmHost().ctl({QStringLiteral("close")});
        if (demo.state() != QProcess::NotRunning) {
            demo.kill();
            demo.waitForFinished();
        }
    });
    const QString again = QStringLiteral("Press Enter to start it again");

    // Quorvane's first run restarts the contact manager; the demo waits for
    // it to come back, and offers another run.
    QTRY_VERIFY2_WITH_TIMEOUT(said(again) == 1, qPrintable(output), 60000);
    QCOMPARE(readAll(runs), QStringLiteral("run\n"));
    QVERIFY(hostRunning());
    // Back with the demo's folder, where Quorvane's web link is.
    QCOMPARE(appPath(), QFileInfo(data + QStringLiteral("/quorvane-demo/cm")).canonicalFilePath());

    demo.write("\n");
    QTRY_VERIFY2_WITH_TIMEOUT(said(again) == 2, qPrintable(output), 60000);
    QCOMPARE(readAll(runs), QStringLiteral("run\nrun\n"));

    // Closing cmhost ends the demo.
    QVERIFY(CmHost().ctl({QStringLiteral("close")}));
    QVERIFY2(demo.waitForFinished(60000), qPrintable(output));
    QCOMPARE(demo.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!hostRunning(), 30000);
}

QTEST_GUILESS_MAIN(TestDemo)
#include "tst_demo.moc"
