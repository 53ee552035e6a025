// The call payload the contact manager decodes (Invoke and InvokeId): the
// released ids, what is called, the arguments; then the reply it writes with
// the arguments' final values. The first byte picks Invoke (even) or
// InvokeId (odd); the rest is the payload.
#include "objects.h"

#include <cstddef>
#include <cstdint>

using namespace automation::dbus::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    static fuzzing::Objects objects;
    const bool byId = data[0] & 1;
    Reader reader(data + 1, size - 1);
    try {
        reader.ids();
        RefStorage refs;
        CallRequest call = readCall(reader, byId, refs, objects.toObject);
        writeReply(automation::Variant::text(call.member), call.args, objects.toId);
    } catch (const automation::AutomationError &) {
    }
    return 0;
}
