// The cmhost command line: bad input gets a message and a non-zero exit,
// never a crash or a half-written database; show reads a served database.
#include "cmhost.h"

#include "automation/dbus/transport.h"
#include "automation/factory.h"
#include "automation/qt/convert.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <fcntl.h>

using namespace automation;
using testing::CmHost;
using testing::hostRunning;

namespace {

// What the contact manager serving on the bus answers to GetAppPath.
QString appPath()
{
    // The factory lives for this one call, so nothing is kept from a host that an earlier step
    // served.
    automation::ObjectFactory factory;
    automation::dbus::registerTransport(factory);
    return automation::qs(factory.create(u"ACTOLE.APPOBJECT").call(u"GetAppPath").asText());
}

} // namespace

// Runs the real program through CmHost and judges it by exit code, error output and the files it
// leaves. Only one contact manager can serve on the bus at a time, so a test that goes on after
// serving closes the host and waits for its exit first.
class TestCmhostCli : public QObject {
    Q_OBJECT
private slots:
    void createWritesDeterministicDemoData()
    {
        CmHost a, b;
        QVERIFY(a.create(12, 4));
        QVERIFY(b.create(12, 4));
        const QJsonArray contacts = a.show(QStringLiteral("contacts")).array();
        QCOMPARE(contacts.size(), 12);
        QCOMPARE(contacts, b.show(QStringLiteral("contacts")).array());
        // The users are the first contacts, in the same order.
        QCOMPARE(a.userIds(), a.contactIds().mid(0, 4));
        const QStringList ids = a.contactIds();
        // The set drops duplicates, so a size of 12 means that no two contacts share an ID.
        const QSet<QString> unique(ids.begin(), ids.end());
        QCOMPARE(unique.size(), 12);
        int dated = 0;
        for (const auto &c : contacts) {
            const QJsonObject o = c.toObject();
            QVERIFY(!o.value(QStringLiteral("26")).toString().isEmpty());
            // Each of these fields is either empty or an ISO date. Both must occur: of the 12 * 4
            // = 48 places, more than none and fewer than all hold a date.
            for (const char *f : {"41", "42", "43", "44"}) {
                const QString d = o.value(QLatin1String(f)).toString();
                QVERIFY2(d.isEmpty() || QDate::fromString(d, Qt::ISODate).isValid(), qPrintable(d));
                dated += d.isEmpty() ? 0 : 1;
            }
        }
        QVERIFY(dated > 0);
        QVERIFY(dated < 12 * 4);
    }

    void badInputIsRefused_data()
    {
        // An argument that starts with "@" is a path in the test's own folder, filled in by the
        // test. The code is 2 when the command line itself is wrong, and 1 when it is well formed
        // but cannot be carried out, such as a file that is not there.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("no command") << QStringList{} << 2;
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2;
        QTest::newRow("create without file") << QStringList{"create"} << 2;
        QTest::newRow("more users than contacts")
            << QStringList{"create", "@", "--contacts", "2", "--users", "3"} << 2;
        QTest::newRow("no contacts") << QStringList{"create", "@", "--contacts", "0"} << 2;
        QTest::newRow("contacts not a number") << QStringList{"create", "@", "--contacts", "ten"} << 2;
        QTest::newRow("option without value") << QStringList{"create", "@", "--users"} << 2;
        QTest::newRow("unknown option") << QStringList{"create", "@", "--colour", "red"} << 2;
        QTest::newRow("folder missing") << QStringList{"create", "@/no/such/folder/x.cmdb"} << 1;
        QTest::newRow("serve missing file") << QStringList{"serve", "@/missing.cmdb"} << 1;
        QTest::newRow("serve file and no-database") << QStringList{"serve", "@", "--no-database"} << 2;
        QTest::newRow("show unknown table") << QStringList{"show", "@", "secrets"} << 2;
        QTest::newRow("show missing file") << QStringList{"show", "@/missing.cmdb", "contacts"} << 1;
        QTest::newRow("ctl unknown action") << QStringList{"ctl", "dance"} << 2;
        QTest::newRow("ctl fail bad number") << QStringList{"ctl", "fail", "Edit", "many", "x"} << 2;
        // Counts on no contact manager running: with one on the bus, the close would reach it.
        QTest::newRow("ctl with nothing running") << QStringList{"ctl", "close"} << 1;
    }

