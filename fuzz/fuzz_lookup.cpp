// The lookup file the contact manager reads (LoadLookUpQuery): any bytes.
#include "model/lookupfile.h"

#include "automation/error.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        cmhost::parseLookupFile(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)),
                                QStringLiteral("/tmp/fuzzed.lookup"));
    } catch (const automation::AutomationError &) {
    }
    return 0;
}
