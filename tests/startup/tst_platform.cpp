// The real services: the settings store, the single-instance lock, the
// shell's addresses, the message box's text, the file dialog's filter, the
// program's facts.
#include "platform/qtservices.h"

#include "automation/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Runs the platform services for real, against the file system, child processes and the program's
// own facts, where the tests of Main use fakes. Pure text conversions are called directly and
// compared with the expected result; the settings, lock and shell tests leave traces on disk that
// are read back. The executable plays two parts: main() normally runs the tests, but when started
// with --hold-lock it becomes the child process that one test needs. Tests that depend on files
// clear them first or use a temporary folder, so an earlier run cannot decide the result.
class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void settingsRoundTrip();
    void settingsWriteFailureRaises();
    void secondInstanceIsRefused();
    void lockOfAnEndedProcessIsTakenOver();
    void shellUrls_data();
    void shellUrls();
    void shellOpensInTheWorkingFolder_data();
    void shellOpensInTheWorkingFolder();
    void messageBoxLineBreaks();
    void fileDialogFilter_data();
    void fileDialogFilter();
    void programFacts();
};

void TestPlatform::settingsRoundTrip()
{
    QStandardPaths::setTestModeEnabled(true);
    const QString app = QStringLiteral("QuorvaneTest");
    // A file kept from an earlier run would already hold the value, and the reads of a missing key
    // below would fail.
    QFile::remove(QSettings(QSettings::IniFormat, QSettings::UserScope, app, app).fileName());
    platform::QtSettings settings;
    QCOMPARE(settings.get(app, "Settings", "Installed"), QString());
    QCOMPARE(settings.get(app, "Settings", "Installed", "0"), QStringLiteral("0"));
    settings.save(app, "Settings", "Installed", "1");
    // The leading space is part of the value and must come back from the store untrimmed.
    settings.save(app, "Received Calls", "Value", " 1");
    // On disk at once: another reader sees it.
    QSettings reader(QSettings::IniFormat, QSettings::UserScope, app, app);
    QCOMPARE(reader.value("Settings/Installed").toString(), QStringLiteral("1"));
    QCOMPARE(settings.get(app, "Received Calls", "Value"), QStringLiteral(" 1"));
    QCOMPARE(settings.get(app, "Received Calls", "Other", "x"), QStringLiteral("x"));
}

void TestPlatform::settingsWriteFailureRaises()
{
    QStandardPaths::setTestModeEnabled(true);
    const QString app = QStringLiteral("QuorvaneReadOnly");
    const QString file = QSettings(QSettings::IniFormat, QSettings::UserScope, app, app).fileName();
    QDir().mkpath(QFileInfo(file).path());
    // The store's place is taken by a folder: nothing can be written there.
    QFile::remove(file);
    // A file of that name has to go first, since mkpath cannot make a folder where a file stands.
    QVERIFY(QDir().mkpath(file));
    platform::QtSettings settings;
    try {
        settings.save(app, "Settings", "Installed", "1");
        QFAIL("no failure raised");
    } catch (const automation::AutomationError &e) {
        QCOMPARE(e.number(), automation::err::PathFileAccess);
    }
    QDir(file).removeRecursively();
}

void TestPlatform::secondInstanceIsRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("quorvane.lock");
    {
        platform::LockFileInstance first(path);
        QVERIFY(!first.anotherRunning());
        QVERIFY(!first.anotherRunning()); // asking again does not find itself
        // Another process's view: the lock is held.
        QLockFile other(path);
        // Zero switches off ageing, so the lock cannot be taken over merely for being old;
        // tryLock(0) then answers without waiting.
        other.setStaleLockTime(0);
        QVERIFY(!other.tryLock(0));
        QCOMPARE(other.error(), QLockFile::LockFailedError);
        platform::LockFileInstance second(path);
        QVERIFY(second.anotherRunning());
    }
    // The block above has ended and destroyed the first instance, which releases the lock, so a
    // new instance can take it.
    platform::LockFileInstance third(path);
    QVERIFY(!third.anotherRunning());
}

void TestPlatform::lockOfAnEndedProcessIsTakenOver()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("quorvane.lock");
    // A child process takes the lock and ends at once, without releasing it.
    QProcess child;
    // The child is this same executable; its three arguments, counting the program's name, lead
    // main() into the branch that takes the lock.
    child.start(QCoreApplication::applicationFilePath(), {"--hold-lock", path});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    // The file left behind shows that the lock was not released. Without this check the takeover
    // below could pass simply because there was no lock to take over.
    QVERIFY(QFile::exists(path));
    platform::LockFileInstance next(path);
    QVERIFY(!next.anotherRunning());
}

void TestPlatform::shellUrls_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QUrl>("url");
    QTest::newRow("web address") << "http://www.quorvane.example/" << QUrl("http://www.quorvane.example/");
    QTest::newRow("mail address") << "mailto:support@quorvane.example"
                                  << QUrl("mailto:support@quorvane.example");
    QTest::newRow("local path") << "/home/user/demo.cmdb" << QUrl::fromLocalFile("/home/user/demo.cmdb");
    QTest::newRow("path with a colon and spaces")
        << "/tmp/a b:c.cmdb" << QUrl::fromLocalFile("/tmp/a b:c.cmdb");
    // Parsed as a URL, the hash would start a fragment and cut the path to /tmp/x; fromLocalFile
    // keeps it in the name.
    QTest::newRow("path with a hash") << "/tmp/x#1.cmdb" << QUrl::fromLocalFile("/tmp/x#1.cmdb");
}

