/*
 * Looks up one key in a stored record and converts its value. The yes-or-no reader goes through
 * the integer one, so a fraction such as 0.5 reads as false.
 */
#include "app/cloud/CloudRecordFields.h"

namespace cloud {

std::int64_t integerField(const kit::Value::Dictionary& record, std::string_view key)
{
    const auto found = record.find(key);
    if (found == record.end() || !found->second.isNumber())
        return 0;
    if (const auto* integer = found->second.integer())
        return *integer;
    const double number = found->second.numberValue();
    // Casting a double beyond 64 bits is undefined, hence the bounds just inside 2^63: 2.7 gives
    // 2, 1e19 gives 0.
    return number > -9.2e18 && number < 9.2e18 ? static_cast<std::int64_t>(number) : 0; // NaN too
}

bool boolField(const kit::Value::Dictionary& record, std::string_view key)
{
    return integerField(record, key) != 0;
}

std::string textField(const kit::Value::Dictionary& record, std::string_view key)
{
    const auto found = record.find(key);
    const std::string* text = found == record.end() ? nullptr : found->second.string();
    return text ? *text : std::string();
}

} // namespace cloud
