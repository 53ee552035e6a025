// Database files `cmhost serve` must refuse, at once and with a clear message
// (exit code 1), leaving the file as it was: not a database, not a contact
// database, a file it may not write, a file another process holds locked, a
// folder, a fifo, nothing at all.
#include "cmhost.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTest>

#include <sqlite3.h>

#include <sys/stat.h>

using namespace testing;

namespace {

// The bytes of a plain file (a fifo or a folder is not read).
QByteArray digest(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return QByteArray();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class TestRefusedFiles : public QObject {
    Q_OBJECT
private slots:
    void serveRefuses_data();
    void serveRefuses();
};

void TestRefusedFiles::serveRefuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("text file") << "text" << "is not a contact database (not an SQLite file)";
    QTest::newRow("empty file") << "empty" << "is not a contact database";
    QTest::newRow("another program's SQLite file") << "foreign" << "is not a contact database";
    QTest::newRow("read-only file") << "read-only" << "is read-only: cmhost needs to write to it";
    QTest::newRow("locked by another process") << "locked" << "is locked by another process";
    QTest::newRow("folder") << "folder" << "not a database file";
    QTest::newRow("fifo") << "fifo" << "not a database file";
    QTest::newRow("missing") << "missing" << "no such database file";
}

void TestRefusedFiles::serveRefuses()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);

    CmHost host(kind == QLatin1String("read-only") ? qEnvironmentVariable("CMHOST_FAULTY") : QString());
    const QString file = host.file();
    sqlite3 *holder = nullptr;
    if (kind == QLatin1String("text")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Name,Company\nZoë,Acme\n");
    } else if (kind == QLatin1String("empty")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (kind == QLatin1String("foreign")) {
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &holder), SQLITE_OK);
        QCOMPARE(sqlite3_exec(holder, "CREATE TABLE t(x); INSERT INTO t VALUES(1)", nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(holder);
        holder = nullptr;
    } else if (kind == QLatin1String("read-only") || kind == QLatin1String("locked")) {
        QVERIFY2(CmHost().exec({QStringLiteral("create"), file, QStringLiteral("--contacts"), QStringLiteral("5")}) == 0,
                 "cannot create the database");
        if (kind == QLatin1String("read-only")) {
            // What SQLite meets on a file its user may not write (the fault
            // VFS opens it as the platform does; a chmod does not stop root).
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
            qputenv("CMHOST_FAULTS", "read-only");
        } else {
            QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &holder), SQLITE_OK);
            QCOMPARE(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(file));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    }
    const QByteArray before = digest(file);

    QByteArray out, err;
    const int code = host.exec({QStringLiteral("serve"), file, QStringLiteral("--headless"),
                                QStringLiteral("--app-folder"), host.appFolder()},
                               &out, &err, 60000);
    qunsetenv("CMHOST_FAULTS");
    if (holder)
        sqlite3_close(holder);

    QCOMPARE(code, 1);
    QVERIFY2(err.contains(message.toUtf8()), err.constData());
    QVERIFY2(err.contains(QFile::encodeName(QFileInfo(file).fileName())), err.constData());
    QVERIFY2(!hostRunning(), "a contact manager runs");
    QCOMPARE(digest(file), before);
}

QTEST_GUILESS_MAIN(TestRefusedFiles)
#include "tst_refused.moc"
