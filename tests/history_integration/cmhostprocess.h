// The contact-manager stand-in as a user runs it: a database file made with
// `cmhost create`, served by `cmhost serve` on the session bus, driven with
// `cmhost ctl` and read back with `cmhost show`.
#pragma once

#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testing {

class CmHost {
public:
    // `program`: the cmhost executable (by default the CMHOST environment variable).
    explicit CmHost(QString program = QString());
    ~CmHost();
    CmHost(const CmHost &) = delete;
    CmHost &operator=(const CmHost &) = delete;

    // Runs one command line of cmhost to its end; its standard output, or a
    // null array (with the reason in lastError) when it fails.
    QByteArray run(const QStringList &args, int timeoutMs = 120000);
    QString lastError;

    bool create(int contacts, int users = 3);
    // Starts serving the file and waits until the contact manager's name is owned.
    bool serve(int timeoutMs = 20000);
    // `cmhost serve ARGUMENTS...` (the file, or --no-database, and options such
    // as --user or --app-folder), then waits for the name as serve() does.
    bool serveWith(const QStringList &arguments, int timeoutMs = 20000);
    // Stops the server as a crash would (SIGKILL), and waits for it.
    void kill();
    bool running() const { return server_.state() != QProcess::NotRunning; }

    // `cmhost ctl ...`: what the contact manager's user does by hand.
    bool ctl(const QStringList &args);
    // `cmhost show FILE what --json`.
    QJsonDocument show(const QString &what);

    const QString &file() const { return file_; }
    QString folder() const { return dir_.path(); }

private:
    QString program_;
    QTemporaryDir dir_;
    QString file_;
    QProcess server_;
};

} // namespace testing
