/*
 * Turns seed numbers into repeatable cases of a recording cut short, and supplies the databases
 * and recorder arguments to run them. prepare() comes first, since the other steps use its
 * database, contact dates and regarding files. calibrate() then runs whole walks and stores their
 * call counts in calls_, which draw() uses to place the cut. For a case, serveCopy() gives a host
 * its own database, recorderArgs() builds the command line, expected() says what the records must
 * hold, and discard() ends the copy's life.
 */
#include "killcases.h"

#include "pgserver.h"

#include <QFile>

#include <random>

namespace testing {

QString KillCase::describe() const
{
    // Indexed by the value of cut, so the order must follow the enumerators of Cut.
    static const char *const cuts[] = {"host killed", "host dies mid-write", "program killed"};
    return QStringLiteral("seed %1: %2 %3, regarding kind %4, manager %5, %6 at call %7")
               .arg(seed)
               .arg(QLatin1String(activities[activity].name))
               .arg(activities[activity].result)
               .arg(regarding)
               .arg(manager)
               .arg(QLatin1String(cuts[int(cut)]))
               .arg(at) +
           (cut == Cut::TornWrite ? QStringLiteral(", write %1").arg(writes) : QString());
}

QString regardingText(int kind)
{
    switch (kind) {
    case 0: {
        const QString piece =
            QStringLiteral("Zoë Ωμέγα 日本語の会議 Жёлтый «x» 🙂 ﷺ עברית\r\n");
        QString t;
        while (t.size() < 65536)
            t += piece;
        // The loop stops at or past 65,536 code units, so the cut makes the length exact. It can
        // fall in the middle of the emoji, which takes two units.
        t.truncate(65536);
        // Not half a surrogate pair at the end.
        if (t.back().isHighSurrogate())
            t.back() = QLatin1Char('.');
        return t;
    }
    case 1:
        return QStringLiteral("Line one\r\nLine two\r\n\tindented");
    case 2:
        return QString();
    case 3:
        return QStringLiteral("Réunion à Genève — 東京 👍");
    // Kind 4, and any number without a case of its own. Whole items are added until there are at
    // least 1,024 characters, and the last one is usually cut.
    default: {
        QString t;
        for (int i = 0; t.size() < 1024; ++i)
            t += QStringLiteral("item %1; ").arg(i);
        return t.left(1024);
    }
    }
}

std::vector<quint64> killSeeds(Where where)
{
    // A single seed wins over both counts, for files and servers alike.
    if (qEnvironmentVariableIsSet("QUORVANE_KILL_SEED"))
        return {qEnvironmentVariable("QUORVANE_KILL_SEED").toULongLong()};
    const char *count = where == Where::Server && qEnvironmentVariableIsSet("QUORVANE_KILL_SERVER_SEEDS")
                            ? "QUORVANE_KILL_SERVER_SEEDS"
                            : "QUORVANE_KILL_SEEDS";
    // A count that is set but is zero or not a number reads as 0 and gives no seeds at all. A
    // count of 3 gives seeds 1, 2 and 3.
    const int n = qEnvironmentVariableIsSet(count) ? qEnvironmentVariableIntValue(count) : 100;
    std::vector<quint64> seeds;
    for (int i = 1; i <= n; ++i)
        seeds.push_back(quint64(i));
    return seeds;
}

bool KillBench::prepare(QString *error)
{
    pristine_ =
        where_ == Where::File ? dir_.filePath(QStringLiteral("pristine.cmdb")) : testpg::newDatabase();
    CmHost maker;
    if (maker
            .run({QStringLiteral("create"), pristine_, QStringLiteral("--contacts"),
                  QString::number(contacts), QStringLiteral("--users"), QStringLiteral("3")})
            .isNull()) {
        *error = maker.lastError;
        return false;
    }
    // Read once from the untouched database, as the baseline that audits of its copies compare
    // against.
    dates_ = readContacts(pristine_, error);
    if (int(dates_.size()) != contacts)
        return false;
    for (int kind = 0; kind < regardingKinds; ++kind) {
        QFile f(dir_.filePath(QStringLiteral("regarding-%1.txt").arg(kind)));
        // Opened without text mode, so the CR LF pairs reach the recorder as they are and match
        // the bytes expected() builds.
        if (!f.open(QIODevice::WriteOnly) || f.write(regardingText(kind).toUtf8()) < 0) {
            *error = f.errorString();
            return false;
        }
    }
    return true;
}

QString KillBench::serveCopy(CmHost &host)
{
    if (where_ == Where::File) {
        // QFile::copy does not overwrite, so the host must not have a database file yet.
        if (!QFile::copy(pristine_, host.file())) {
            host.lastError = QStringLiteral("cannot copy %1").arg(pristine_);
            return QString();
        }
        return host.serve() ? host.file() : QString();
    }
    const QString copy = testpg::copyDatabase(pristine_);
    return host.serveWith({copy, QStringLiteral("--app-folder"), host.appFolder()}) ? copy : QString();
}

void KillBench::discard(const QString &copy)
{
    if (where_ == Where::Server && !copy.isEmpty())
        testpg::dropDatabase(copy);
}

bool KillBench::calibrate(const QString &cmhost, QString *error)
{
    for (std::size_t a = 0; a < activities.size(); ++a) {
        CmHost host(cmhost);
        // A fresh copy for each activity, so the audit counts the records of one walk only.
        const QString copy = serveCopy(host);
        if (copy.isEmpty()) {
            *error = QStringLiteral("serving a copy of the database: %1").arg(host.lastError);
            return false;
        }
        const bool done = calibrate(a, host.folder(), copy, error);
        // The host is stopped before its database is dropped, and both happen before the result is
        // looked at, so a failed walk leaves no copy behind.
        host.kill();
        discard(copy);
        if (!done)
            return false;
    }
    return true;
}

bool KillBench::calibrate(std::size_t activity, const QString &folder, const QString &file, QString *error)
{
    KillCase whole;
    whole.activity = activity;
    whole.regarding = 1;
    // With 0, recorderArgs() adds no cut options, so the pid of 0 passed below is never used.
    whole.at = 0; // never
    const RecorderRun run = runRecorder(recorderArgs(whole, folder, 0));
    if (!run.normalExit || run.exitCode != 0 || !run.ended || !run.boxes.empty()) {
        *error = QStringLiteral("a whole walk of %1: %2")
                     .arg(QLatin1String(activities[activity].name), run.summary());
        return false;
    }
    const Audit a = audit(file, dates_, expected(whole, run, file), contacts + 1);
    if (!a.clean() || a.records != contacts) {
        *error = QStringLiteral("a whole walk of %1 left %2 records: %3")
                     .arg(QLatin1String(activities[activity].name))
                     .arg(a.records)
                     .arg(a.problems.join(QLatin1String("; ")));
        return false;
    }
    // Stored only after a normal exit and a sound audit with one record per contact; a count from
    // a partial walk would misplace the cuts.
    calls_[activity] = run.calls;
    return true;
}

// The same seed gives the same case only while `cuts` and the calibrated counts stay the same. The
// order of the random() calls matters too: adding or moving one changes the cases of existing
// seeds. `cuts` must not be empty, as its size is a divisor.
KillCase KillBench::draw(quint64 seed, const std::vector<Cut> &cuts) const
{
    std::mt19937_64 random(seed * 0x9E3779B97F4A7C15ull + 12);
    KillCase c;
    c.seed = seed;
    c.activity = std::size_t(random() % activities.size());
    // One seed in ten records the long text: its walks take ten times as long.
    c.regarding = seed % 10 == 0 ? 0 : 1 + int(random() % (regardingKinds - 1));
    c.manager = 1 + int(random() % 3);
    c.cut = cuts[random() % cuts.size()];
    // A torn write needs that many writes after the call: a contact's record
    // takes one to forty (a 64 KiB one spans many pages).
    c.writes = c.cut == Cut::TornWrite ? 1 + int(random() % 40) : 1;
    // A torn write keeps 300 calls clear of the end, so that enough writes follow it. For a walk
    // of 5,000 calls, it starts at call 1 to 4,700 and the other cuts at 1 to 4,999. A walk too
    // short for the margin falls back to call 1.
    const qint64 last = calls_[c.activity] - (c.cut == Cut::TornWrite ? 20 * 15 : 1);
    c.at = 1 + qint64(random() % quint64(std::max<qint64>(last, 1)));
    return c;
}

QStringList KillBench::recorderArgs(const KillCase &c, const QString &folder, qint64 pid) const
{
    const Activity &a = activities[c.activity];
    QStringList args{QStringLiteral("--folder"),
                     folder,
                     QStringLiteral("--activity"),
                     QLatin1String(a.name),
                     QStringLiteral("--result"),
                     QString::number(a.result),
                     QStringLiteral("--regarding-file"),
                     dir_.filePath(QStringLiteral("regarding-%1.txt").arg(c.regarding)),
                     QStringLiteral("--manager"),
                     QString::number(c.manager),
                     QStringLiteral("--again")};
    if (c.at > 0) {
        args << QStringLiteral("--at") << QString::number(c.at);
        // The two host cuts need the pid to signal; the recorder ends itself without one.
        switch (c.cut) {
        case Cut::KillHost:
            args << QStringLiteral("--kill-host") << QString::number(pid);
            break;
        case Cut::TornWrite:
            args << QStringLiteral("--torn-write") << QString::number(pid) << QStringLiteral("--writes")
                 << QString::number(c.writes);
            break;
        case Cut::KillSelf:
            args << QStringLiteral("--kill-self");
            break;
        }
    }
    return args;
}

ExpectedRecord KillBench::expected(const KillCase &c, const RecorderRun &run, const QString &database) const
{
    ExpectedRecord e;
    e.type = QLatin1String(activities[c.activity].type);
    e.sysField = QLatin1String(activities[c.activity].field);
    // The same text and encoding that prepare() wrote to the file the recorder is given.
    e.regarding = regardingText(c.regarding).toUtf8();
    e.manager = userAt(database, c.manager);
    // value() gives an empty text, and so an invalid date below, when the recorder was cut short
    // before it reported them.
    e.dateText = run.moment.value(0);
    e.picked = QDate::fromString(run.moment.value(1), Qt::ISODate);
    return e;
}

} // namespace testing
