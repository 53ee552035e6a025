// The contact manager as recording test doubles: the objects that Main and
// the main window reach, registered under their ProgIDs, with the answers a
// running contact manager with an open database gives by default. Tests change
// the script of any object before they run a procedure.
#pragma once

#include "recording.h"

#include "automation/factory.h"

#include <memory>

namespace testing {

struct HostDouble {
    HostDouble();

    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    // "ACTOLE.APPOBJECT" and what it returns
    std::shared_ptr<RecordingObject> app = makeObject("app", log);
    std::shared_ptr<RecordingObject> views = makeObject("views", log);
    std::shared_ptr<RecordingObject> activeView = makeObject("activeView", log);
    std::shared_ptr<RecordingObject> cv = makeObject("cv", log); // Views.Create(1, "CV")
    // "ACTOLE.DATABASE" and what it returns
    std::shared_ptr<RecordingObject> db = makeObject("db", log);
    std::shared_ptr<RecordingObject> contact = makeObject("contact", log);
    std::shared_ptr<RecordingObject> fields = makeObject("fields", log);
    std::shared_ptr<RecordingObject> users = makeObject("users", log);
    std::shared_ptr<RecordingObject> history = makeObject("history", log); // db.NoteHistory
    // "ACTEVENTLib.ActEvent", the event control on the main window
    std::shared_ptr<RecordingObject> actEvent = makeObject("actEvent", log);
    // "ACTOLE.AUXCMDS", the add-on command object
    std::shared_ptr<RecordingObject> auxCmds = makeObject("auxCmds", log);

    automation::ObjectFactory factory;
    // How many objects each ProgID has made.
    int created(const std::u16string &progId) const;

private:
    std::map<std::u16string, int> created_;
};

} // namespace testing
