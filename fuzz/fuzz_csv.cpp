// A CSV file to import: any bytes.
#include "exchange_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzzing::readAll(data, size, cmhost::exchange::Format::Csv);
    return 0;
}
