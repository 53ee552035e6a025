// A test double for automation objects: every call is recorded (object,
// member, argument types and values, in order) into one log shared by all the
// objects of a test, and answered with scripted results or failures.
#pragma once

#include "automation/dispatch.h"
#include "automation/error.h"
#include "automation/factory.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testing {

using automation::Variant;

struct CallRecord {
    std::string object; // the object's name in the test
    std::string member; // the member name, or "#N" for dispatch ID N
    automation::CallKind kind = automation::CallKind::Method;
    std::vector<std::string> args; // each argument's type and value at the call
    // "object.member(arg, arg)", e.g. db.NoteHistory() or cv.GetField(TextRef "42")
    std::string line() const;
};

class CallLog {
public:
    void add(CallRecord record) { calls_.push_back(std::move(record)); }
    const std::vector<CallRecord> &calls() const { return calls_; }
    // Every call as its line, in order.
    QStringList lines() const;
    // The lines of the calls whose "object.member" is in `members` (others skipped).
    QStringList linesOf(const QStringList &members) const;
    // How many calls had this "object.member".
    int count(const QString &objectDotMember) const;
    void clear() { calls_.clear(); }

private:
    std::vector<CallRecord> calls_;
};

class RecordingObject : public automation::Dispatch {
public:
    using Handler = std::function<Variant(std::vector<Variant> &args)>;

    RecordingObject(std::string name, std::shared_ptr<CallLog> log);

    const std::string &name() const { return name_; }

    // Every call of `member` answers `result`.
    RecordingObject &returns(const std::u16string &member, Variant result);
    // The next calls of `member` answer these results in turn; after them, the
    // last one stays.
    RecordingObject &returnsInTurn(const std::u16string &member, std::vector<Variant> results);
    // `member` runs the handler (which may update reference arguments or raise).
    RecordingObject &handles(const std::u16string &member, Handler handler);
    // The next `times` calls of `member` fail with this number and description
    // (-1: every call). The failing call is still recorded.
    RecordingObject &fails(const std::u16string &member, std::int32_t number,
                           std::u16string description = u"", int times = -1);
    // The same for calls by dispatch ID.
    RecordingObject &returnsId(std::int32_t dispId, Variant result);
    RecordingObject &handlesId(std::int32_t dispId, Handler handler);

    // Members not scripted answer Empty (false) or, when strict, "member not found".
    void setStrict(bool strict) { strict_ = strict; }
    // Whether the object may be called from any thread (as the program's own
    // transport allows), or only from its own (as an apartment-bound one).
    void setCallableFromAnyThread(bool anyThread) { anyThread_ = anyThread; }
    bool callableFromAnyThread() const override { return anyThread_; }

    // Raises an event to the connected sink (does nothing without one).
    void raiseEvent(const std::u16string &event, std::vector<Variant> args = {});
    bool hasEventSink() const { return static_cast<bool>(sink_); }

    Variant invoke(std::u16string_view member, automation::CallKind kind,
                   std::vector<Variant> &args) override;
    Variant invokeId(std::int32_t dispId, std::vector<Variant> &args) override;
    void setEventSink(automation::EventSink sink) override;

private:
    struct Script {
        std::deque<Variant> results;
        Handler handler;
        std::int32_t failNumber = 0;
        std::u16string failDescription;
        int failTimes = 0;
    };
    Variant answer(Script *script, std::vector<Variant> &args);

    std::string name_;
    std::shared_ptr<CallLog> log_;
    std::map<std::u16string, Script, std::less<>> scripts_;
    std::map<std::int32_t, Script> idScripts_;
    automation::EventSink sink_;
    bool strict_ = false;
    bool anyThread_ = true;
};

// Stands between an object variable and a recording object, so that the
// release of the variable shows in the log: calls pass through to `target`
// (and are recorded there); when the last reference to the probe goes, the
// line "<name>.Release()" is added to `log`.
std::shared_ptr<automation::Dispatch> watchRelease(std::shared_ptr<RecordingObject> target,
                                                   std::shared_ptr<CallLog> log);

// A recording object made and shared: test.object("app").
std::shared_ptr<RecordingObject> makeObject(const std::string &name, std::shared_ptr<CallLog> log);

// Renders an argument as the log shows it.
std::string describe(const Variant &value);

} // namespace testing