void TestPlatform::shellUrls()
{
    QFETCH(QString, file);
    QFETCH(QUrl, url);
    QCOMPARE(platform::QtShell::urlFor(file), url);
}

// The desktop's opener is started in the working folder given, with the
// file or address; a local file opens only where a program is associated
// with its type. Stand-ins for xdg-open and xdg-mime on the PATH record what
// they are asked.
void TestPlatform::shellOpensInTheWorkingFolder_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("defaultProgram"); // what xdg-mime names for the file's type
    QTest::addColumn<bool>("opens");
    // clang-format off
    QTest::newRow("web address") << "http://www.quorvane.example" << "" << true;
    QTest::newRow("mail address") << "mailto:help@quorvane.example" << "" << true;
    QTest::newRow("database with a program") << "demo.cmdb" << "example.quorvane.ContactManager.desktop" << true;
    QTest::newRow("database without a program") << "demo.cmdb" << "" << false;
    // clang-format on
}

void TestPlatform::shellOpensInTheWorkingFolder()
{
    QFETCH(QString, file);
    QFETCH(QString, defaultProgram);
    QFETCH(bool, opens);
    QTemporaryDir dir;
    const QString bin = dir.filePath("bin");
    const QString folder = dir.filePath("program folder");
    const QString record = dir.filePath("opened");
    QVERIFY(QDir().mkpath(bin) && QDir().mkpath(folder));
    auto script = [&](const QString &name, const QString &body) {
        QFile f(bin + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\n" + body).toUtf8());
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    };
    // Writes the working folder and the arguments, one to a line, into a temporary file and
    // renames it at the end. The test waits for the final name, so it cannot read a half-written
    // record.
    script("xdg-open", "pwd > '" + record + ".tmp'; printf '%s\\n' \"$@\" >> '" + record + ".tmp'; mv '" +
                           record + ".tmp' '" + record + "'\n");
    // Answers a query for the file's type with a fixed type, and a query for the default program
    // with the row's name, which is empty where no program is associated.
    script("xdg-mime", "case \"$2\" in filetype) echo application/x-quorvane-cmdb ;; default) echo '" +
                           defaultProgram + "' ;; esac\n");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ":" + path);
    // The colon separates addresses, passed on as they are, from bare names: demo.cmdb becomes a
    // file in the temporary folder, created empty below.
    const QString target = file.contains(':') ? file : dir.filePath(file);
    if (!file.contains(':')) {
        QFile db(target);
        QVERIFY(db.open(QIODevice::WriteOnly));
    }

    platform::QtShell shell;
    const bool result = shell.open(target, folder);
    // Restored before the checks, since a failed QCOMPARE leaves the function at once and later
    // tests would keep the changed PATH.
    qputenv("PATH", path);
    QCOMPARE(result, opens);
    if (!opens) {
        QVERIFY(!QFile::exists(record));
        return;
    }
    QTRY_VERIFY(QFile::exists(record));
    QFile f(record);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines, QStringList({folder, target}));
}

void TestPlatform::messageBoxLineBreaks()
{
    // A lone CR becomes one LF, while the pair CR LF becomes one LF and not two, so no blank line
    // appears before d.
    QCOMPARE(platform::QtMessageBox::displayText(QStringLiteral("a\rb\r\rc\r\nd")),
             QStringLiteral("a\nb\n\nc\nd"));
}

void TestPlatform::fileDialogFilter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("filter");
    // Taken literally, *.* leaves out names without a dot, so it becomes a single star.
    QTest::newRow("all files, with or without a dot") << "All (*.*)"
                                                      << "*.*"
                                                      << "All (*)";
    QTest::newRow("named without pattern") << "All"
                                           << "*.*"
                                           << "All (*)";
    QTest::newRow("other pattern") << "Text"
                                   << "*.txt"
                                   << "Text (*.txt)";
}

void TestPlatform::fileDialogFilter()
{
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    QFETCH(QString, filter);
    QCOMPARE(platform::QtFileDialog::nameFilter(name, pattern), filter);
}

void TestPlatform::programFacts()
{
    platform::QtProgramFacts facts;
    QCOMPARE(facts.title(), QStringLiteral("Quorvane"));
    QCOMPARE(facts.folder(), QCoreApplication::applicationDirPath());
    QCOMPARE(facts.executableName(), QStringLiteral("tst_startup_platform"));
    QCOMPARE(QStringLiteral("%1.%2.%3")
                 .arg(facts.versionMajor())
                 .arg(facts.versionMinor())
                 .arg(facts.versionRevision()),
             QStringLiteral("1.3.2"));
}

int main(int argc, char *argv[])
{
    // The child of lockOfAnEndedProcessIsTakenOver: takes the lock, then ends at once.
    if (argc == 3 && QByteArray(argv[1]) == "--hold-lock") {
        QCoreApplication app(argc, argv);
        static platform::LockFileInstance lock(QString::fromLocal8Bit(argv[2]));
        if (lock.anotherRunning())
            return 3;
        // The end must skip the normal clean-up: if the lock object were destroyed, its file would
        // go and the parent would have nothing to take over.
        platform::ImmediateEnd().endNow(0);
    }
    QApplication app(argc, argv);
    TestPlatform test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_platform.moc"
