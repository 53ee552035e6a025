// What `cmake --install` (and so each Debian package) puts where: bin/ holds
// the two executables and nothing else; the program's own files are in
// share/quorvane/, where the program looks for them, installed and in the
// build tree alike; the manual pages render with man; the AppStream metainfo
// validates; bash completes cmhost's commands, actions and options from
// cmhost's own help.
#include "platform/datafiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The exit code starts at -1 and stays there unless the program ran to a normal end, so a program
// that never started, timed out or crashed can't pass for one that returned 0.
struct Ran {
    int exitCode = -1;
    QString out, err;
};

// Runs a program to its end and collects both output streams separately. A failed start or a run
// of more than two minutes returns the default result, with -1 and empty texts. An empty
// environment leaves the child with the one the test itself runs in.
Ran run(const QString &program, const QStringList &args, const QProcessEnvironment &env = {})
{
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(program, args);
    Ran r;
    if (!p.waitForFinished(120000))
        return r;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    // After a crash QProcess gives no meaningful exit code, so the exit status is asked first.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

} // namespace

// Qt Test calls initTestCase() before the other slots and each _data() slot before its test, so
// the installed tree exists by the time a data table builds paths from it. The tests share that
// one tree and only read it.
class TestInstall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void binHoldsExecutablesOnly();
    void programFindsItsIcon_data();
    void programFindsItsIcon();
    void manualPagesRender_data();
    void manualPagesRender();
    void metainfoValidates();
    void bashCompletes_data();
    void bashCompletes();

private:
    // Removes the installed tree when the test object is destroyed.
    QTemporaryDir dir;
    // Empty until initTestCase() sets it; the paths below it are made by plain joining.
    QString prefix;
};

void TestInstall::initTestCase()
{
    // A missing tool fails the run instead of skipping it, and after a failure here Qt Test runs
    // none of the tests.
    for (const char *tool : {"man", "appstreamcli", "bash"})
        QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing (scripts/deps.sh installs it)").arg(tool)));
    QVERIFY(dir.isValid());
    prefix = dir.filePath("prefix");
    // Both components go into the same prefix, so the tests see the two packages side by side, as
    // on a system that has both.
    for (const char *component : {"quorvane", "cmhost"}) {
        const Ran r = run(CMAKE_COMMAND_PATH,
                          {"--install", QUORVANE_BINARY_DIR, "--component", component, "--prefix", prefix});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    }
}

void TestInstall::binHoldsExecutablesOnly()
{
    // Hidden and system entries are listed too, so that a stray dot file or a dangling link also
    // shows up. Sorting by name gives the order that the final comparison expects.
    const QFileInfoList entries =
        QDir(prefix + "/bin")
            .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    QStringList names;
    for (const QFileInfo &entry : entries) {
        names << entry.fileName();
        QVERIFY2(entry.isFile() && entry.isExecutable(), qPrintable(entry.filePath()));
        QFile f(entry.filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The literal is in two parts because a hex escape takes every hex digit that follows:
        // written in one piece, the E of ELF would become part of the number.
        QCOMPARE(f.read(4), QByteArray("\x7f"
                                       "ELF"));
    }
    QCOMPARE(names, (QStringList{"cmhost", "quorvane"}));
}

void TestInstall::programFindsItsIcon_data()
{
    // In both rows the icon lies in share/quorvane/ beside the program's folder: prefix/bin leads
    // to prefix/share, and the build tree's src to the build tree's share.
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("installed") << prefix + "/bin" << prefix + "/share/quorvane/quorvane.ico";
    QTest::newRow("build tree") << QStringLiteral(QUORVANE_BINARY_DIR "/src")
                                << QStringLiteral(QUORVANE_BINARY_DIR "/share/quorvane/quorvane.ico");
}

void TestInstall::programFindsItsIcon()
{
    QFETCH(QString, programFolder);
    QFETCH(QString, expected);
    // The folder the program runs from, and the file it registers as the
    // add-on command's icon, which the contact manager shows.
    QVERIFY2(QFile::exists(programFolder + "/quorvane"), qPrintable(programFolder));
    const QString icon = platform::dataFile(programFolder, "quorvane", "quorvane.ico");
    // This compares strings, not files: a path that reached the same icon by way of ".." would
    // fail.
    QCOMPARE(icon, expected);
    QFile file(icon);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(icon));
    // Comparing the bytes with the source file shows that the icon found is the right one and
    // arrived whole.
    QFile original(QUORVANE_SOURCE_DIR "/resources/quorvane.ico");
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), original.readAll());
}

void TestInstall::manualPagesRender_data()
{
    // Besides headings, the expected texts hold an option or command with its argument and the
    // reference to the other program's page, so a page cut short is noticed.
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("sections");
    QTest::newRow("quorvane(1)") << "quorvane"
                                 << QStringList{"NAME", "SYNOPSIS", "--version", "EXIT STATUS", "cmhost(1)"};
    QTest::newRow("cmhost(1)") << "cmhost"
                               << QStringList{"NAME",         "SYNOPSIS",    "--close-timeout SECONDS",
                                              "lookup ID...", "EXIT STATUS", "quorvane(1)"};
}

