#pragma once

namespace kit {

// Posted by `UserDefaults` on the writing thread each time a write of its file lands, the store as
// its object, no lock held: whoever waits for the settings to reach the disk hears it, whichever
// part of the system wrote them.
inline constexpr const char* kUserDefaultsWrittenNotification = "kUserDefaultsWrittenNotification";

} // namespace kit
