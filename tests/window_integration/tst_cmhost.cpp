// The main window as the program opens it: Main over the D-Bus transport,
// against the contact-manager stand-in cmhost on a private session bus, with
// the real window (offscreen). Only what would block or reach outside the test
// (message boxes, settings, the clock, the program's folder, the end of the
// program, the instance lock) is faked.
#include "cmhost.h"
#include "fakeservices.h"

#include "app/Module1.h"
#include "automation/dbus/transport.h"
#include "platform/qtservices.h"
#include "texts/maker.h"
#include "ui/main/mainwindowwidget.h"

#include <QComboBox>
#include <QDBusConnection>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLockFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QtTest>

#include <memory>

using testing::CmHost;
using testing::FakeServices;
using testing::FakeSettings;
using testing::hostRunning;

namespace {

// Storing "1" under this key makes a start count as a later one, which keeps the first-run link
// out of tests that are not about it.
const QString installedKey = FakeSettings::keyOf("Quorvane", "Settings", "Installed");
const QString databaseMessage = QStringLiteral("Please open a database BEFORE running Quorvane!");
const QString instanceMessage = QStringLiteral("An instance of this program is already running !");
// A moment that is not now: the pickers must show the program's clock.
const QDateTime fixedMoment(QDate(2031, 5, 17), QTime(14, 23, 45));

// Main opens the window through a hook and hands nothing back, so it is looked up among the
// application's top-level widgets. Null when no window is open. With two open, either could be
// returned, which is why each test must start with none.
ui::MainWindowWidget *mainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<ui::MainWindowWidget *>(w))
            return m;
    return nullptr;
}

// One start of the program: Main as the program runs it, with the real
// transport and the real window.
struct Program {
    // `instance`: the instance check to use instead of the fake one.
    explicit Program(const QString &programFolder, platform::SingleInstance *instance = nullptr)
        : services{fakes.messageBox, fakes.shell,     fakes.settings,
                   fakes.clock,      fakes.facts,     instance ? *instance : fakes.singleInstance,
                   fakes.programEnd, fakes.fileDialog}
    {
        fakes.facts.programFolder = programFolder;
        fakes.clock.moment = fixedMoment;
        // The factory needs the transport before Main runs, since Main reaches the contact manager
        // through it.
        automation::dbus::registerTransport(factory);
        // Main opens its window through this hook; here it is the real one.
        module.showMainForm = ui::showMainForm;
    }
    // After a refused start there is no window, and deleting the null pointer does nothing.
    ~Program()
    {
        // The window goes before the module whose objects it uses.
        delete mainWindow();
        QDir::setCurrent(QDir::tempPath()); // the link file may have moved it
    }
    // Runs Main; true when it ended the program.
    bool main()
    {
        // The end of the program arrives as an exception that unwinds out of Main. False therefore
        // means that Main returned normally; any other exception passes through to the test.
        try {
            module.Main();
        } catch (const platform::ProgramEnded &) {
            return true;
        }
        return false;
    }
    // Null both when the window is not open and when it has no such child of type T.
    template <typename T> T *find(const char *name) const
    {
        ui::MainWindowWidget *w = mainWindow();
        return w ? w->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    // Gives an empty list when the box is missing, so a comparison with the expected entries fails
    // instead of crashing.
    QStringList items(const char *list) const
    {
        QStringList out;
        if (auto *box = find<QComboBox>(list))
            for (int i = 0; i < box->count(); ++i)
                out << box->itemText(i);
        return out;
    }

    // The order of these members matters: services is made from fakes, and module from factory and
    // services. Destruction runs the other way, so the module goes before what it was made from.
    FakeServices fakes;
    platform::Services services;
    automation::ObjectFactory factory;
    app::Module1 module{factory, services};
};

// A served database with the folders of the program and of the contact manager.
struct Served {
    explicit Served(int contacts = 6, int users = 3)
    {
        // NetLinks is deliberately not made here: whether it exists is what the first-run test
        // varies.
        QDir().mkpath(programFolder);
        QDir().mkpath(appFolder);
        QVERIFY2(host.create(contacts, users), qPrintable(host.lastError));
    }
    // Kept apart from the constructor so that a test can first read the created database, for
    // example to pick the user ID it passes in `options`.
    bool serve(const QStringList &options = {})
    {
        const bool ok =
            host.serveWith(QStringList{host.file(), QStringLiteral("--app-folder"), appFolder} + options);
        if (!ok)
            qWarning() << host.lastError;
        return ok;
    }
    QJsonArray users() { return host.show(QStringLiteral("users")).array(); }
    QJsonArray contacts() { return host.show(QStringLiteral("contacts")).array(); }
    // Field "1" of a contact is compared with the ID and field "26" is returned as the name. Gives
    // an empty string when no contact has the ID. Each call asks the host for the whole contact
    // list again.
    QString nameOf(const QString &id)
    {
        for (const auto &c : contacts())
            if (c.toObject()[QStringLiteral("1")].toString() == id)
                return c.toObject()[QStringLiteral("26")].toString();
        return QString();
    }

