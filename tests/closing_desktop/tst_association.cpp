// Opening a contact database through the desktop starts the contact manager
// on it: the desktop entry and MIME type that scripts/install-desktop.sh and
// `cmake --install` put in place. A stand-in for cmhost records how it was
// started.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Desktop {
    QTemporaryDir home;
    QString data() const { return home.filePath("data"); }
    QString config() const { return home.filePath("config"); }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", data());
        env.insert("XDG_CONFIG_HOME", config());
        env.remove("XDG_CURRENT_DESKTOP");
        // xdg-open consults the file associations only when it believes a
        // display is present; nothing here draws on it.
        env.insert("DISPLAY", ":99");
        return env;
    }
    // Runs a program to its end; returns its standard output.
    QString run(const QString &program, const QStringList &args, int *exitCode = nullptr) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(program, args);
        if (!p.waitForFinished(60000))
            qWarning() << program << "did not finish";
        if (exitCode)
            *exitCode = p.exitCode();
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }
    // A stand-in cmhost that writes its arguments, one a line, to `record`.
    QString fakeCmhost(const QString &folder)
    {
        QDir().mkpath(folder);
        const QString path = folder + "/cmhost";
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/record.tmp\"\n"
            "mv \"$(dirname \"$0\")/record.tmp\" \"$(dirname \"$0\")/record\"\n");
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
        return path;
    }
    // A database file: the stand-in keeps SQLite inside, so the content says
    // "SQLite" and only the name says which program opens it.
    QString database(const QString &name)
    {
        const QString path = home.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray header("SQLite format 3", 16);
        header.resize(100, '\0');
        f.write(header);
        return path;
    }
};

QString readRecord(const QString &folder)
{
    QFile f(folder + "/record");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void userInstallOpensDatabaseWithCmhost_data();
    void userInstallOpensDatabaseWithCmhost();
    void removeTakesTheAssociationAway();
    void cmakeInstallWritesEntryForInstalledCmhost();
};

void TestDesktop::initTestCase()
{
    for (const char *tool : {"xdg-open", "xdg-mime", "update-mime-database"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(QString("%1 is not installed").arg(tool)));
}

void TestDesktop::userInstallOpensDatabaseWithCmhost_data()
{
    QTest::addColumn<QString>("opener");    // xdg-open or gio
    QTest::addColumn<QString>("cmhostDir"); // where cmhost lives
    QTest::addColumn<QString>("database");
    QTest::newRow("xdg-open, plain paths") << "xdg-open"
                                           << "bin"
                                           << "demo.cmdb";
    QTest::newRow("xdg-open, database name with blanks") << "xdg-open"
                                                         << "bin"
                                                         << "Contacts 2026.cmdb";
    QTest::newRow("gio, program path with blanks and $") << "gio"
                                                         << "my $programs"
                                                         << "demo.cmdb";
}

void TestDesktop::userInstallOpensDatabaseWithCmhost()
{
    QFETCH(QString, opener);
    QFETCH(QString, cmhostDir);
    QFETCH(QString, database);
    if (QStandardPaths::findExecutable(opener).isEmpty())
        QSKIP(qPrintable(opener + " is not installed"));

    Desktop d;
    const QString folder = d.home.filePath(cmhostDir);
    const QString cmhost = d.fakeCmhost(folder);
    int rc = -1;
    d.run(QUORVANE_SOURCE_DIR "/scripts/install-desktop.sh", {cmhost}, &rc);
    QCOMPARE(rc, 0);
    QVERIFY(QFile::exists(d.data() + "/applications/cmhost.desktop"));
    QVERIFY(QFile::exists(d.data() + "/mime/packages/quorvane-cmhost.xml"));

    const QString file = d.database(database);
    QCOMPARE(d.run("xdg-mime", {"query", "filetype", file}), QStringLiteral("application/x-quorvane-cmdb"));
    QCOMPARE(d.run("xdg-mime", {"query", "default", "application/x-quorvane-cmdb"}),
             QStringLiteral("cmhost.desktop"));

    if (opener == "gio")
        d.run("gio", {"open", file}, &rc);
    else
        d.run("xdg-open", {file}, &rc);
    QCOMPARE(rc, 0);
    QTRY_COMPARE_WITH_TIMEOUT(readRecord(folder), QStringLiteral("serve\n") + file + "\n", 30000);
}

void TestDesktop::removeTakesTheAssociationAway()
{
    Desktop d;
    const QString cmhost = d.fakeCmhost(d.home.filePath("bin"));
    int rc = -1;
    d.run(QUORVANE_SOURCE_DIR "/scripts/install-desktop.sh", {cmhost}, &rc);
    QCOMPARE(rc, 0);
    d.run(QUORVANE_SOURCE_DIR "/scripts/install-desktop.sh", {"--remove"}, &rc);
    QCOMPARE(rc, 0);
    QVERIFY(!QFile::exists(d.data() + "/applications/cmhost.desktop"));
    QVERIFY(d.run("xdg-mime", {"query", "filetype", d.database("demo.cmdb")}) !=
            QStringLiteral("application/x-quorvane-cmdb"));
}

void TestDesktop::cmakeInstallWritesEntryForInstalledCmhost()
{
    Desktop d;
    const QString prefix = d.home.filePath("prefix with blank");
    int rc = -1;
    d.run(CMAKE_COMMAND_PATH,
          {"--install", QUORVANE_BINARY_DIR, "--component", "desktop", "--prefix", prefix}, &rc);
    QCOMPARE(rc, 0);
    QFile entry(prefix + "/share/applications/cmhost.desktop");
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    QVERIFY2(text.contains("\nExec=\"" + prefix + "/bin/cmhost\" serve %f\n"), qPrintable(text));
    QVERIFY(text.contains("\nMimeType=application/x-quorvane-cmdb;\n"));
    QVERIFY(QFile::exists(prefix + "/share/mime/packages/quorvane-cmhost.xml"));
    // The MIME cache of the prefix was refreshed.
    QFile globs(prefix + "/share/mime/globs2");
    QVERIFY(globs.open(QIODevice::ReadOnly));
    QVERIFY(globs.readAll().contains("application/x-quorvane-cmdb:*.cmdb"));
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_association.moc"
