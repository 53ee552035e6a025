// cmhost import of a large contact file (100,000 contacts by default) in both
// formats, and cmhost undo of a recording over 10,000 contacts, each run as
// the user runs it (the cmhost executable, as a process of its own), timed,
// with the process's peak memory (its maximum resident set, from wait4). Beside
// each import: the same file's preview alone (`--preview`: read, mapped, and
// checked against the contacts there, nothing written), so the ratio says
// what writing costs over reading.
//
// Each prints the elapsed time and the process's own processor time (from
// wait4), which a busy machine does not stretch as it stretches the elapsed.
//
// Run: build-rel/bench/contacts/bench_contacts_import [CONTACTS] [RECORDING]
// (CMHOST names another cmhost executable).
#include "exchange/writers.h"
#include "store/store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace cmhost;

namespace {

struct Measure {
    double seconds = 0;
    double cpuSeconds = 0; // the process's own processor time, which a busy machine does not stretch
    long peakKiB = 0;
    int exitCode = -1;
};

Measure runCmhost(const QStringList &args)
{
    const QByteArray program =
        qEnvironmentVariableIsSet("CMHOST") ? qgetenv("CMHOST") : QByteArray(CMHOST_PATH);
    std::vector<QByteArray> bytes{program};
    for (const QString &a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    std::fflush(stdout); // the child must not write out what this process has not yet
    QElapsedTimer t;
    t.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout))
            ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Measure m;
    m.seconds = double(t.nsecsElapsed()) / 1e9;
    m.peakKiB = usage.ru_maxrss;
    m.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    m.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m;
}

exchange::Contact contact(int i)
{
    using exchange::Field;
    exchange::Contact c;
    c.set(Field::FirstName, QStringLiteral("Given%1").arg(i));
    c.set(Field::LastName, QStringLiteral("Family%1").arg(i % 9973));
    c.set(Field::Name, c.value(Field::FirstName) + QLatin1Char(' ') + c.value(Field::LastName));
    c.set(Field::Company, QStringLiteral("Company %1, Ltd").arg(i % 1000));
    c.set(Field::Title, QStringLiteral("Buyer"));
    c.set(Field::Address1, QStringLiteral("%1 Harbour Street").arg(i % 300));
    c.set(Field::City, QStringLiteral("Town %1").arg(i % 50));
    c.set(Field::PostalCode, QString::number(10000 + i % 89999));
    c.set(Field::Country, QStringLiteral("Portugal"));
    c.set(Field::Phone, QStringLiteral("+351 21 555 %1").arg(i % 10000, 4, 10, QLatin1Char('0')));
    c.set(Field::Email, QStringLiteral("person%1@example.com").arg(i));
    c.set(Field::Notes, QStringLiteral("Met at the fair; \"call back\"\nin spring"));
    return c;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

void report(const char *what, int count, const Measure &m)
{
    std::printf("%-28s %7.2f s elapsed  %7.2f s processor  %8.0f contacts/s (processor)  peak %6.1f MiB%s\n",
                what, m.seconds, m.cpuSeconds, double(count) / m.cpuSeconds, double(m.peakKiB) / 1024.0,
                m.exitCode == 0 ? "" : "  FAILED");
}

} // namespace

int main(int argc, char **argv)
{
    const int contacts = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int recording = argc > 2 ? std::atoi(argv[2]) : 10000;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    QByteArray csv = exchange::csvStart() + exchange::csvRecord(exchange::contactColumns());
    QByteArray vcf;
    for (int i = 0; i < contacts; ++i) {
        const exchange::Contact c = contact(i);
        csv += exchange::csvRecord(exchange::contactValues(c));
        vcf += exchange::vcard(c);
    }
    const QString csvFile = dir.filePath(QStringLiteral("contacts.csv"));
    const QString vcfFile = dir.filePath(QStringLiteral("contacts.vcf"));
    if (!writeFile(csvFile, csv) || !writeFile(vcfFile, vcf))
        return 1;
    std::printf(
        "Importing %d contacts (CSV %.1f MiB, vCard %.1f MiB) into a database of 25; cmhost import as a "
        "process of its own\n",
        contacts, double(csv.size()) / 1048576.0, double(vcf.size()) / 1048576.0);
    for (const auto &[name, file] : {std::pair{"CSV", csvFile}, std::pair{"vCard", vcfFile}}) {
        const QString db = dir.filePath(QStringLiteral("import-%1.cmdb").arg(QLatin1String(name)));
        Store::create(db, DemoOptions{25, 3});
        const Measure preview = runCmhost({QStringLiteral("import"), db, file, QStringLiteral("--preview")});
        const Measure import = runCmhost(
            {QStringLiteral("import"), db, file, QStringLiteral("--duplicates"), QStringLiteral("add")});
        const std::size_t stored = Store::open(db, Store::Mode::ReadOnly)->contactIds().size();
        report(qPrintable(QStringLiteral("%1: preview only").arg(QLatin1String(name))), contacts, preview);
        report(qPrintable(QStringLiteral("%1: import").arg(QLatin1String(name))), contacts, import);
        std::printf("%-28s %7.2f (processor time; %zu contacts stored)\n", "  import / preview",
                    import.cpuSeconds / preview.cpuSeconds, stored);
    }

    // A recording over `recording` contacts: a history record and field 42 each.
    const QString db = dir.filePath(QStringLiteral("undo.cmdb"));
    Store::create(db, DemoOptions{recording, 3});
    {
        auto store = Store::open(db);
        const qint64 id = store->beginRecording(QStringLiteral("quorvane"), store->users().front().id);
        for (const QString &c : store->contactIds()) {
            store->setFields(c, {{field::LastReach, QStringLiteral("2030-01-01")}}, DateWrite::AsGiven, id);
            HistoryRow row;
            row.type = QStringLiteral("1");
            row.regarding = QStringLiteral("Called about the order");
            row.dateText = QStringLiteral("1/1/2030 10:00:00 AM");
            row.contactId = c;
            row.when = QStringLiteral("2030-01-01T10:00:00");
            row.recording = id;
            store->addHistory(row);
        }
        store->endRecording(id);
    }
    const Measure undo = runCmhost({QStringLiteral("undo"), db, QStringLiteral("1")});
    std::printf("\nTaking back a recording over %d contacts (%d history records, %d date fields)\n",
                recording, recording, recording);
    report("undo", recording, undo);
    return 0;
}