void TestInstall::manualPagesRender()
{
    QFETCH(QString, page);
    QFETCH(QStringList, sections);
    const QString file = prefix + "/share/man/man1/" + page + ".1.gz";
    QVERIFY2(QFile::exists(file), qPrintable(file));
    // The given environment replaces the child's whole environment, so it starts from the
    // system's; man still needs PATH, for example.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fixed width keeps the line breaks, and with them the searched phrases, independent of the
    // terminal.
    env.insert("MANWIDTH", "80");
    env.insert("MAN_KEEP_FORMATTING", "0");
    env.insert("LC_ALL", "C.UTF-8");
    const Ran r = run("man", {"-l", "-Tutf8", file}, env);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // groff says nothing of what it could not read.
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    QString text = r.out;
    // In this C++ literal \b is the backspace character itself, not the word boundary of regular
    // expressions. Bold N arrives as N, backspace, N and underlined N as _, backspace, N; dropping
    // each character with its backspace leaves N both times.
    text.remove(QRegularExpression(".\b")); // overstrike for bold and underline
    for (const QString &section : sections)
        QVERIFY2(text.contains(section), qPrintable(section + " in\n" + text));
}

void TestInstall::metainfoValidates()
{
    const QStringList files = {prefix + "/share/metainfo/example.quorvane.Quorvane.metainfo.xml",
                               prefix + "/share/metainfo/example.quorvane.ContactManager.metainfo.xml"};
    // Without network access the result doesn't depend on whether the addresses in the files can
    // be reached.
    const Ran r = run("appstreamcli", QStringList{"validate", "--no-net"} + files);
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    // Each names the launcher installed beside it.
    for (const char *id : {"example.quorvane.Quorvane", "example.quorvane.ContactManager"})
        QVERIFY(QFile::exists(prefix + "/share/applications/" + QString::fromLatin1(id) + ".desktop"));
}

void TestInstall::bashCompletes_data()
{
    // A blank at the end matters: "cmhost cr" completes the word cr, while "cmhost " asks for
    // everything that can begin a new word. The expected words stand in sorted order because the
    // script sorts its output.
    QTest::addColumn<QString>("line"); // what the user typed before Tab
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("a command") << "cmhost cr" << QStringList{"create"};
    QTest::newRow("every command") << "cmhost "
                                   << QStringList{"copy",   "create",     "ctl",   "export", "help",
                                                  "import", "recordings", "serve", "show",   "undo"};
    QTest::newRow("an option of the program") << "cmhost --v" << QStringList{"--version"};
    QTest::newRow("an option of a command") << "cmhost create x.cmdb --co" << QStringList{"--contacts"};
    QTest::newRow("what export writes") << "cmhost export x.cmdb " << QStringList{"contacts", "history"};
    QTest::newRow("an import's format")
        << "cmhost import x.cmdb a.csv --format " << QStringList{"csv", "vcf"};
    QTest::newRow("what to do with duplicates")
        << "cmhost import x.cmdb a.csv --duplicates " << QStringList{"add", "skip"};
    QTest::newRow("serve's options") << "cmhost serve x.cmdb --h" << QStringList{"--headless", "--help"};
    QTest::newRow("ctl's actions") << "cmhost ctl lo" << QStringList{"lock", "lookup"};
    QTest::newRow("an action's option") << "cmhost ctl lookup --a" << QStringList{"--all"};
    QTest::newRow("show's tables") << "cmhost show x.cmdb h" << QStringList{"history"};
    QTest::newRow("help's commands") << "cmhost help s" << QStringList{"serve", "show"};
    QTest::newRow("quorvane's options") << "quorvane --" << QStringList{"--help", "--version"};
}

// Calls the completion function directly, with the variables bash would set at a Tab. For "cmhost
// ctl lo" the words are cmhost, ctl and lo, COMP_CWORD is 2, and the function gets cmhost, lo and
// ctl. For "cmhost " read yields one word, so the script adds an empty one and COMP_CWORD is 1.
void TestInstall::bashCompletes()
{
    QFETCH(QString, line);
    QFETCH(QStringList, expected);
    // The first word names both the completion file and the function in it, _cmhost or _quorvane.
    const QString program = line.section(' ', 0, 0);
    // bash with bash-completion, the installed completion, and the installed
    // programs first on PATH; the words completed, one a line.
    const QString script = QStringLiteral(R"(
        source /usr/share/bash-completion/bash_completion
        source "$PREFIX/share/bash-completion/completions/$PROGRAM"
        PATH="$PREFIX/bin:$PATH"
        COMP_LINE="$LINE"; COMP_POINT=${#COMP_LINE}
        read -ra COMP_WORDS <<< "$LINE"
        [[ $LINE == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
        _$PROGRAM "$PROGRAM" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
        printf '%s\n' "${COMPREPLY[@]}" | sort -u)");
    // The values reach the script as variables, so the blanks in a line need no quoting inside the
    // script text.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PREFIX", prefix);
    env.insert("PROGRAM", program);
    env.insert("LINE", line);
    QProcess bash;
    bash.setProcessEnvironment(env);
    // An empty folder: no file names among the words.
    const QString empty = dir.filePath("empty");
    QDir().mkpath(empty);
    bash.setWorkingDirectory(empty);
    bash.start("bash", {"-c", script});
    QVERIFY(bash.waitForFinished(60000));
    // With no completions printf still writes one empty line; skipping empty parts turns that into
    // an empty list.
    const QStringList got =
        QString::fromLocal8Bit(bash.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(got, expected);
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