    void badInputIsRefused()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("new.cmdb"));
        // "@" alone becomes new.cmdb in the temporary folder, and "@/missing.cmdb" becomes
        // missing.cmdb in it. The loop changes the fetched copy, not the row.
        for (auto &a : args)
            if (a.startsWith(QLatin1Char('@')))
                a = a == QLatin1String("@") ? file : dir.path() + a.mid(1);
        QByteArray err;
        CmHost cmhost;
        QCOMPARE(cmhost.exec(args, nullptr, &err), code);
        QVERIFY(!err.trimmed().isEmpty());
        // Hidden files are listed too, so that a temporary file with a leading dot would be
        // noticed.
        QVERIFY2(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty(), "a file was left behind");
    }

    void createRefusesAnExistingFileAndKeepsIt()
    {
        CmHost p;
        QVERIFY(p.create(5, 1));
        const QJsonArray before = p.show(QStringLiteral("contacts")).array();
        // Without --force an existing file is an error of the run, hence 1 and not 2. Asking for 9
        // contacts where 5 exist would make a replaced file show.
        QCOMPARE(
            p.exec({QStringLiteral("create"), p.file(), QStringLiteral("--contacts"), QStringLiteral("9")}),
            1);
        QCOMPARE(p.show(QStringLiteral("contacts")).array(), before);
    }

    void createRefusesToReplaceAServedFile()
    {
        CmHost p;
        QVERIFY(p.create(5, 1));
        QVERIFY2(p.serve(), qPrintable(p.lastError));
        // A program stores a field: in the contact manager's log for now.
        ObjectFactory factory;
        dbus::registerTransport(factory);
        // Writes field 25 of the first contact as a program would: the record is put into edit
        // mode, changed, and stored by Update. The database is closed at the end, so each call
        // starts afresh.
        auto storeCompany = [&](const char16_t *company) {
            Object db = factory.create(u"ACTOLE.DATABASE");
            db.call(u"OpenEx", Text(u""));
            Object contact = db.getObject(u"Contact");
            contact.call(u"MoveFirst");
            contact.call(u"Edit");
            contact.put(u"Data", I2(25), Text(company));
            contact.call(u"Update");
            db.call(u"Close");
        };
        storeCompany(u"Served Ltd");
        // Taken while the database is served, as the state the refused create must leave. The
        // "-wal" file is SQLite's write-ahead log: what was just stored may be only there, so
        // replacing the main file alone would lose it.
        const QStringList files = QDir(p.folder()).entryList(QDir::Files);
        QVERIFY2(files.contains(QFileInfo(p.file()).fileName() + QStringLiteral("-wal")),
                 qPrintable(files.join(' ')));

        QByteArray err;
        // --force permits replacing a file, but not one that is being served.
        QCOMPARE(p.exec({QStringLiteral("create"), p.file(), QStringLiteral("--force")}, nullptr, &err), 1);
        QVERIFY2(err.contains("is in use"), err.constData());
        // The same names as before: the log was not removed and no half-made file was added.
        QCOMPARE(QDir(p.folder()).entryList(QDir::Files), files);

        // The contact manager goes on, and nothing it stored is lost.
        storeCompany(u"Still Served Ltd");
        // The exit is awaited before the file is read, so that the contacts below are what the
        // host left behind and not what it still served.
        QVERIFY(p.ctl({QStringLiteral("close")}));
        QCOMPARE(p.waitForExit(), 0);
        const QJsonArray contacts = p.show(QStringLiteral("contacts")).array();
        QCOMPARE(contacts.size(), 5);
        // The first contact listed is taken to be the one MoveFirst went to, and it must hold the
        // second name stored.
        QCOMPARE(contacts.first().toObject().value(QStringLiteral("25")).toString(),
                 QStringLiteral("Still Served Ltd"));
        // Once it has stopped, the file may be replaced.
        QCOMPARE(p.exec({QStringLiteral("create"), p.file(), QStringLiteral("--force"),
                         QStringLiteral("--contacts"), QStringLiteral("7")}),
                 0);
        // 7 contacts instead of 5: the file really was replaced.
        QCOMPARE(p.show(QStringLiteral("contacts")).array().size(), 7);
    }

    void aServedFilesSocketsAreCloseOnExecAndNonBlocking()
    {
        // No program the contact manager starts inherits one of its sockets,
        // and none can block its event loop (nor its signal handler).
        CmHost p;
        QVERIFY(p.create(3, 1));
        QVERIFY2(p.serve(), qPrintable(p.lastError));
        // Answered from its event loop: everything is set up by then.
        QVERIFY(p.ctl({QStringLiteral("status")}));
        // Linux lists a process's open descriptors under fd, and the state of each under fdinfo.
        const QString proc = QStringLiteral("/proc/%1/").arg(p.pid());
        // Counted so that a loop which recognised no socket at all fails, instead of passing with
        // nothing checked.
        int sockets = 0;
        // QDir::System is needed because a socket is neither a regular file nor a folder, and
        // would be left out of the list.
        for (const QString &fd : QDir(proc + QStringLiteral("fd")).entryList(QDir::Files | QDir::System)) {
            // The link reads "socket:[NUMBER]", but Qt returns it as an absolute path, so the word
            // is looked for anywhere in it.
            if (!QFile::symLinkTarget(proc + QStringLiteral("fd/") + fd).contains(QLatin1String("socket:")))
                continue;
            QFile info(proc + QStringLiteral("fdinfo/") + fd);
            QVERIFY(info.open(QIODevice::ReadOnly));
            bool ok = false;
            int flags = 0;
            // The flags are written in octal. On x86, 02004002 has 02000000 for close-on-exec,
            // 04000 for non-blocking and 2 for reading and writing. `ok` stays false when there is
            // no such line.
            for (const QByteArray &line : info.readAll().split('\n'))
                if (line.startsWith("flags:"))
                    flags = line.mid(6).trimmed().toInt(&ok, 8);
            QVERIFY(ok);
            QVERIFY2((flags & O_CLOEXEC) && (flags & O_NONBLOCK),
                     qPrintable(QStringLiteral("socket %1: flags %2").arg(fd).arg(flags, 0, 8)));
            ++sockets;
        }
        QVERIFY(sockets >= 3); // the session bus, and the signals' pair
    }

    void serveRefusesAFileThatIsNotADatabase()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("notes.cmdb"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("just some notes\n");
        // Closed before cmhost runs, as QFile buffers what is written and the text might not be in
        // the file yet.
        f.close();
        QByteArray err;
        CmHost cmhost;
        QCOMPARE(cmhost.exec({QStringLiteral("serve"), file}, nullptr, &err), 1);
        QVERIFY(err.contains("not a contact database"));
        // The refusal must come with an end to the program, not with a host that serves without
        // the file.
        QVERIFY(!hostRunning());
    }

    void appFolderComesBackWithItsDatabase_data()
    {
        // Each step serves a database ("a" or "b", "file:a" its file: URL),
        // with --app-folder NAME or without ("-"), and names the folder
        // GetAppPath answers ("default": the one nothing chose). "rm NAME"
        // removes a folder between two steps.
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("the same database again") << QStringList{"a one one", "a - one"};
        // The folder was remembered for a, so b gets the default.
        QTest::newRow("another database") << QStringList{"a one one", "b - default"};
        QTest::newRow("a folder given replaces the one remembered")
            << QStringList{"a one one", "a two two", "a - two"};
        // The second step must not overwrite what the first one left: a and b are asked again only
        // after both were served.
        QTest::newRow("each database its own") << QStringList{"a one one", "b two two", "a - one", "b - two"};
        // It is the path that is remembered, so the folder itself may be gone by the next start.
        QTest::newRow("a folder removed since is made again")
            << QStringList{"a one one", "rm one", "a - one"};
        QTest::newRow("opened as a file: URL, as the desktop may")
            << QStringList{"a one one", "file:a - one"};
    }

    // `cmhost serve FILE` without --app-folder (how the desktop, and so a
    // program's restart of the contact manager, starts it) serves with the
    // folder that database was served with before.
    void appFolderComesBackWithItsDatabase()
    {
        QFETCH(QStringList, steps);
        QTemporaryDir home;
        // Each row has a new home, so nothing remembered by another row or by the user's own
        // contact manager plays a part. The host inherits both variables when it is started.
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        CmHost p;
        QVERIFY(p.create(3, 1));
        const QString b = p.folder() + QStringLiteral("/b.cmdb");
        QCOMPARE(p.exec({QStringLiteral("create"), b, QStringLiteral("--contacts"), QStringLiteral("2"),
                         QStringLiteral("--users"), QStringLiteral("1")}),
                 0);
        // "one" becomes folders/one in the temporary home. "default" becomes data/cmhost, which
        // follows from the XDG_DATA_HOME set above.
        auto folder = [&](const QString &name) {
            return name == QLatin1String("default") ? home.filePath(QStringLiteral("data/cmhost"))
                                                    : home.filePath(QStringLiteral("folders/") + name);
        };
        for (const QString &step : steps) {
            const QStringList part = step.split(QLatin1Char(' '));
            if (part[0] == QLatin1String("rm")) {
                QVERIFY(QDir(folder(part[1])).removeRecursively());
                continue;
            }
            // Both "a" and "file:a" end in "a" and mean the first database; anything else is b.
            QString database = part[0].endsWith(QLatin1Char('a')) ? p.file() : b;
            if (part[0].startsWith(QLatin1String("file:")))
                database = QUrl::fromLocalFile(database).toString();
            QStringList args{database};
            if (part[1] != QLatin1String("-"))
                args << QStringLiteral("--app-folder") << folder(part[1]);
            QVERIFY2(p.serveWith(args), qPrintable(step + ": " + p.lastError));
            // canonicalFilePath is empty for a folder that does not exist, so an answer that names
            // a folder nobody made does not match. That is what checks the step after "rm one".
            QCOMPARE(appPath(), QFileInfo(folder(part[2])).canonicalFilePath());
            QVERIFY(p.ctl({QStringLiteral("close")}));
            // The next step serves again on the same bus, so this host has to be gone by then.
            QCOMPARE(p.waitForExit(), 0);
        }
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
    }

    void openedWithJustThePath()
    {
        CmHost p;
        QVERIFY(p.create(3, 1));
        // Started here and not through serveWith, because the command line is the point: a bare
        // file name, with no command before it. The name is relative, so it is found only through
        // the working directory set below.
        QProcess serve;
        serve.setWorkingDirectory(p.folder());
        serve.start(p.program(), {QFileInfo(p.file()).fileName()});
        // start() returns before the host is on the bus, so its arrival is polled for up to 20
        // seconds. A close sent earlier would find nobody.
        QTRY_VERIFY_WITH_TIMEOUT(hostRunning(), 20000);
        QVERIFY(p.ctl({QStringLiteral("close")}));
        // The exit is read from this process, as p did not start the host and only sends it the
        // close.
        QVERIFY(serve.waitForFinished(20000));
        QCOMPARE(serve.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCmhostCli)
#include "tst_cli.moc"
