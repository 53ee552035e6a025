// cmhost's window beside its service on a private bus: File > Close is the
// close request that registered programs get, and `cmhost serve` shows the
// window only where there is a display.
#include "cmhost.h"
#include "hostwindow.h"

#include "cli/window.h"
#include "service/service.h"

#include <QAction>
#include <QDBusConnection>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using testing::CmHost;
using testing::HostWindow;

namespace {

// Parses the service's JSON status text. A text that doesn't parse, or one without the key, reads
// as 0, so a caller waiting for a count of 1 just keeps waiting.
int registeredPrograms(cmhost::Service &service)
{
    return QJsonDocument::fromJson(service.Status().toUtf8()).object().value("registeredPrograms").toInt();
}

// Sets an environment variable for the processes a test starts, and puts it
// back afterwards.
class EnvironmentVariable {
public:
    // A null value removes the variable, which is how the tests below take DISPLAY away. had_ is
    // kept beside old_ because qgetenv alone doesn't clearly tell an unset variable from an empty
    // one.
    EnvironmentVariable(const char *name, const QByteArray &value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Runs on early returns too, so a failing QVERIFY doesn't leak the setting into the next test.
    ~EnvironmentVariable()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char *name_;
    bool had_;
    QByteArray old_;
};

} // namespace

class TestServe : public QObject {
    Q_OBJECT
private slots:
    // If this check fails, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY(QDBusConnection::sessionBus().isConnected()); }
    void fileCloseEndsARegisteredProgram();
    void windowOnlyWhereThereIsADisplay_data();
    void windowOnlyWhereThereIsADisplay();
    void fromTheMenuServesTheLastDatabase();
    void openAnotherDatabaseHandsOver();
};

// Host, window and service live in the test's process while the program is a real child process,
// so the close request crosses the bus between the two.
void TestServe::fileCloseEndsARegisteredProgram()
{
    HostWindow f(5, 1);
    f.host->onClose = nullptr; // the service's, below
    cmhost::Service service(f.host, QDBusConnection::sessionBus(), 60000);
    QString error;
    QVERIFY2(service.start(&error), qPrintable(error));
    // A spy records only what is emitted after it is made, so it has to exist before the close is
    // triggered.
    QSignalSpy finished(&service, &cmhost::Service::finished);

    // Quorvane, as its user starts it, with folders of its own.
    QTemporaryDir home;
    // Declared after the temporary folder and so destroyed first: the child is gone before its
    // folders are removed.
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The folders must exist before the start, with access for the owner alone, which Qt expects
    // of XDG_RUNTIME_DIR.
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = home.filePath(QString::fromLatin1(name));
        QVERIFY(QDir().mkpath(folder));
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QString::fromLatin1(name), folder);
    }
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(QUORVANE_PATH), {});
    QVERIFY(program.waitForStarted());
    // The close has to wait for the registration, or the program would not be among those that get
    // the request.
    QTRY_COMPARE_WITH_TIMEOUT(registeredPrograms(service), 1, 60000);

    f.action("actionClose")->trigger();
    QTRY_VERIFY(f.w().isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, 60000);
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // The contact manager's close is over once the program has gone.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    // Both service and window are still in scope here, so it is the close that ended the hosting,
    // not their destructors.
    QVERIFY(!testing::hostRunning());
}

void TestServe::windowOnlyWhereThereIsADisplay_data()
{
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("window");
    QTest::newRow("offscreen") << QByteArray("offscreen") << QStringList() << true;
    QTest::newRow("offscreen, --headless") << QByteArray("offscreen") << QStringList{"--headless"} << false;
    // The null platform unsets QT_QPA_PLATFORM. With DISPLAY and WAYLAND_DISPLAY unset in each
    // row, nothing is left to show a window on.
    QTest::newRow("no display") << QByteArray() << QStringList() << false;
}

void TestServe::windowOnlyWhereThereIsADisplay()
{
    QFETCH(QByteArray, platform);
    QFETCH(QStringList, options);
    QFETCH(bool, window);
    // Set before the server starts, since a child process takes its environment at launch.
    EnvironmentVariable qpa("QT_QPA_PLATFORM", platform);
    EnvironmentVariable x("DISPLAY", QByteArray());
    EnvironmentVariable wayland("WAYLAND_DISPLAY", QByteArray());
    CmHost host;
    QVERIFY(host.create(4, 1));
    QVERIFY2(host.serve(options), qPrintable(host.lastError));
    // Waits for the serving message first: while the output is still empty, the check for a
    // missing window text would pass without proving anything.
    QTRY_VERIFY(host.serverErrors().contains(QStringLiteral("serving")));
    QCOMPARE(host.serverErrors().contains(QStringLiteral("with its window")), window);
    // The automation interface and `ctl` are the same either way.
    QVERIFY(host.ctl({"lookup", host.contactIds().at(2)}));
    QVERIFY(host.ctl({"close"}));
    QCOMPARE(host.waitForExit(), 0);
}