    // dir comes first because the paths below are built from it, and host last so that it is
    // destroyed before the folder holding its files is removed.
    QTemporaryDir dir;
    QString programFolder = dir.filePath(QStringLiteral("program"));
    QString appFolder = dir.filePath(QStringLiteral("app"));
    QString linkFile = appFolder + QStringLiteral("/NetLinks/1010du_brenlow.web");
    CmHost host;
};

// A file that cannot be opened reads as empty, so a test that needs to tell the two apart checks
// for existence as well.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test function runs once per row of its _data function, and init() runs before every row. A
// row makes its own Served and then its own Program, so the program and its window are gone before
// the contact manager is.
class TestWindowIntegration : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void opensWithTheHostsUsers_data();
    void opensWithTheHostsUsers();
    void lookupSnapshotWrittenByTheHost_data();
    void lookupSnapshotWrittenByTheHost();
    void firstRunWritesTheLinkOnce_data();
    void firstRunWritesTheLinkOnce();
    void startRefused_data();
    void startRefused();
};

// A failure here makes QtTest skip all the tests, so a missing host program or bus is reported
// once and not by every row.
void TestWindowIntegration::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("CMHOST"), "CMHOST is not set");
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void TestWindowIntegration::init()
{
    // Each test starts its own contact manager; the last one has gone.
    QVERIFY(!hostRunning());
    // A window left over would be found by mainWindow() in place of the one under test.
    QVERIFY(!mainWindow());
}

void TestWindowIntegration::opensWithTheHostsUsers_data()
{
    QTest::addColumn<int>("contacts");
    QTest::addColumn<int>("users");
    QTest::addColumn<int>("loggedIn"); // position of the logged-in user, from 1

    // The first two rows log in someone other than the first user, so a window that merely kept
    // the first entry selected would fail. The third covers a list with a single entry.
    QTest::newRow("second of three users logged in") << 8 << 3 << 2;
    QTest::newRow("last of five users logged in") << 12 << 5 << 5;
    QTest::newRow("the one user") << 3 << 1 << 1;
}

void TestWindowIntegration::opensWithTheHostsUsers()
{
    QFETCH(int, contacts);
    QFETCH(int, users);
    QFETCH(int, loggedIn);

    Served served(contacts, users);
    // Read before serving, because the logged-in user's ID goes on the host's command line.
    const QJsonArray hostUsers = served.users();
    QCOMPARE(hostUsers.size(), users);
    // The users in the host's order, each named by the user's own contact record.
    QStringList names;
    QString loggedInId;
    for (int i = 0; i < hostUsers.size(); ++i) {
        const QJsonObject u = hostUsers.at(i).toObject();
        QCOMPARE(u[QStringLiteral("position")].toInt(), i + 1);
        const QString name = served.nameOf(u[QStringLiteral("id")].toString());
        QVERIFY2(!name.isEmpty(), qPrintable(u[QStringLiteral("id")].toString()));
        QCOMPARE(name, u[QStringLiteral("name")].toString());
        names << name;
        // loggedIn counts from 1 and i from 0: for the second of three users, the ID is taken at i
        // = 1.
        if (i + 1 == loggedIn)
            loggedInId = u[QStringLiteral("id")].toString();
    }
    QVERIFY(served.serve({QStringLiteral("--user"), loggedInId}));

    Program program(served.programFolder);
    program.fakes.settings.values[installedKey] = QStringLiteral("1");
    // False: Main came back with the window open and did not end the program.
    QVERIFY(!program.main());

    ui::MainWindowWidget *window = mainWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Quorvane"));
    QVERIFY(program.fakes.messageBox.shown.empty());
    QCOMPARE(program.fakes.programEnd.ended, 0);

    auto *activities = program.find<QComboBox>("lstActivities");
    QVERIFY(activities);
    QCOMPARE(activities->currentText(), QStringLiteral("Call"));
    QCOMPARE(program.items("lstActivities"),
             (QStringList{"Call", "Meeting", "To-do", "Note", "Letter", "Fax", "E-mail", "Attachment"}));
    QVERIFY(program.find<QRadioButton>("optResult0")->isChecked());
    QVERIFY(program.find<QRadioButton>("optContact")->isChecked());

    QCOMPARE(program.find<QDateEdit>("DTPicker1")->date(), fixedMoment.date());
    QCOMPARE(program.find<QTimeEdit>("DTPicker2")->time(), fixedMoment.time());

    auto *managers = program.find<QComboBox>("lstManager");
    QVERIFY(managers);
    QCOMPARE(program.items("lstManager"), names);
    // For loggedIn = 2 the box must stand on index 1 and show names[1]. The index is checked as
    // well as the text because two users could share a name.
    QCOMPARE(managers->currentIndex(), loggedIn - 1);
    QCOMPARE(managers->currentText(), names.at(loggedIn - 1));
}

