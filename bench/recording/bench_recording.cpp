// How long an all-contacts recording (Call, Completed: field 42 compared and
// written, one history record each) takes per contact through the contact
// manager, against what its automation calls cost at the least: the number of
// calls per contact times the machine's floor for a round trip between two
// processes (a bare write/read on a Unix socket pair), measured in the same
// run. A ratio near 1 means neither the program, the transport nor the
// contact manager adds anything of its own.
#include "floor.h"
#include "program.h"

#include "automation/dbus/protocol.h"
#include "automation/dbus/transport.h"
#include "automation/error.h"
#include "automation/qt/convert.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace testing;

namespace {

// A contact manager in the same process that answers at once, with no
// transport: what a recording costs the program itself, per contact.
class InProcessHost : public automation::Dispatch {
public:
    explicit InProcessHost(int contacts) : contacts_(contacts) {}
    std::shared_ptr<automation::Dispatch> self;
    int stored = 0;

    automation::Variant invoke(std::u16string_view m, automation::CallKind kind,
                               std::vector<automation::Variant> &args) override
    {
        using automation::Variant;
        if (m == u"isEOF")
            return Variant::boolean(pos_ >= contacts_);
        if (m == u"MoveFirst" || m == u"MoveNext") {
            pos_ = m == u"MoveFirst" ? 0 : pos_ + 1;
            return {};
        }
        if (m == u"Data") {
            if (kind == automation::CallKind::PropertyPut)
                return {};
            if (args[0].type() == automation::VarType::Int16)
                return Variant::text(u"C" + automation::us(QString::number(pos_)));
            return pos_ % 2 ? Variant::text(u"") : Variant::date({45000.0});
        }
        if (m == u"Islocked")
            return Variant::boolean(false);
        if (m == u"LockLevel")
            return Variant::int16(1);
        if (m == u"SetDataEx")
            ++stored;
        if (m == u"NoteHistory" || m == u"Users" || m == u"Create" || m == u"Views" || m == u"Contact" ||
            m == u"Fields")
            return Variant::object(self);
        if (m == u"IsDBOpen")
            return Variant::boolean(true);
        if (m == u"UniqueID" || m == u"GetCurrentID")
            return Variant::text(u"U1");
        return {};
    }

    void setEventSink(automation::EventSink) override {}

private:
    int contacts_;
    int pos_ = 0;
};

// Microseconds per contact of an all-contacts recording over the in-process host.
double inProcessPerContact(int contacts)
{
    auto host = std::make_shared<InProcessHost>(contacts);
    host->self = host;
    automation::ObjectFactory factory;
    for (const char16_t *progId : {u"ACTOLE.APPOBJECT", u"ACTOLE.DATABASE", u"ACTEVENTLib.ActEvent"})
        factory.registerProgId(progId, [host] { return host; });
    FakeServices fakes;
    FakeControls controls;
    app::Module1 module(factory, fakes.services);
    module.Main();
    ui::frmMain form(module, controls);
    for (std::int16_t k : {23, 24, 25, 26, 27, 28, 65, 29})
        controls.addItem(ui::Ctl::lstActivities, module.text(k));
    controls.selectIndex(ui::Ctl::lstActivities, 0);
    controls.choose(ui::optResult(0));
    controls.choose(ui::Ctl::optAll);
    controls.setText(ui::Ctl::txtRegarding, QStringLiteral("Quarterly review"));
    controls.date = fakes.clock.moment.date();
    controls.time = QTime(8, 0, 0);
    QElapsedTimer t;
    t.start();
    module.runEvent([&] { form.cmdOK_Click(); });
    const double us = double(t.nsecsElapsed()) / 1000.0 / contacts;
    if (host->stored != contacts)
        std::fprintf(stderr, "in-process recording stored %d of %d\n", host->stored, contacts);
    host->self.reset();
    return us;
}

} // namespace

int run(int argc, char **argv);

int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const automation::AutomationError &e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
}