// The runs share one settings folder, and their order matters: the first finds nothing remembered,
// the second serves the file, and the third, given no file, must come back to it.
void TestServe::fromTheMenuServesTheLastDatabase()
{
    QTemporaryDir config;
    EnvironmentVariable settings("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    EnvironmentVariable qpa("QT_QPA_PLATFORM", "offscreen");
    // A reply that can't be parsed also gives an empty string, the same as no open database.
    auto database = [](CmHost &host) {
        const QByteArray status = host.run({"ctl", "status"});
        return QJsonDocument::fromJson(status).object().value("database").toString();
    };
    CmHost host;
    QVERIFY(host.create(4, 1));
    // Headless, a FILE is still needed.
    QCOMPARE(host.exec({"serve", "--headless", "--app-folder", host.appFolder()}), 2);

    // Nothing shown before: no database open (File > Open offers one).
    QVERIFY2(host.serveWith({"--app-folder", host.appFolder()}), qPrintable(host.lastError));
    QCOMPARE(database(host), QString());
    QVERIFY(host.ctl({"close"}));
    QCOMPARE(host.waitForExit(), 0);

    QVERIFY(host.serve());
    QVERIFY(host.ctl({"close"}));
    QCOMPARE(host.waitForExit(), 0);
    QVERIFY2(host.serveWith({"--app-folder", host.appFolder()}), qPrintable(host.lastError));
    // Compared in canonical form, as the temporary folder may be reached through a symbolic link.
    QCOMPARE(database(host), QFileInfo(host.file()).canonicalFilePath());
    QVERIFY(host.ctl({"close"}));
    QCOMPARE(host.waitForExit(), 0);
}

void TestServe::openAnotherDatabaseHandsOver()
{
    QTemporaryDir config;
    EnvironmentVariable settings("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    CmHost other; // the file to open, and `cmhost ctl` to look at who serves it
    QVERIFY(other.create(7, 2));
    QVERIFY(QDir().mkpath(other.appFolder()));

    auto host = std::make_shared<cmhost::Host>(other.appFolder());
    QTemporaryDir dir;
    const QString first = dir.filePath("first.cmdb");
    // Three contacts here against seven in the file to open, so the two databases differ.
    cmhost::Store::create(first, cmhost::DemoOptions{3, 1});
    host->openDatabase(first);
    cmhost::Service service(host, QDBusConnection::sessionBus(), 30000);
    QString error;
    QVERIFY2(service.start(&error), qPrintable(error));
    QSignalSpy finished(&service, &cmhost::Service::finished);
    // The window is given the executable's path, as the other database is to be served by a
    // separate process.
    std::unique_ptr<QWidget> shown = cmhost::showWindow(host, {other.appFolder(), 7, CmHost::executable()});
    auto *window = qobject_cast<cmhost::MainWindow *>(shown.get());
    QVERIFY(window);
    // Answers the file prompt in place of a user, so that no dialog holds up the test.
    window->prompts.databaseToOpen = [&](const QString &) { return other.file(); };

    window->findChild<QAction *>("actionOpen")->trigger();
    // This contact manager closes as its user closes it; another serves the file.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    // Checked only after this service has finished; before that, a running host could still be
    // this one.
    QTRY_VERIFY_WITH_TIMEOUT(testing::hostRunning(), 30000);
    const auto status = QJsonDocument::fromJson(other.run({"ctl", "status"})).object();
    QCOMPARE(status.value("database").toString(), QFileInfo(other.file()).canonicalFilePath());
    QCOMPARE(status.value("appFolder").toString(), QFileInfo(other.appFolder()).canonicalFilePath());
    // The test holds no process handle for the server that took over, so its end is seen by
    // polling for a running host.
    QVERIFY(other.ctl({"close"}));
    QTRY_VERIFY_WITH_TIMEOUT(!testing::hostRunning(), 30000);
}

QTEST_MAIN(TestServe)
#include "tst_serve.moc"
