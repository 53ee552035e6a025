// Both programs' command lines as a user meets them, on a machine without a
// display: --help and --version answer (exit code 0, on standard output), an
// unknown option or argument gets the usage (exit code 2), and a window that
// cannot open is said in one line with exit code 1, never Qt's abort.
#include "cmhost.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace testing;

namespace {

struct Result {
    int exitCode = -1; // -1: crashed or did not end
    QString out, err;
};

// Runs `program` with `args` in an environment without a display or a Qt
// platform, plus `extra` ("NAME=VALUE").
Result run(const QString &program, const QStringList &args, const QStringList &extra)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    for (const QString &setting : extra)
        env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Result r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    if (p.exitStatus() == QProcess::NormalExit)
        r.exitCode = p.exitCode();
    return r;
}

} // namespace

class TestHelp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void commandLine_data();
    void commandLine();

private:
    QTemporaryDir dir;
};

void TestHelp::initTestCase()
{
    QVERIFY(dir.isValid());
    CmHost maker;
    QVERIFY2(maker.exec({QStringLiteral("create"), dir.filePath(QStringLiteral("db.cmdb")),
                         QStringLiteral("--contacts"), QStringLiteral("3")}) == 0,
             qPrintable(maker.lastError));
}

void TestHelp::commandLine_data()
{
    QTest::addColumn<QString>("program");  // "cmhost" or "quorvane"
    QTest::addColumn<QStringList>("args"); // "@" is the test's database
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");  // a part of standard output, "" for none at all
    QTest::addColumn<QString>("err");  // a part of standard error, "" for none at all
    QTest::addColumn<bool>("oneLine"); // standard error is exactly one line

    const QString cmhost = QStringLiteral("cmhost"), quorvane = QStringLiteral("quorvane");
    const QString version = QStringLiteral(QUORVANE_VERSION);
    auto row = [](const char *name, const QString &program, const QStringList &args, int code,
                  const QString &out, const QString &err, const QStringList &env = {}, bool oneLine = false) {
        QTest::newRow(name) << program << args << env << code << out << err << oneLine;
    };
    const QString cmhostManual = QStringLiteral("man cmhost");
    const QString quorvaneManual = QStringLiteral("man quorvane");

    row("cmhost --help", cmhost, {"--help"}, 0, cmhostManual, "");
    row("cmhost -h", cmhost, {"-h"}, 0, "cmhost create FILE", "");
    row("cmhost help", cmhost, {"help"}, 0, "cmhost ctl lookup --all", "");
    row("cmhost --version", cmhost, {"--version"}, 0, "cmhost " + version + "\n", "");
    row("cmhost -v", cmhost, {"-v"}, 0, "cmhost " + version + "\n", "");
    row("cmhost help create", cmhost, {"help", "create"}, 0, "--contacts N", "");
    row("cmhost create --help", cmhost, {"create", "--help"}, 0, "--users M", "");
    row("cmhost help serve", cmhost, {"help", "serve"}, 0, "--close-timeout SECONDS", "");
    // Asking for help never starts the window, not even on a display that
    // cannot be opened.
    row("cmhost serve --help, no display to open", cmhost, {"serve", "@", "--help"}, 0, "--headless", "",
        {"DISPLAY=:97"});
    row("cmhost help ctl", cmhost, {"help", "ctl"}, 0, "Actions:", "");
    row("cmhost ctl --help", cmhost, {"ctl", "--help"}, 0, "cmhost ctl view-type N", "");
    row("cmhost help ctl fail", cmhost, {"help", "ctl", "fail"}, 0,
        "cmhost ctl fail MEMBER NUMBER DESCRIPTION", "");
    row("cmhost ctl fail --help", cmhost, {"ctl", "fail", "--help"}, 0, "DESCRIPTION", "");
    row("cmhost ctl lookup -h", cmhost, {"ctl", "lookup", "-h"}, 0, "--all", "");
    row("cmhost help show", cmhost, {"help", "show"}, 0, "--json", "");
    row("cmhost help, no such command", cmhost, {"help", "frobnicate"}, 2, "", "no command \"frobnicate\"");
    row("cmhost help ctl, no such action", cmhost, {"help", "ctl", "dance"}, 2, "",
        "no command \"ctl dance\"");
    row("cmhost unknown option", cmhost, {"--bogus"}, 2, "", "unknown option --bogus");
    row("cmhost unknown short option", cmhost, {"-x"}, 2, "", "unknown option -x");
    row("cmhost option before the command", cmhost, {"--version", "create"}, 0, "cmhost " + version, "");
    row("cmhost command's unknown option", cmhost, {"show", "@", "contacts", "--colour"}, 2, "",
        "Usage: cmhost show FILE");
    row("cmhost option given twice", cmhost, {"create", "@x", "--contacts", "3", "--contacts", "4"}, 2, "",
        "--contacts given twice");
    row("cmhost option without its value", cmhost, {"create", "@x", "--users"}, 2, "", "--users");
    row("cmhost flag given a value", cmhost, {"create", "@x", "--force=yes"}, 2, "", "--force");
    row("cmhost ctl option before the action", cmhost, {"ctl", "--all"}, 2, "", "ctl needs an action");
    row("cmhost ctl view-type takes a negative number", cmhost, {"ctl", "view-type", "-40000"}, 2, "",
        "the view type must be a whole number from -32768 to 32767");
    row("cmhost serve, a display that cannot open", cmhost, {"serve", "@"}, 1, "",
        "cmhost: cannot open the display :97", {"DISPLAY=:97"}, true);
    row("cmhost FILE, a display that cannot open", cmhost, {"@"}, 1, "",
        "cmhost: cannot open the display :97", {"DISPLAY=:97"}, true);

    row("quorvane --help", quorvane, {"--help"}, 0, quorvaneManual, "");
    row("quorvane -h", quorvane, {"-h"}, 0, "Usage: quorvane", "");
    row("quorvane --version", quorvane, {"--version"}, 0, "Quorvane " + version + "\n", "");
    row("quorvane -v", quorvane, {"-v"}, 0, "Quorvane " + version + "\n", "");
    // Qt's own options are the window system's: the program lets them through.
    row("quorvane Qt's options, then --version", quorvane,
        {"-style", "Fusion", "-reverse", "-platform=offscreen", "--version"}, 0, "Quorvane " + version, "");
    row("quorvane unknown option", quorvane, {"--frobnicate"}, 2, "", "unknown option --frobnicate");
    row("quorvane unknown one-dash option", quorvane, {"-frobnicate"}, 2, "", "unknown option --frobnicate");
    row("quorvane an argument", quorvane, {"notes.txt"}, 2, "", "unexpected argument \"notes.txt\"");
    row("quorvane Qt's option without its value", quorvane, {"-style"}, 2, "", "style");
    row("quorvane, no display", quorvane, {}, 1, "", "quorvane: no display", {}, true);
    row("quorvane with Qt's options, no display", quorvane, {"-style", "Fusion"}, 1, "",
        "quorvane: no display", {}, true);
    row("quorvane, a display that cannot open", quorvane, {}, 1, "", "quorvane: cannot open the display :97",
        {"DISPLAY=:97"}, true);
    row("quorvane, a platform Qt does not have", quorvane, {}, 1, "",
        "quorvane: cannot open the display no-such-platform", {"QT_QPA_PLATFORM=no-such-platform"}, true);
}

