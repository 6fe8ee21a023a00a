/*
 * Merges each written span into a map of ranges kept apart, so that whether a file came whole
 * shows in the first range alone.
 */
#include "app/sharing/smb/WrittenRanges.h"

#include <algorithm>
#include <iterator>
#include <limits>

void WrittenRanges::add(std::uint64_t offset, std::uint64_t length)
{
    if (scattered || length == 0)
        return;
    std::uint64_t start = offset;
    // Clamped so that the end cannot wrap: an offset 9 below the maximum with length 20 ends at
    // the maximum.
    std::uint64_t end = offset + std::min(length, std::numeric_limits<std::uint64_t>::max() - offset);
    // The first range that may meet the new one: the one before it, when it reaches its start.
    auto next = ranges.upper_bound(start);
    if (next != ranges.begin() && std::prev(next)->second >= start)
        next = std::prev(next);
    // Touching ranges merge too: with 0-10 and 20-30 held, adding 10-20 leaves 0-30.
    while (next != ranges.end() && next->first <= end) {
        start = std::min(start, next->first);
        end = std::max(end, next->second);
        next = ranges.erase(next);
    }
    ranges.emplace(start, end);
    if (ranges.size() > kMostRanges) {
        scattered = true;
        ranges.clear();
    }
}

void WrittenRanges::cut(std::uint64_t length)
{
    // Ranges starting at the cut or past it go whole; only the last one left can still reach over
    // it.
    ranges.erase(ranges.lower_bound(length), ranges.end());
    if (!ranges.empty()) {
        auto& last = std::prev(ranges.end())->second;
        last = std::min(last, length);
    }
}

bool WrittenRanges::coversUpTo(std::uint64_t end) const
{
    if (end == 0)
        return true;
    return !scattered && !ranges.empty() && ranges.begin()->first == 0 && ranges.begin()->second >= end;
}
