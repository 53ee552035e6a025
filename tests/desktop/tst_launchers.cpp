// cmhost and Quorvane as the desktop's menu shows them: a launcher each, valid
// for the desktop-entry format, with its icon, starting its program; installed
// for the user by scripts/install-desktop.sh and for everyone by
// `cmake --install`. Stand-ins for the two programs record how they were started.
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
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", data());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.remove("XDG_CURRENT_DESKTOP");
        return env;
    }
    // Runs a program to its end; its exit code, with what it wrote.
    int run(const QString &program, const QStringList &args, QString *output = nullptr) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForFinished(60000))
            return -1;
        if (output)
            *output = QString::fromLocal8Bit(p.readAll()).trimmed();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // A stand-in program that writes its arguments, one a line, to NAME.record.
    QString fakeProgram(const QString &folder, const QString &name)
    {
        QDir().mkpath(folder);
        const QString path = folder + "/" + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\nmv \"$0.tmp\" "
                "\"$0.record\"\n");
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
        return path;
    }
};

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Checks one installed entry: valid, shown in the menu, with its icon.
void checkEntry(const Desktop &d, const QString &entry, const QString &icon, const QString &iconRoot)
{
    QString problems;
    QCOMPARE(d.run("desktop-file-validate", {entry}, &problems), 0);
    QCOMPARE(problems, QString());
    const QString text = readAll(entry);
    QVERIFY2(!text.contains("NoDisplay=true"), qPrintable(text));
    QVERIFY2(text.contains("\nIcon=" + icon + "\n"), qPrintable(text));
    const QStringList found = QDir(iconRoot).entryList({"*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    bool has = false;
    for (const QString &size : found)
        has |= QFile::exists(iconRoot + "/" + size + "/apps/" + icon + ".png");
    QVERIFY2(has, qPrintable(icon + " in " + iconRoot));
}

} // namespace

class TestLaunchers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void userInstallPutsBothInTheMenu();
    void cmakeInstallPutsBothInTheMenu();
};

void TestLaunchers::initTestCase()
{
    for (const char *tool : {"desktop-file-validate", "gio"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(QString("%1 is not installed").arg(tool)));
}

void TestLaunchers::userInstallPutsBothInTheMenu()
{
    Desktop d;
    const QString bin = d.home.filePath("my programs");
    const QString cmhost = d.fakeProgram(bin, "cmhost");
    const QString quorvane = d.fakeProgram(bin, "quorvane");
    QCOMPARE(d.run(QUORVANE_SOURCE_DIR "/scripts/install-desktop.sh", {cmhost, quorvane}), 0);
    const QString apps = d.data() + "/applications";
    checkEntry(d, apps + "/example.quorvane.ContactManager.desktop", "cmhost", d.data() + "/icons/hicolor");
    checkEntry(d, apps + "/example.quorvane.Quorvane.desktop", "quorvane", d.data() + "/icons/hicolor");

    // Chosen from the menu: cmhost serves (the database its window showed
    // last), Quorvane starts as it is.
    QCOMPARE(d.run("gio", {"launch", apps + "/example.quorvane.ContactManager.desktop"}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(readAll(cmhost + ".record"), QStringLiteral("serve\n"), 30000);
    QCOMPARE(d.run("gio", {"launch", apps + "/example.quorvane.Quorvane.desktop"}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(quorvane + ".record"), 30000);
    QCOMPARE(readAll(quorvane + ".record"), QString());

    QCOMPARE(d.run(QUORVANE_SOURCE_DIR "/scripts/install-desktop.sh", {"--remove"}), 0);
    QVERIFY(!QFile::exists(apps + "/example.quorvane.ContactManager.desktop"));
    QVERIFY(!QFile::exists(apps + "/example.quorvane.Quorvane.desktop"));
    QVERIFY(!QFile::exists(d.data() + "/icons/hicolor/256x256/apps/cmhost.png"));
    QVERIFY(!QFile::exists(d.data() + "/icons/hicolor/64x64/apps/quorvane.png"));
}

void TestLaunchers::cmakeInstallPutsBothInTheMenu()
{
    Desktop d;
    const QString prefix = d.home.filePath("prefix with blank");
    for (const char *component : {"cmhost", "quorvane"})
        QCOMPARE(d.run(CMAKE_COMMAND_PATH,
                       {"--install", QUORVANE_BINARY_DIR, "--component", component, "--prefix", prefix}),
                 0);
    const QString apps = prefix + "/share/applications";
    checkEntry(d, apps + "/example.quorvane.ContactManager.desktop", "cmhost", prefix + "/share/icons/hicolor");
    checkEntry(d, apps + "/example.quorvane.Quorvane.desktop", "quorvane", prefix + "/share/icons/hicolor");
    QVERIFY(readAll(apps + "/example.quorvane.Quorvane.desktop").contains("\nExec=\"" + prefix + "/bin/quorvane\"\n"));
}

QTEST_GUILESS_MAIN(TestLaunchers)
#include "tst_launchers.moc"
