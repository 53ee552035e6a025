// The contact-manager stand-in as a user runs it, for tests and benchmarks: a
// database file made with `cmhost create` in a temporary folder, served by
// `cmhost serve` on the session bus, driven with `cmhost ctl` and read back
// with `cmhost show`. The executable is the CMHOST environment variable unless
// one is given.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testing {

// True when the contact manager's name has an owner on the session bus (or
// on the bus at `address`).
bool hostRunning(const QString &address = QString());

class CmHost {
public:
    // `program`: the cmhost executable (by default the CMHOST environment variable).
    explicit CmHost(QString program = QString());
    // Stops a server still running (SIGTERM, then SIGKILL).
    ~CmHost();
    CmHost(const CmHost &) = delete;
    CmHost &operator=(const CmHost &) = delete;

    // The CMHOST environment variable.
    static QString executable();
    const QString &program() const { return program_; }

    // Runs every process of this contact manager (serve, ctl, show) on the
    // session bus at `address` (a desktop of its own) rather than the test's.
    void useBus(const QString &address);
    QProcessEnvironment environment() const { return environment_; }

    // Runs one command line of cmhost to its end: its exit code (-1 when it
    // crashed or did not end in time), with what it wrote.
    int exec(const QStringList &args, QByteArray *out = nullptr, QByteArray *err = nullptr,
             int timeoutMs = 120000);
    // Runs one command line of cmhost to its end; its standard output, or a
    // null array (with the reason in lastError) when it fails.
    QByteArray run(const QStringList &args, int timeoutMs = 120000);
    QString lastError;

    // `cmhost create FILE --contacts N --users M`.
    bool create(int contacts, int users = 3);
    // Serves the file with appFolder() as the contact manager's folder, plus
    // `options` (--user ID, --close-timeout SECONDS), and waits until the
    // contact manager's name is owned.
    bool serve(const QStringList &options = {});
    // `cmhost serve ARGUMENTS...` (the file, or --no-database, and any
    // options), then waits for the name as serve() does.
    bool serveWith(const QStringList &arguments, int timeoutMs = 30000);
    bool running() const { return server_.state() != QProcess::NotRunning; }
    // The server's process id (0 when none runs).
    qint64 pid() const { return server_.processId(); }
    // Waits for the server to end; its exit code, or -1 when it crashed or
    // is still running.
    int waitForExit(int timeoutMs = 20000);
    // Stops the server as a crash would (SIGKILL), and waits for it.
    void kill();
    // Stops the server as its user would (SIGTERM; SIGKILL after 10 seconds).
    void stop();
    // What the server wrote on its standard error so far (it is shown in the
    // test's output as well).
    QString serverErrors();

    // `cmhost ctl ...`: what the contact manager's user does by hand; true when it succeeded.
    bool ctl(const QStringList &args);
    // `cmhost ctl status` once no program holds a channel or an object any
    // more (a dead or dropped program's have been let go), or after timeoutMs.
    QJsonObject statusOnceReleased(int timeoutMs = 20000);
    // `cmhost show FILE what --json`; an empty document when it fails.
    QJsonDocument show(const QString &what);
    // The contact IDs in database order, and the users' IDs.
    QStringList contactIds();
    QStringList userIds();

    QString folder() const { return dir_.path(); }
    const QString &file() const { return file_; }
    QString appFolder() const { return dir_.filePath(QStringLiteral("app")); }

private:
    void readServerErrors();

    QString program_;
    QString bus_;
    QProcessEnvironment environment_ = QProcessEnvironment::systemEnvironment();
    QTemporaryDir dir_;
    QString file_;
    QByteArray errors_;
    QProcess server_;
};

} // namespace testing
