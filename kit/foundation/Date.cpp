/*
 * Reads the system's wall clock, which can jump when the system's time is set.
 */
#include "kit/foundation/Date.h"

#include <chrono>

namespace kit {

Date Date::now()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return Date { std::chrono::duration<double>(sinceEpoch).count() };
}

} // namespace kit
