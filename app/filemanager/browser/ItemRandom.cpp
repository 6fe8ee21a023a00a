/*
 * Draws integers from the installed source, or from a Mersenne Twister seeded once when none is
 * installed; both paths pass through next, which maps any result outside the range to 0.
 */
#include "app/filemanager/browser/ItemRandom.h"

#include <random>

namespace item_random {

namespace {

    Source& installed()
    {
        static Source source;
        return source;
    }

    int fromDefault(int bound)
    {
        static std::mt19937 generator { std::random_device {}() };
        return std::uniform_int_distribution<int>(0, bound - 1)(generator);
    }

} // namespace

int next(int bound)
{
    // Also keeps bound − 1 from falling below the distribution's lower limit of 0.
    if (bound <= 1)
        return 0;
    const int value = installed() ? installed()(bound) : fromDefault(bound);
    return value < 0 || value >= bound ? 0 : value;
}

void setSource(Source source)
{
    installed() = std::move(source);
}

} // namespace item_random
