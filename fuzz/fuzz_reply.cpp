// The reply the program decodes: the result and the final values of the
// call's by-reference arguments. The first byte picks the call's arguments
// (two bits each for up to four: a value, a 16-bit integer, a text, or the
// two arrays of SetDataEx by reference); the rest is the reply's payload.
#include "objects.h"

#include <cstddef>
#include <cstdint>

using namespace automation;
using namespace automation::dbus::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    static fuzzing::Objects objects;
    std::int16_t number = 7;
    std::u16string text = u"regarding";
    std::vector<std::int16_t> fields{25, 26, 27, 29, 6};
    std::vector<std::u16string> values{u"1", u"text", u"14/12/2026 13:00", u"ID", u"USER"};
    std::vector<Variant> args;
    for (int i = 0; i < 4; ++i) {
        switch ((data[0] >> (2 * i)) & 3) {
        case 0:
            args.push_back(Variant::int32(i));
            break;
        case 1:
            args.push_back(Variant::int16Ref(number));
            break;
        case 2:
            args.push_back(Variant::textRef(text));
            break;
        case 3:
            args.push_back(Variant::int16ArrayRef(fields));
            args.push_back(Variant::textArrayRef(values));
            break;
        }
    }
    try {
        readReply(Reader(data + 1, size - 1), args, objects.toObject);
    } catch (const AutomationError &) {
    }
    return 0;
}
