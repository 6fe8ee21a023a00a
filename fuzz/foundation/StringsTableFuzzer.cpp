#include "kit/foundation/StringsTable.h"

#include <cstddef>
#include <cstdint>

// Any bytes: the parser answers a table or an error naming a line, and never reads out of bounds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static_cast<void>(kit::parseStringsTable(std::string_view(reinterpret_cast<const char*>(data), size)));
    return 0;
}
