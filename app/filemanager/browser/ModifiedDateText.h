#pragma once

#include "kit/foundation/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How a document item shows its modified time, stored as "yyyy-MM-dd HH:mm" in the device's time
// zone: "Yesterday 14:30", "Today …", "Tomorrow …", a weekday name for the five days before
// yesterday, else the medium date with the short time, all against `now`. A text that is no such
// date shows as stored. Thread: any.
std::string modifiedDateText(std::string_view stored, kit::Date now);

// The day alone, as search results show it: the same words without the time, else the medium date
// without the time; none for a text that is no such date.
std::optional<std::string> modifiedDayText(std::string_view stored, kit::Date now);

// The weekday's word for 1 (Sunday) to 7 (Saturday) from the "FileManager" table; none otherwise.
std::optional<std::string> weekDayText(std::int64_t weekday);