void TestWindowIntegration::lookupSnapshotWrittenByTheHost_data()
{
    QTest::addColumn<QList<int>>("lookup"); // positions in the database, from 0; empty: the host's own

    QTest::newRow("the lookup the host starts with") << QList<int>{};
    // Given out of database order on purpose: the snapshot must list position 1 before position 4.
    QTest::newRow("a lookup of two contacts") << QList<int>{4, 1};
}

void TestWindowIntegration::lookupSnapshotWrittenByTheHost()
{
    QFETCH(QList<int>, lookup);

    Served served(6, 2);
    QVERIFY(served.serve());
    const QJsonArray contacts = served.contacts();
    QCOMPARE(contacts.size(), 6);
    QStringList all;
    for (const auto &c : contacts)
        all << c.toObject()[QStringLiteral("1")].toString();

    // What the snapshot must list: the host's current lookup, in database order.
    QStringList expected = all;
    // For {4, 1}, ids holds all[4] and all[1] in that order. Filtering `all` by ids puts them back
    // in database order, so expected becomes all[1], all[4].
    if (!lookup.isEmpty()) {
        QStringList ids;
        for (int i : lookup)
            ids << all.at(i);
        // Set on the running host before the program starts, since the snapshot is taken during
        // Main.
        QVERIFY2(served.host.ctl(QStringList{QStringLiteral("lookup")} + ids),
                 qPrintable(served.host.lastError));
        expected.clear();
        for (const QString &id : all)
            if (ids.contains(id))
                expected << id;
    }

    const QString snapshot = served.programFolder + QStringLiteral("/~currentLU.lku");
    // Absent beforehand, so finding it later shows that this start wrote it.
    QVERIFY(!QFile::exists(snapshot));
    Program program(served.programFolder);
    program.fakes.settings.values[installedKey] = QStringLiteral("1");
    QVERIFY(!program.main());
    QVERIFY(mainWindow());
    QVERIFY(program.fakes.messageBox.shown.empty());

    QVERIFY(QFile::exists(snapshot));
    // The whole file is compared byte for byte: a heading line, the database's absolute path, then
    // one contact ID per line, each line ended by a single newline. An extra, missing or reordered
    // ID fails.
    QByteArray want =
        "cmhost lookup 1\ndatabase " + QFileInfo(served.host.file()).absoluteFilePath().toUtf8() + '\n';
    for (const QString &id : expected)
        want += id.toUtf8() + '\n';
    QCOMPARE(readAll(snapshot), want);
}

void TestWindowIntegration::firstRunWritesTheLinkOnce_data()
{
    QTest::addColumn<bool>("netLinksExists");

    QTest::newRow("NetLinks folder present") << true;
    QTest::newRow("NetLinks folder missing is made") << false;
}

void TestWindowIntegration::firstRunWritesTheLinkOnce()
{
    QFETCH(bool, netLinksExists);

    Served served(4, 2);
    const QString netLinks = served.appFolder + QStringLiteral("/NetLinks");
    // For the other row the folder stays missing, and the first start has to make it before it can
    // write the link.
    if (netLinksExists)
        QVERIFY(QDir().mkpath(netLinks));
    QVERIFY(served.serve());
    // Serving has neither made nor removed the folder, so if it appears later the program made it.
    QCOMPARE(QFileInfo::exists(netLinks), netLinksExists);

    const QByteArray page = QString::fromUtf16(maker::softwarePage).toLatin1();
    // Check the address by itself first, as the expected line below is built from it.
    QVERIFY(page.startsWith("http://") && page.endsWith("/software.htm"));
    // The file holds exactly one line: the caption in brackets, the address straight after it, and
    // a carriage return with the newline.
    const QByteArray line = "[B&renlow Free Add-Ons for ACT!]" + page + "\r\n";

    // Carries the settings from the first start to the second, as the user's stored settings
    // would; each Program has fakes of its own that go with it.
    QMap<QString, QString> stored;
    {
        // First run for this user: no setting stored.
        Program first(served.programFolder);
        QVERIFY(!first.main());
        QVERIFY(mainWindow());
        QVERIFY(first.fakes.messageBox.shown.empty());
        QVERIFY(QFileInfo(netLinks).isDir());
        QCOMPARE(readAll(served.linkFile), line);
        QCOMPARE(first.fakes.settings.values.value(installedKey), QStringLiteral("1"));
        stored = first.fakes.settings.values;
    }
    // The end of the block destroyed the first Program and its window, so the window found below
    // belongs to the second start.
    QVERIFY(!mainWindow());

    // Later starts find "1" and leave the link alone, even when it has gone.
    QVERIFY(QFile::remove(served.linkFile));
    {
        Program second(served.programFolder);
        // Put straight into the fake's values, so that the write count checked below concerns only
        // what the second start does.
        second.fakes.settings.values = stored;
        QVERIFY(!second.main());
        QVERIFY(mainWindow());
        QVERIFY(second.fakes.messageBox.shown.empty());
        QVERIFY(!QFile::exists(served.linkFile));
        QCOMPARE(second.fakes.settings.values.value(installedKey), QStringLiteral("1"));
        QCOMPARE(second.fakes.settings.writes, 0);
    }
    // Checked again now that the second window is gone: closing down must not write the link
    // either.
    QVERIFY(!QFile::exists(served.linkFile));
}