void TestHelp::commandLine()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(QStringList, environment);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(bool, oneLine);

    for (auto &a : args)
        if (a.startsWith(QLatin1Char('@')))
            a = dir.filePath(a == QLatin1String("@") ? QStringLiteral("db.cmdb") : a.mid(1) + ".cmdb");
    const QString executable =
        program == QLatin1String("cmhost") ? CmHost::executable() : qEnvironmentVariable("QUORVANE");
    const Result r = run(executable, args, environment);
    const QString seen =
        QStringLiteral("exit %1\n--- out:\n%2--- err:\n%3").arg(r.exitCode).arg(r.out, r.err);
    QVERIFY2(r.exitCode == code, qPrintable(seen));
    // Help goes to standard output and messages to standard error, never both.
    QVERIFY2(out.isEmpty() ? r.out.isEmpty() : r.out.contains(out), qPrintable(seen));
    QVERIFY2(err.isEmpty() ? r.err.isEmpty() : r.err.contains(err), qPrintable(seen));
    if (oneLine)
        QVERIFY2(r.err.count(QLatin1Char('\n')) == 1 && r.err.endsWith(QLatin1Char('\n')), qPrintable(seen));
    // What a user is sent to read is the manual, never a file of the sources.
    QVERIFY2(!r.out.contains(QLatin1String("docs/")) && !r.err.contains(QLatin1String("docs/")),
             qPrintable(seen));
    if (code == 2)
        QVERIFY2(r.err.contains(QLatin1String("Usage: ") + program), qPrintable(seen));
    // Nothing was made: the database's folder holds the database alone.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"db.cmdb"});
}

QTEST_GUILESS_MAIN(TestHelp)
#include "tst_help.moc"
