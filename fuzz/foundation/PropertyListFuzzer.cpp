#include "kit/foundation/PropertyList.h"
#include "kit/foundation/Log.h"

#include <cstddef>
#include <cstdint>

// Any bytes: the parser answers a value or an error, and any value it answers can be written back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parsed = kit::parsePropertyList(std::string_view(reinterpret_cast<const char*>(data), size));
    if (parsed)
        KIT_ASSERT(kit::propertyListXml(*parsed).has_value());
    return 0;
}