void TestWindowIntegration::startRefused_data()
{
    QTest::addColumn<QString>("host");     // "none", "no database", "database"
    QTest::addColumn<QString>("instance"); // "alone", "fake other copy", "lock held"
    QTest::addColumn<QString>("message");

    // In the first two rows no other copy runs and the missing database is the reason. In the last
    // two a database is served, so only the other copy can be the reason for refusing.
    QTest::newRow("contact manager absent") << "none"
                                            << "alone" << databaseMessage;
    QTest::newRow("contact manager without a database") << "no database"
                                                        << "alone" << databaseMessage;
    QTest::newRow("second copy reported by the instance check") << "database"
                                                                << "fake other copy" << instanceMessage;
    QTest::newRow("second copy holding the instance lock") << "database"
                                                           << "lock held" << instanceMessage;
}

void TestWindowIntegration::startRefused()
{
    QFETCH(QString, host);
    QFETCH(QString, instance);
    QFETCH(QString, message);

    Served served(3, 1);
    if (host == QLatin1String("database"))
        QVERIFY(served.serve());
    else if (host == QLatin1String("no database"))
        QVERIFY2(served.host.serveWith(
                     {QStringLiteral("--no-database"), QStringLiteral("--app-folder"), served.appFolder}),
                 qPrintable(served.host.lastError));
    // Confirms the row's setup: without a database the host still runs, which sets that row apart
    // from an absent contact manager.
    QCOMPARE(hostRunning(), host != QLatin1String("none"));

    // The other copy's lock, held while this copy starts.
    const QString lockPath = served.dir.filePath(QStringLiteral("quorvane.lock"));
    // Both objects are declared before Program, which may use lockInstance until it is destroyed.
    // They name the same path, so a lock held by otherCopy stands in the way of lockInstance.
    QLockFile otherCopy(lockPath);
    platform::LockFileInstance lockInstance(lockPath);
    // A timeout of 0 tries once without waiting.
    if (instance == QLatin1String("lock held"))
        QVERIFY(otherCopy.tryLock(0));

    // A null pointer leaves the fake instance check in place; only the "lock held" row goes
    // through the lock file.
    Program program(served.programFolder, instance == QLatin1String("lock held") ? &lockInstance : nullptr);
    program.fakes.settings.values[installedKey] = QStringLiteral("1");
    // Stays false in the "lock held" row, where the refusal must come from the lock itself.
    program.fakes.singleInstance.other = instance == QLatin1String("fake other copy");

    // True: the refusal ended the program from inside Main.
    QVERIFY(program.main());
    QCOMPARE(program.fakes.programEnd.ended, 1);
    // Must precede front(), which is undefined on an empty list; a failed comparison leaves the
    // test here.
    QCOMPARE(program.fakes.messageBox.shown.size(), std::size_t(1));
    const testing::ShownBox &box = program.fakes.messageBox.shown.front();
    QCOMPARE(box.prompt, message);
    QCOMPARE(box.title, QStringLiteral("Quorvane"));
    QCOMPARE(box.buttons, platform::MessageBox::Buttons::Ok);
    QVERIFY(!mainWindow());
    // A refused start keeps hold of neither the database nor the contact object.
    QVERIFY(!program.module.objActDB);
    QVERIFY(!program.module.objContact);
    if (message == instanceMessage)
        QVERIFY(!program.module.objActApp); // the contact manager is not contacted
    // Nor does it leave files behind: the snapshot and the link are both unwritten.
    QVERIFY(!QFile::exists(served.programFolder + QStringLiteral("/~currentLU.lku")));
    QVERIFY(!QFile::exists(served.linkFile));
}

QTEST_MAIN(TestWindowIntegration)
#include "tst_cmhost.moc"
