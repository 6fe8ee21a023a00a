/*
 * Reads numbers and dictionary entries out of a Value, with 0 or nullptr when it holds another
 * type.
 */
#include "kit/foundation/Value.h"

namespace kit {

double Value::numberValue() const
{
    if (const auto* value = integer())
        return static_cast<double>(*value);
    if (const auto* value = real())
        return *value;
    if (const auto* value = boolean())
        return *value ? 1 : 0;
    return 0;
}

const Value* Value::find(std::string_view key) const
{
    const auto* entries = dictionary();
    if (!entries)
        return nullptr;
    // Looks the view up directly, as the map's std::less<> compares without building a string.
    const auto found = entries->find(key);
    return found == entries->end() ? nullptr : &found->second;
}

} // namespace kit
