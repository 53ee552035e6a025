// Runs the cmhost executable (path from the environment variable CMHOST) for
// a test: makes a demo database in a temporary folder, serves it, waits until
// it owns its bus name, and stops it at the end.
#pragma once

#include <QJsonArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class CmhostProcess {
public:
    CmhostProcess();
    ~CmhostProcess();

    static QString executable();

    // Runs `cmhost ARGS` to its end; returns the exit code (-1 when it crashed).
    static int run(const QStringList &args, QByteArray *out = nullptr, QByteArray *err = nullptr);

    // Makes the demo database (once) and serves it; false when the name does
    // not appear.
    bool createDatabase(int contacts = 8, int users = 3);
    bool serve(const QStringList &extra = {});
    bool serveWithoutDatabase(const QStringList &extra = {});
    // Waits for the served process to end; its exit code, or -1.
    int waitForExit(int ms = 20000);
    void kill();
    QProcess &process() { return process_; }
    QString serverErrors() const;

    QString dir() const { return dir_.path(); }
    QString databasePath() const { return dir_.filePath(QStringLiteral("demo.cmdb")); }
    QString appFolder() const { return dir_.filePath(QStringLiteral("app")); }

    // `cmhost ctl ...`; true when it succeeded.
    static bool ctl(const QStringList &args);
    // `cmhost show FILE what --json`, parsed.
    QJsonArray show(const QString &what) const;
    // The contact IDs in database order.
    QStringList contactIds() const;
    QStringList userIds() const;

private:
    bool startServe(const QStringList &args);
    QTemporaryDir dir_;
    QProcess process_;
};

// True when the contact manager's name has an owner on the session bus.
bool hostRunning();
