// One text names a database: a file, or a PostgreSQL server; a password is
// never taken from it, and what is shown of it holds none.
#include "store/location.h"
#include "store/store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace cmhost;

// These tests work on the text that names a database and need no server: where a text names one,
// it is parsed, compared or refused without a connection being made.
class TestLocation : public QObject {
    Q_OBJECT

private slots:
    void readsTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("file");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("shown");
        // It is null, not just empty, and readsTheText() tests for that with isNull() to put the
        // text itself in its place.
        const QString same; // the target is the text itself
        QTest::newRow("absolute path") << "/tmp/a.cmdb" << true << same << "/tmp/a.cmdb";
        QTest::newRow("file URL") << "file:///tmp/a%20b.cmdb" << true << "/tmp/a b.cmdb"
                                  << "/tmp/a b.cmdb";
        // An equals sign alone does not make a connection text: what stands before it here is
        // /tmp/host, which is no keyword.
        QTest::newRow("path with an equals sign") << "/tmp/host=x.cmdb" << true << same << "/tmp/host=x.cmdb";
        // With no known keyword in front, the text is a relative file name. The target keeps it as
        // given, while the shown form is made absolute from the current folder.
        QTest::newRow("not a libpq keyword")
            << "colour=blue" << true << same << QDir::current().filePath("colour=blue");
        // The target keeps the query part, which the connection needs; the shown form leaves it
        // out.
        QTest::newRow("URI") << "postgresql://alice@db.example:5433/team?sslmode=require" << false << same
                             << "postgresql://alice@db.example:5433/team";
        QTest::newRow("short URI") << "postgres://db/team" << false << same << "postgresql://db/team";
        // A service has no host or database to build a URI from, so it is shown as written.
        QTest::newRow("service") << "service=sales" << false << same << "service=sales";
        QTest::newRow("keywords, TLS passed through")
            << "host=db dbname=team user=bob sslmode=verify-full sslrootcert=/etc/ca.pem" << false << same
            << "postgresql://bob@db/team";
        // A host that begins with a slash is a socket folder. Its slashes are written as %2F,
        // since a plain one would end the host part of the URI.
        QTest::newRow("socket folder")
            << "host=/run/pg dbname=t" << false << same << "postgresql://%2Frun%2Fpg/t";
    }

    void readsTheText()
    {
        QFETCH(QString, text);
        QFETCH(bool, file);
        QFETCH(QString, target);
        QFETCH(QString, shown);
        const Location l = Location::parse(text);
        QCOMPARE(l.isFile(), file);
        // namesConnection() judges the bare text, and it must agree with what parse() makes of it.
        QCOMPARE(namesConnection(text), !file);
        QCOMPARE(l.target(), target.isNull() ? text : target);
        QCOMPARE(l.display(), shown);
    }

    void refusesPasswordsAndBadTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // The password can come in three ways: before the host, as a URI parameter or as a
        // keyword. Each is refused with a message that mentions the password file.
        QTest::newRow("password in a URI") << "postgresql://alice:s3cret@db/team"
                                           << "password file";
        QTest::newRow("password as a parameter") << "postgresql://db/team?password=s3cret"
                                                 << "password file";
        QTest::newRow("password keyword") << "host=db password=s3cret dbname=team"
                                          << "password file";
        QTest::newRow("unterminated quote") << "host='db dbname=team"
                                            << "cannot read the connection text";
        // Unlike colour=blue above, this text starts with a known keyword. That settles it as
        // connection text, so the unknown word after it is an error and not part of a file name.
        QTest::newRow("unknown keyword after a known one") << "host=db flavour=x"
                                                           << "cannot read the connection text";
    }

    void refusesPasswordsAndBadTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        try {
            Location::parse(text);
            QFAIL("accepted");
        } catch (const StoreError &e) {
            const QString what = QString::fromUtf8(e.what());
            QVERIFY2(what.contains(message), qPrintable(what));
            // The message may end up on a screen or in a log, so it must not repeat the password
            // it complains about.
            QVERIFY2(!what.contains(QLatin1String("s3cret")), qPrintable(what));
        }
        // Opening goes through the same reading: nothing is tried.
        QVERIFY_THROWS_EXCEPTION(StoreError, Store::open(text));
    }

    void tellsTheSameDatabase_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("URI and keywords") << "postgresql://bob@db/team"
                                          << "host=db dbname=team user=bob" << true;
        // How the connection is protected does not change which database it reaches; server,
        // database name and user do, as the rows below show.
        QTest::newRow("TLS settings do not matter") << "postgresql://db/team?sslmode=require"
                                                    << "host=db dbname=team" << true;
        QTest::newRow("another database") << "host=db dbname=team"
                                          << "host=db dbname=other" << false;
        QTest::newRow("another user") << "host=db dbname=team user=a"
                                      << "host=db dbname=team user=b" << false;
        QTest::newRow("another server") << "host=db1 dbname=team"
                                        << "host=db2 dbname=team" << false;
        QTest::newRow("a file and a server") << "/tmp/team"
                                             << "host=db dbname=team" << false;
    }

    void tellsTheSameDatabase()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        // Compared both ways round, so that the answer cannot depend on which location is asked.
        QCOMPARE(Location::parse(a).sameDatabase(Location::parse(b)), same);
        QCOMPARE(Location::parse(b).sameDatabase(Location::parse(a)), same);
    }

    void tellsTheSameFileHoweverReached()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a.cmdb"));
        QFile f(file);
        // The file is empty and is not a database: comparing locations needs the file to exist,
        // not to be readable as a store.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The folder has to exist, or the path through sub/.. below would not resolve on disk.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        QVERIFY(QFile::link(file, dir.filePath(QStringLiteral("link.cmdb"))));
        const Location l = Location::parse(file);
        QVERIFY(l.sameDatabase(Location::parse(dir.filePath(QStringLiteral("sub/../a.cmdb")))));
        QVERIFY(l.sameDatabase(Location::parse(dir.filePath(QStringLiteral("link.cmdb")))));
        QVERIFY(l.sameDatabase(Location::parse(QUrl::fromLocalFile(file).toString())));
        // b.cmdb does not exist, and that makes it a different file, not an error.
        QVERIFY(!l.sameDatabase(Location::parse(dir.filePath(QStringLiteral("b.cmdb")))));
    }
};

QTEST_GUILESS_MAIN(TestLocation)
#include "tst_location.moc"