int run(int argc, char **argv)
{
    // A private session bus, never the machine's.
    if (qEnvironmentVariable("QUORVANE_BENCH_BUS") != QLatin1String("private")) {
        QStringList args{QStringLiteral("--"), QStringLiteral("env"),
                         QStringLiteral("QUORVANE_BENCH_BUS=private")};
        for (int i = 0; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        return QProcess::execute(QStringLiteral("dbus-run-session"), args);
    }
    // Before any thread exists: the echoing process of the floor.
    bench::SocketFloor floor;
    QCoreApplication app(argc, argv);
    const int contacts = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;

    // CMHOST names another executable (a profiler's wrapper, say) in place of the one built here.
    CmHost host(qEnvironmentVariable("CMHOST", QStringLiteral(CMHOST_PATH)));
    if (!host.create(contacts, 5) || !host.serve({QStringLiteral("--headless")})) {
        std::fprintf(stderr, "cmhost: %s\n", qPrintable(host.lastError));
        return 1;
    }
    Program program(host);
    if (!program.connected()) {
        std::fprintf(stderr, "could not connect to the contact manager\n");
        return 1;
    }
    program.chooseActivity(QStringLiteral("Call"), 0);
    program.controls.choose(ui::Ctl::optAll);
    program.controls.setText(ui::Ctl::txtRegarding, QStringLiteral("Quarterly review"));

    floor.measure(500, 1); // warm up
    const double rttBefore = floor.measure(1000);
    const std::string loadBefore = bench::loadAverage();

    int probeRecords = 0;
    if (qEnvironmentVariableIsSet("QUORVANE_BENCH_PROBE")) {
        probeRecords = 500;
        // Single members in isolation, on a contact object of their own.
        automation::Object db = program.transport.create(u"ACTOLE.DATABASE");
        db.call(u"OpenEx", automation::Text(u""));
        automation::Object contact = db.getObject(u"Contact");
        contact.call(u"MoveFirst");
        auto probe = [&](const char *what, const std::function<void()> &call) {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < 1000; ++i)
                call();
            std::printf("probe %-28s %7.1f us\n", what, double(t.nsecsElapsed()) / 1000.0 / 1000);
        };
        std::u16string field = u"42";
        probe("floor round trip", [&] { floor.roundTrip(); });
        probe("IsDBOpen", [&] { program.module->objActApp.get(u"IsDBOpen"); });
        probe("contact.isEOF", [&] { contact.get(u"isEOF"); });
        probe("contact.MoveNext", [&] { contact.call(u"MoveNext"); });
        contact.call(u"MoveFirst");
        probe("contact.Data(1)", [&] { contact.get(u"Data", automation::I2(1)); });
        probe("contact.Data(ref 42)", [&] { contact.get(u"Data", automation::Ref(field)); });
        probe("db.NoteHistory", [&] { db.getObject(u"NoteHistory"); });
        automation::Object history = db.getObject(u"NoteHistory");
        probe("history.Add (no Update)", [&] { history.call(u"Add"); });
        // MoveNext right after what precedes it in the walk, timed alone.
        auto after = [&](const char *what, const std::function<void()> &first) {
            std::int64_t ns = 0;
            contact.call(u"MoveFirst");
            for (int i = 0; i < 500; ++i) {
                first();
                QElapsedTimer t;
                t.start();
                contact.call(u"MoveNext");
                ns += t.nsecsElapsed();
            }
            std::printf("probe MoveNext after %-18s %7.1f us\n", what, double(ns) / 1000.0 / 500);
        };
        after("nothing", [] {});
        after("3 released objects", [&] {
            for (int i = 0; i < 3; ++i)
                db.getObject(u"NoteHistory");
        });
        std::vector<std::int16_t> ids{25, 26, 27, 29, 6};
        contact.call(u"MoveFirst");
        std::vector<std::u16string> values{
            u"100", u"probe", automation::us(automation::dateTimeText(QDate::currentDate(), QTime(10, 0, 0))),
            automation::qs(contact.get(u"Data", automation::I2(1)).asText()).toStdU16String(),
            program.module->objActDB.getObject(u"Users").get(u"CurrentUserId").asText()};
        after("a stored record", [&] {
            history.call(u"Add");
            history.call(u"SetDataEx", automation::Ref(ids), automation::Ref(values));
            history.call(u"Update");
        });
    }

    // The floor sampled all through the recording, under the same load as its
    // own calls (on a machine shared with others, the round trip drifts):
    // four round trips before every 64th call of the program, each timed
    // apart and taken out of the recording's time. Their median counts (the
    // first of each four finds the echoing process asleep). Sampling more
    // often would slow the recording itself: a process woken after a pause
    // answers slower than one kept busy.
    std::int64_t sampleNs = 0;
    std::vector<double> sampleUs;
    program.tap->before = [&](std::int64_t n, std::u16string_view) {
        if (n % 64 != 0)
            return;
        for (int i = 0; i < 4; ++i) {
            QElapsedTimer t;
            t.start();
            floor.roundTrip();
            const qint64 ns = t.nsecsElapsed();
            sampleNs += ns;
            sampleUs.push_back(double(ns) / 1000.0);
        }
    };

    program.tap->calls = 0;
    program.tap->timing = true;
    QElapsedTimer timer;
    timer.start();
    const bool ended = program.pressOK();
    const double elapsedUs = double(timer.nsecsElapsed() - sampleNs) / 1000.0;
    const std::int64_t calls = program.tap->calls;
    program.tap->timing = false;
    program.tap->before = nullptr;
    std::sort(sampleUs.begin(), sampleUs.end());
    const double rttDuring = sampleUs.empty() ? 0.0 : sampleUs[sampleUs.size() / 2];
    const auto samples = static_cast<long long>(sampleUs.size());

    const double rttAfter = floor.measure(1000);
    const std::string loadAfter = bench::loadAverage();
    const double rtt = rttDuring;

    const qsizetype records = host.show(QStringLiteral("history")).array().size() - probeRecords;
    if (!ended || records != contacts || !program.fakes.messageBox.shown.empty()) {
        std::fprintf(stderr, "the recording did not go through: %lld records of %d%s\n", (long long)records,
                     contacts,
                     program.fakes.messageBox.shown.empty()
                         ? ""
                         : qPrintable(QStringLiteral(" (") + program.fakes.messageBox.shown[0].prompt + ")"));
        return 1;
    }

    const double perContact = elapsedUs / contacts;
    const double callsPerContact = double(calls) / contacts;
    std::printf("machine load             %s before, %s after\n", loadBefore.c_str(), loadAfter.c_str());
    std::printf("contacts                 %d\n", contacts);
    std::printf("recording                %.3f s\n", elapsedUs / 1e6);
    std::printf("time per contact         %.1f us\n", perContact);
    std::printf("calls per contact        %.3f\n", callsPerContact);
    std::printf("floor round trip         %.1f us during the recording (%lld samples; before it %.1f, after "
                "it %.1f)\n",
                rtt, samples, rttBefore, rttAfter);
    std::printf(
        "ratio                    %.3f  (time per contact / (calls per contact x floor round trip))\n",
        perContact / (callsPerContact * rtt));
    const double rttApart = (rttBefore + rttAfter) / 2;
    std::printf("ratio against the floor measured apart (%.1f us)  %.3f\n", rttApart,
                perContact / (callsPerContact * rttApart));
    // Where the time goes: inside the calls (transport and contact manager) and
    // outside them (the program's own work between calls).
    const double inCallsUs = double(program.tap->nanosecondsInCalls) / 1000.0;
    // (the samples ran outside the tapped calls, and are already taken out)
    std::printf("inside calls per contact %.1f us; outside calls %.1f us (%.2f%%)\n", inCallsUs / contacts,
                (elapsedUs - inCallsUs) / contacts, 100.0 * (elapsedUs - inCallsUs) / elapsedUs);
    std::printf("the program's own work, over an in-process host: %.2f us per contact\n",
                inProcessPerContact(contacts));
    std::printf("by member (calls per contact, mean us per call):\n");
    for (const auto &[member, m] : program.tap->members)
        std::printf("  %-16s %7.3f %9.1f\n", qPrintable(QString::fromStdU16String(member)),
                    double(m.calls) / contacts, double(m.nanoseconds) / 1000.0 / double(m.calls));
    return 0;
}
