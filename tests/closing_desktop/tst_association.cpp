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

const QString entryId = QStringLiteral("example.quorvane.ContactManager.desktop");

// desktop-file-validate's complaints about an entry (none when it passes).
QString validate(const Desktop &d, const QString &entry)
{
    int rc = -1;
    QProcess p;
    p.setProcessEnvironment(d.environment());
    p.start("desktop-file-validate", {entry});
    if (!p.waitForFinished(60000))
        return QStringLiteral("desktop-file-validate did not finish");
    rc = p.exitCode();
    const QString out =
        QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
    return rc == 0 ? QString() : out;
}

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
    void percentInProgramPathIsDoubled();
    void removeTakesTheAssociationAway();
    void cmakeInstallWritesEntryForInstalledCmhost();
};

void TestDesktop::initTestCase()
{
    for (const char *tool : {"xdg-open", "xdg-mime", "update-mime-database", "desktop-file-validate"})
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
    QVERIFY(QFile::exists(d.data() + "/applications/" + entryId));
    QVERIFY(QFile::exists(d.data() + "/mime/packages/quorvane-cmhost.xml"));
    const QString problems = validate(d, d.data() + "/applications/" + entryId);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));

    const QString file = d.database(database);
    QCOMPARE(d.run("xdg-mime", {"query", "filetype", file}), QStringLiteral("application/x-quorvane-cmdb"));
    QCOMPARE(d.run("xdg-mime", {"query", "default", "application/x-quorvane-cmdb"}), entryId);

    if (opener == "gio")
        d.run("gio", {"open", file}, &rc);
    else
        d.run("xdg-open", {file}, &rc);
    QCOMPARE(rc, 0);
    QTRY_COMPARE_WITH_TIMEOUT(readRecord(folder), QStringLiteral("serve\n") + file + "\n", 30000);
}

// A lone percent sign in Exec would start a field code: the entry doubles it,
// as the desktop-entry format asks. (No opener here launches such a path:
// xdg-open passes "%%" on as it stands, and GLib looks for the program by
// the path with "%%" still in it.)
void TestDesktop::percentInProgramPathIsDoubled()
{
    Desktop d;
    const QString cmhost = d.fakeCmhost(d.home.filePath("100%"));
    int rc = -1;
    d.run(QUORVANE_SOURCE_DIR "/scripts/install-desktop.sh", {cmhost}, &rc);
    QCOMPARE(rc, 0);
    QFile entry(d.data() + "/applications/" + entryId);
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    QString exec = cmhost;
    exec.replace("%", "%%");
    QVERIFY2(text.contains("\nExec=\"" + exec + "\" serve %f\n"), qPrintable(text));
    const QString problems = validate(d, entry.fileName());
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void TestDesktop::removeTakesTheAssociationAway()
{
    Desktop d;
    const QString cmhost = d.fakeCmhost(d.home.filePath("bin"));
    // What the system says of a database file before: the type is this
    // user's own, and removing it gives the system's answer back (no type on
    // a plain machine; the packages' type where they are installed).
    const QString before = d.run("xdg-mime", {"query", "filetype", d.database("demo.cmdb")});
    const QString defaultBefore = d.run("xdg-mime", {"query", "default", "application/x-quorvane-cmdb"});
    int rc = -1;
    d.run(QUORVANE_SOURCE_DIR "/scripts/install-desktop.sh", {cmhost}, &rc);
    QCOMPARE(rc, 0);
    QCOMPARE(d.run("xdg-mime", {"query", "filetype", d.database("demo.cmdb")}),
             QStringLiteral("application/x-quorvane-cmdb"));
    // Another program's default for another type stays as it was.
    QFile list(d.config() + "/mimeapps.list");
    QVERIFY(list.open(QIODevice::Append));
    list.write("text/plain=other.desktop;\n");
    list.close();
    d.run(QUORVANE_SOURCE_DIR "/scripts/install-desktop.sh", {"--remove"}, &rc);
    QCOMPARE(rc, 0);
    QVERIFY(!QFile::exists(d.data() + "/applications/" + entryId));
    QCOMPARE(d.run("xdg-mime", {"query", "filetype", d.database("demo.cmdb")}), before);
    // The default goes too: the user's lists no longer name the removed entry.
    QCOMPARE(d.run("xdg-mime", {"query", "default", "application/x-quorvane-cmdb"}), defaultBefore);
    QVERIFY(list.open(QIODevice::ReadOnly));
    const QString lists = QString::fromUtf8(list.readAll());
    QVERIFY2(!lists.contains(entryId) && !lists.contains("application/x-quorvane-cmdb"), qPrintable(lists));
    QVERIFY2(lists.contains("text/plain=other.desktop;"), qPrintable(lists));
}

void TestDesktop::cmakeInstallWritesEntryForInstalledCmhost()
{
    Desktop d;
    const QString prefix = d.home.filePath("prefix with blank and 100%");
    int rc = -1;
    d.run(CMAKE_COMMAND_PATH, {"--install", QUORVANE_BINARY_DIR, "--component", "cmhost", "--prefix", prefix},
          &rc);
    QCOMPARE(rc, 0);
    QFile entry(prefix + "/share/applications/" + entryId);
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    QString exec = prefix + "/bin/cmhost";
    exec.replace("%", "%%");
    QVERIFY2(text.contains("\nExec=\"" + exec + "\" serve %f\n"), qPrintable(text));
    const QString problems = validate(d, entry.fileName());
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    QVERIFY(text.contains("\nMimeType=application/x-quorvane-cmdb;\n"));
    QVERIFY(QFile::exists(prefix + "/share/mime/packages/quorvane-cmhost.xml"));
    // The MIME cache of the prefix was refreshed.
    QFile globs(prefix + "/share/mime/globs2");
    QVERIFY(globs.open(QIODevice::ReadOnly));
    QVERIFY(globs.readAll().contains("application/x-quorvane-cmdb:*.cmdb"));
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_association.moc"
