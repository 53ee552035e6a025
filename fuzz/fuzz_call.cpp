// The call payload the contact manager decodes (Invoke, InvokeId and
// InvokeVia): the released ids, what is called, the arguments; then the reply
// it writes with the arguments' final values. The first byte picks the form
// (its value modulo 3); the rest is the payload.
#include "objects.h"

#include <cstddef>
#include <cstdint>

using namespace automation::dbus::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    static fuzzing::Objects objects;
    const auto form = static_cast<CallForm>(data[0] % 3);
    Reader reader(data + 1, size - 1);
    try {
        reader.ids();
        RefStorage refs;
        CallRequest call = readCall(reader, form, refs, objects.toObject);
        writeReply(automation::Variant::text(call.member), call.args, objects.toId);
    } catch (const automation::AutomationError &) {
    }
    return 0;
}
