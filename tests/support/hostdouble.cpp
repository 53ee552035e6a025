/*
 * Links the doubles into one object graph and registers four of them with the factory. Code that
 * asks the factory for a ProgID gets the shared double itself and reaches the others through its
 * scripted members, so a test that changes a script affects later calls wherever they come from.
 */
#include "hostdouble.h"

namespace testing {

using automation::Variant;

HostDouble::HostDouble()
{
    app->returns(u"Views", Variant::object(views));
    app->returns(u"IsDBOpen", Variant::boolean(true));
    app->returns(u"GetAppPath", Variant::text(u"/opt/act"));
    views->returns(u"GetActive", Variant::object(activeView));
    views->returns(u"Create", Variant::object(cv));
    activeView->returns(u"Type", Variant::int16(1));
    db->returns(u"Contact", Variant::object(contact));
    db->returns(u"Users", Variant::object(users));
    db->returns(u"NoteHistory", Variant::object(history));
    db->returns(u"GetDatabasePath", Variant::text(u"/home/user/demo.cmdb"));
    contact->returns(u"Fields", Variant::object(fields));
    contact->returns(u"isEOF", Variant::boolean(true));
    users->returns(u"Count", Variant::int16(0));
    actEvent->returnsId(1, Variant::int32(1));
    actEvent->returnsId(3, Variant::boolean(true));

    auto provide = [this](const std::u16string &progId, std::shared_ptr<RecordingObject> object) {
        // Counts the creation and hands out the same double: making a ProgID twice gives 2 from
        // created() but one object. The maker captures this, so the factory must not be used after
        // this HostDouble is gone.
        factory.registerProgId(progId, [this, progId, object] {
            ++created_[progId];
            return object;
        });
    };
    provide(u"ACTOLE.APPOBJECT", app);
    provide(u"ACTOLE.DATABASE", db);
    provide(u"ACTEVENTLib.ActEvent", actEvent);
    provide(u"ACTOLE.AUXCMDS", auxCmds);
}

int HostDouble::created(const std::u16string &progId) const
{
    auto it = created_.find(progId);
    return it == created_.end() ? 0 : it->second;
}

} // namespace testing
