// Every cmhost command with missing, extra, malformed and hostile arguments,
// as one table: paths with spaces, line breaks and bytes that are not UTF-8,
// a database path that is a folder or a fifo. Each gets a clear message and
// exit code 2 (a bad command line) or 1 (a command that failed), and nothing
// is written: the folder holds what it held, byte for byte.
#include "cmhost.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

using namespace testing;

namespace {

// Runs cmhost with `args` as raw bytes (a path that is not UTF-8 reaches it
// as it is), from `folder`; its exit code (-1 when it did not end in 30
// seconds or crashed) and what it wrote on its standard error.
int runRaw(const QList<QByteArray> &args, const QString &folder, QByteArray *err)
{
    // The byte arrays made here must outlive the fork: argv only borrows pointers into them and
    // into args. Nothing is copied, and the const_casts are there because execv's signature wants
    // char pointers, though it leaves the strings alone.
    const QByteArray program = QFile::encodeName(CmHost::executable());
    const QByteArray dir = QFile::encodeName(folder);
    std::vector<char *> argv{const_cast<char *>(program.constData())};
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.constData()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    int pipeFds[2];
    // With O_CLOEXEC both pipe ends vanish from the child at execv, while the copy that dup2 puts
    // on its standard error stays open. So the parent reads end-of-file once cmhost no longer
    // holds its standard error.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    // All strings and the argv vector are ready before the fork, so the child makes nothing but
    // plain system calls until execv.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDERR_FILENO);
        // Opened for both directions, one descriptor serves as an empty standard input and as a
        // sink for standard output; only standard error is collected.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        // 127 is neither of the codes the table expects, so a failed chdir or execv fails the row.
        // _exit leaves without running the test program's own exit handlers in the child.
        if (::chdir(dir.constData()) != 0)
            ::_exit(127);
        ::execv(program.constData(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    // Reading goes on while the child runs, so a long message cannot fill the pipe and block it.
    // Only silent polls count towards the limit: 300 of them, 100 ms each, make 30000.
    for (int waited = 0; waited < 30000;) {
        pollfd p{pipeFds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) {
            waited += 100;
            continue;
        }
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        // Zero bytes means that every writer has closed the pipe, the normal way out of this loop.
        if (n <= 0)
            break;
        err->append(buffer, qsizetype(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    // A closed standard error does not prove that the process has ended, so its exit is polled
    // separately. waitpid with WNOHANG gives 0 while the child still runs; at 10 ms a turn the
    // limit of 10000 is reached after about 1000 turns.
    for (int waited = 0; ::waitpid(pid, &status, WNOHANG) == 0; waited += 10) {
        // A child that hangs is killed and then waited for without WNOHANG, so that no zombie
        // process stays behind for the following rows.
        if (waited >= 10000) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        ::usleep(10000);
    }
    // A child ended by a signal has no exit code; -1 matches no row, so a crash never passes for a
    // refusal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every entry under `folder` with the digest of its bytes (fifos by name only).
QStringList snapshot(const QString &folder)
{
    QStringList out;
    // System is needed for the fifo to be listed at all, and Hidden so that a leftover dot file
    // would show up as a change.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The path is kept relative to the folder, with its leading slash: "/db.cmdb".
        QString line = path.mid(folder.size());
        // Opening a fifo for reading would block until a writer came, so only regular files are
        // read. Folders and fifos count by their path alone.
        if (it.fileInfo().isFile()) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                line += QLatin1Char(' ') + QString::fromLatin1(
                                               QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
        }
        out << line;
    }
    // The iterator promises no order; sorted, two snapshots can be compared as lists.
    out.sort();
    return out;
}

} // namespace

// initTestCase fills one folder, and badCommandLine then runs once for each row of
// badCommandLine_data in it. The rows can share the folder because each must leave it unchanged.
class TestArguments : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void badCommandLine_data();
    void badCommandLine();

private:
    QTemporaryDir dir;
};

void TestArguments::initTestCase()
{
    // The folder every row runs in: a database, a text file, a folder and a fifo.
    QVERIFY(dir.isValid());
    CmHost maker;
    QVERIFY2(maker.exec({QStringLiteral("create"), dir.filePath(QStringLiteral("db.cmdb")),
                         QStringLiteral("--contacts"), QStringLiteral("3")}) == 0,
             qPrintable(maker.lastError));
    QFile text(dir.filePath(QStringLiteral("notes.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a database\n");
    text.close();
    // The folder and the fifo carry the database suffix, so their names alone do not give them
    // away.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.cmdb")));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo.cmdb"))).constData(), 0600), 0);
}

void TestArguments::badCommandLine_data()
{
    // The arguments are byte arrays, not QString, because a name that is not UTF-8 would not
    // survive the conversion.
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("message"); // a part of what cmhost says
    auto row = [](const char *name, QList<QByteArray> args, int code, const char *message) {
        QTest::newRow(name) << args << code << QByteArray(message);
    };
    const QByteArray spaces = "a folder with spaces/new db.cmdb";
    const QByteArray newline = "line\nbreak.cmdb";
    // 0xe9 opens a three-byte sequence in UTF-8, but a dash follows it; 0xff and 0xfe occur
    // nowhere in UTF-8.
    const QByteArray notUtf8 = "caf\xe9-\xff\xfe.cmdb";

    row("unknown command", {"frobnicate"}, 2, "unknown command \"frobnicate\"");
    row("create: no FILE", {"create"}, 2, "create takes one FILE");
    row("create: --contacts without a value", {"create", "new.cmdb", "--contacts"}, 2, "--contacts");
    row("create: --contacts not a number", {"create", "new.cmdb", "--contacts", "ten"}, 2, "--contacts");
    row("create: --contacts 0", {"create", "new.cmdb", "--contacts", "0"}, 2, "--contacts");
    row("create: --contacts too many", {"create", "new.cmdb", "--contacts", "1000001"}, 2, "--contacts");
    row("create: more users than contacts", {"create", "new.cmdb", "--contacts", "3", "--users", "4"}, 2, "--users");
    row("create: unknown option", {"create", "new.cmdb", "--colour", "red"}, 2, "--colour");
    row("create: two files", {"create", "new.cmdb", "other.cmdb"}, 2, "create takes one FILE");
    // The command line is well formed here and the command itself refuses, hence 1 and not 2. The
    // two rows below expect the same even with --force.
    row("create: existing database", {"create", "db.cmdb"}, 1, "db.cmdb");
    row("create: a folder", {"create", "folder.cmdb", "--force"}, 1, "folder.cmdb");
    row("create: a fifo", {"create", "fifo.cmdb", "--force"}, 1, "fifo.cmdb");
    row("create: in a missing folder with spaces", {"create", spaces}, 1, "a folder with spaces");
    row("create: a name with a line break, missing folder", {"create", "no/" + newline}, 1, "no such folder");
    row("create: a name not UTF-8", {"create", notUtf8}, 2, "argument 2 is not valid text");
    row("show: no FILE", {"show"}, 2, "show takes FILE and one of");
    row("show: nothing to show", {"show", "db.cmdb"}, 2, "show takes FILE and one of");
    row("show: unknown table", {"show", "db.cmdb", "secrets"}, 2, "secrets");
    row("show: extra argument", {"show", "db.cmdb", "contacts", "--json", "more"}, 2, "show takes FILE and one of");
    row("show: missing file with spaces", {"show", spaces, "contacts"}, 1, "a folder with spaces");
    // Only the part before the line break is looked for, so the row does not depend on how the
    // message shows the break.
    row("show: a name with a line break", {"show", newline, "contacts"}, 1, "line");
    row("show: a name not UTF-8", {"show", notUtf8, "contacts"}, 2, "argument 2 is not valid text");
    row("show: a folder", {"show", "folder.cmdb", "contacts"}, 1, "folder.cmdb");
    row("show: a fifo", {"show", "fifo.cmdb", "history"}, 1, "fifo.cmdb");
    row("show: a text file", {"show", "notes.txt", "users"}, 1, "not a contact database");
    row("serve: two files", {"serve", "db.cmdb", "notes.txt", "--headless"}, 2, "one FILE");
    row("serve: --no-database with a file", {"serve", "--no-database", "db.cmdb", "--headless"}, 2, "--no-database");
    row("serve: --user without a value", {"serve", "db.cmdb", "--headless", "--user"}, 2, "--user");
    row("serve: --close-timeout not a number", {"serve", "db.cmdb", "--headless", "--close-timeout", "soon"}, 2,
        "--close-timeout");
    row("serve: --close-timeout negative", {"serve", "db.cmdb", "--headless", "--close-timeout", "-5"}, 2,
        "--close-timeout");
    row("serve: headless without a file", {"serve", "--headless"}, 2, "FILE");
    row("serve: a folder", {"serve", "folder.cmdb", "--headless"}, 1, "folder.cmdb");
    row("serve: a fifo", {"serve", "fifo.cmdb", "--headless"}, 1, "fifo.cmdb");
    row("serve: a name with a line break", {"serve", newline, "--headless"}, 1, "line");
    row("serve: a name not UTF-8", {"serve", notUtf8, "--headless"}, 2, "argument 2 is not valid text");
    // Arguments are counted from the first word after the program: without a command the file is
    // argument 1, in the rows with one it is argument 2.
    row("the file's own form, not UTF-8", {notUtf8}, 2, "argument 1 is not valid text");
    row("serve: an unknown user", {"serve", "db.cmdb", "--headless", "--user", "NOBODY\n"}, 1, "NOBODY");
    row("ctl: no action", {"ctl"}, 2, "ctl needs an action");
    row("ctl: unknown action", {"ctl", "explode"}, 2, "explode");
    row("ctl current: no ID", {"ctl", "current"}, 2, "current");
    row("ctl view-type: not a number", {"ctl", "view-type", "one"}, 2, "view-type");
    row("ctl fail: NUMBER not a number", {"ctl", "fail", "Update", "0xZZ", "text"}, 2, "NUMBER");
    row("ctl fail: too few", {"ctl", "fail", "Update"}, 2, "MEMBER NUMBER DESCRIPTION");
    row("ctl status: extra argument", {"ctl", "status", "now"}, 2, "status");
    // This row needs a session in which no contact manager is running.
    row("ctl lock: no contact manager", {"ctl", "lock", "ID 1"}, 1, "no contact manager is running");
    row("import: no FILE", {"import", "db.cmdb"}, 2, "import takes DB and FILE");
    row("import: --duplicates neither skip nor add", {"import", "db.cmdb", "notes.txt", "--duplicates", "maybe"}, 2,
        "--duplicates is skip or add");
    row("import: --map without a field", {"import", "db.cmdb", "notes.txt", "--map", "Name"}, 2,
        "\"Name\" is not COLUMN=FIELD");
    row("import: --map to no field", {"import", "db.cmdb", "notes.txt", "--map", "Name=shoe size"}, 2,
        "\"shoe size\" is not a field");
    row("import: --format unknown", {"import", "db.cmdb", "notes.txt", "--format", "xls"}, 2, "--format is vcf or csv");
    row("import: a missing file", {"import", "db.cmdb", "missing.csv"}, 1, "cannot read missing.csv");
    row("import: into no database", {"import", "notes.txt", "notes.txt"}, 1, "not a contact database");
    row("export: nothing to export", {"export", "db.cmdb"}, 2, "export takes DB and contacts or history");
    row("export: unknown table", {"export", "db.cmdb", "people"}, 2, "export takes DB and contacts or history");
    row("export: history as vCard", {"export", "db.cmdb", "history", "--format", "vcf"}, 2,
        "history is exported as CSV only");
    row("export: into a missing folder", {"export", "db.cmdb", "contacts", "-o", "no/such/x.csv"}, 1,
        "cannot write no/such/x.csv");
    row("export: --lookup with no contact manager", {"export", "db.cmdb", "contacts", "--lookup"}, 1,
        "--lookup is the current lookup of the contact manager that serves");
    row("recordings: no DB", {"recordings"}, 2, "recordings takes DB");
    row("undo: not an ID", {"undo", "db.cmdb", "first"}, 2, "\"first\" is not a recording's ID");
    // 7 is a well-formed ID that names no recording, so the command fails with 1, while "first"
    // above is already a bad command line.
    row("undo: no such recording", {"undo", "db.cmdb", "7"}, 1, "there is no recording 7");
}

void TestArguments::badCommandLine()
{
    QFETCH(QList<QByteArray>, args);
    QFETCH(int, code);
    QFETCH(QByteArray, message);

    const QStringList before = snapshot(dir.path());
    QByteArray err;
    const int exit = runRaw(args, dir.path(), &err);
    QVERIFY2(exit == code, qPrintable(QStringLiteral("exit %1: %2").arg(exit).arg(QString::fromLocal8Bit(err))));
    QVERIFY2(err.contains(message), err.constData());
    // The prefix shows that the message is cmhost's own and not, say, the dynamic loader's.
    QVERIFY2(err.startsWith("cmhost: "), err.constData());
    QCOMPARE(snapshot(dir.path()), before);
}

QTEST_GUILESS_MAIN(TestArguments)
#include "tst_arguments.moc"
