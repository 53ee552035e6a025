/*
 * Records automation calls and answers them from scripts. A call by name or by dispatch ID first
 * becomes a CallRecord in the shared log, then its script is looked up and answer() decides
 * between a failure, a handler and a queued result. The scripting methods fill those scripts and
 * return the object, so they can be chained. A release probe can stand in front of an object to
 * log when its last user lets go.
 */
#include "recording.h"

#include "automation/text.h"

namespace testing {

std::string describe(const Variant &value)
{
    return value.debugString();
}

std::string CallRecord::line() const
{
    std::string out = object + "." + member + "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on
        // ", " + text at -O2 and above.
        if (i > 0)
            out += ", ";
        out += args[i];
    }
    return out + ")";
}

QStringList CallLog::lines() const
{
    QStringList out;
    for (const auto &c : calls_)
        out << QString::fromStdString(c.line());
    return out;
}

QStringList CallLog::linesOf(const QStringList &members) const
{
    QStringList out;
    for (const auto &c : calls_)
        if (members.contains(QString::fromStdString(c.object + "." + c.member)))
            out << QString::fromStdString(c.line());
    return out;
}

int CallLog::count(const QString &objectDotMember) const
{
    int n = 0;
    for (const auto &c : calls_)
        if (QString::fromStdString(c.object + "." + c.member) == objectDotMember)
            ++n;
    return n;
}

RecordingObject::RecordingObject(std::string name, std::shared_ptr<CallLog> log)
    : name_(std::move(name)), log_(std::move(log))
{
}

RecordingObject &RecordingObject::returns(const std::u16string &member, Variant result)
{
    // Replaces the queued results only. A handler or pending failures set earlier for this member
    // stay, and answer() still prefers them.
    auto &s = scripts_[member];
    s.results.clear();
    s.results.push_back(std::move(result));
    return *this;
}

RecordingObject &RecordingObject::returnsInTurn(const std::u16string &member, std::vector<Variant> results)
{
    auto &s = scripts_[member];
    s.results.assign(results.begin(), results.end());
    return *this;
}

RecordingObject &RecordingObject::handles(const std::u16string &member, Handler handler)
{
    scripts_[member].handler = std::move(handler);
    return *this;
}

// A second call replaces the earlier failure, and times = 0 switches it off. Results and handler
// are kept, so they answer again once the failures are used up.
RecordingObject &RecordingObject::fails(const std::u16string &member, std::int32_t number,
                                        std::u16string description, int times)
{
    auto &s = scripts_[member];
    s.failNumber = number;
    s.failDescription = std::move(description);
    s.failTimes = times;
    return *this;
}

RecordingObject &RecordingObject::returnsId(std::int32_t dispId, Variant result)
{
    auto &s = idScripts_[dispId];
    s.results.clear();
    s.results.push_back(std::move(result));
    return *this;
}

RecordingObject &RecordingObject::handlesId(std::int32_t dispId, Handler handler)
{
    idScripts_[dispId].handler = std::move(handler);
    return *this;
}

void RecordingObject::raiseEvent(const std::u16string &event, std::vector<Variant> args)
{
    if (sink_)
        sink_(event, args);
}

// Settles what a call gets, in a fixed order: pending failures, then the handler, then the queued
// results. While a handler is set the queue is not consumed. A script without handler or results
// answers Empty even when the object is strict, because strictness concerns members with no script
// at all.
Variant RecordingObject::answer(Script *script, std::vector<Variant> &args)
{
    if (!script) {
        if (strict_)
            automation::raise(automation::err::MemberNotFound);
        return Variant();
    }
    // With failTimes 2, two calls throw (2, 1, then 0) and the third goes on to the handler or
    // results. A negative count is not decremented, so it never runs out.
    if (script->failTimes != 0) {
        if (script->failTimes > 0)
            --script->failTimes;
        throw automation::AutomationError(script->failNumber, script->failDescription);
    }
    if (script->handler)
        return script->handler(args);
    if (script->results.empty())
        return Variant();
    Variant result = script->results.front();
    // The last result stays in the queue: results 1, 2 answer 1, 2, 2 and so on.
    if (script->results.size() > 1)
        script->results.pop_front();
    return result;
}

Variant RecordingObject::invoke(std::u16string_view member, automation::CallKind kind,
                                std::vector<Variant> &args)
{
    CallRecord record{name_, automation::toUtf8(member), kind, {}};
    // Arguments are rendered and logged before answer() runs, because a handler may change them
    // and a failure leaves by exception. The log thus shows what the caller passed, even for a
    // call that throws.
    for (const auto &a : args)
        record.args.push_back(describe(a));
    log_->add(std::move(record));
    // The name must match exactly, including case. The call kind is logged but plays no part in
    // the lookup, so reading a property and calling a method of the same name share one script.
    auto it = scripts_.find(member);
    return answer(it == scripts_.end() ? nullptr : &it->second, args);
}

Variant RecordingObject::invokeId(std::int32_t dispId, std::vector<Variant> &args)
{
    // Appended, not "#" + text: GCC 12 warns falsely (-Wrestrict) on that at -O2 and above.
    std::string member = "#";
    member += std::to_string(dispId);
    CallRecord record{name_, std::move(member), automation::CallKind::Method, {}};
    for (const auto &a : args)
        record.args.push_back(describe(a));
    log_->add(std::move(record));
    // IDs have scripts of their own: returnsId(1, ...) does not answer a call by name, nor the
    // reverse.
    auto it = idScripts_.find(dispId);
    return answer(it == idScripts_.end() ? nullptr : &it->second, args);
}

void RecordingObject::setEventSink(automation::EventSink sink)
{
    sink_ = std::move(sink);
}

namespace {
// Forwards every call to the target, which logs it under its own name, so the probe adds nothing
// to the log until it is destroyed. It holds shared ownership of target and log, which keeps both
// usable in the destructor.
class ReleaseProbe : public automation::Dispatch {
public:
    ReleaseProbe(std::shared_ptr<RecordingObject> target, std::shared_ptr<CallLog> log)
        : target_(std::move(target)), log_(std::move(log))
    {
    }
    ~ReleaseProbe() override
    {
        // Marks the end of the probe, not of the target: the test may still hold the
        // RecordingObject and go on using it.
        log_->add(CallRecord{target_->name(), "Release", automation::CallKind::Method, {}});
    }
    Variant invoke(std::u16string_view member, automation::CallKind kind, std::vector<Variant> &args) override
    {
        return target_->invoke(member, kind, args);
    }
    Variant invokeId(std::int32_t dispId, std::vector<Variant> &args) override
    {
        return target_->invokeId(dispId, args);
    }
    void setEventSink(automation::EventSink sink) override { target_->setEventSink(std::move(sink)); }
    bool callableFromAnyThread() const override { return target_->callableFromAnyThread(); }
    Variant invokeOnProperty(std::u16string_view property, std::u16string_view member,
                             automation::CallKind kind, std::vector<Variant> &args) override
    {
        return target_->invokeOnProperty(property, member, kind, args);
    }

private:
    std::shared_ptr<RecordingObject> target_;
    std::shared_ptr<CallLog> log_;
};
} // namespace

std::shared_ptr<automation::Dispatch> watchRelease(std::shared_ptr<RecordingObject> target,
                                                   std::shared_ptr<CallLog> log)
{
    return std::make_shared<ReleaseProbe>(std::move(target), std::move(log));
}

std::shared_ptr<RecordingObject> makeObject(const std::string &name, std::shared_ptr<CallLog> log)
{
    return std::make_shared<RecordingObject>(name, std::move(log));
}

} // namespace testing
