#pragma once

#include "kit/foundation/Value.h"

#include <cstdint>
#include <string>
#include <string_view>

// Reading the fields of the synchroniser's stored records (queue records, own-change records),
// which may come from an older or damaged settings file: a missing field or one of another type
// reads as 0, NO or the empty text. Thread: any.
namespace cloud {

std::int64_t integerField(const kit::Value::Dictionary& record, std::string_view key);
bool boolField(const kit::Value::Dictionary& record, std::string_view key);
std::string textField(const kit::Value::Dictionary& record, std::string_view key);

} // namespace cloud
