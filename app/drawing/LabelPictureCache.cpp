/*
 * Keeps pictures by key within a byte budget, in one list running from latest used to longest
 * unused: a hit moves to the front, an insertion evicts from the back, and one mutex guards both
 * list and byte total.
 */
#include "app/drawing/LabelPictureCache.h"

#include <algorithm>

LabelPictureCache& LabelPictureCache::shared()
{
    static LabelPictureCache cache(kSharedBudgetBytes);
    return cache;
}

LabelPictureCache::LabelPictureCache(std::size_t budgetBytes)
    : budget(budgetBytes)
{
}

std::size_t LabelPictureCache::bytesOf(const kit::Image& picture)
{
    return picture.pixels().size();
}

std::optional<kit::Image> LabelPictureCache::find(const Key& key)
{
    std::lock_guard lock(mutex);
    const auto found = std::ranges::find(entries, key, &Entry::key);
    if (found == entries.end())
        return std::nullopt;
    entries.splice(entries.begin(), entries, found);
    return entries.front().picture;
}

void LabelPictureCache::insert(Key key, kit::Image picture)
{
    // Taken before the picture is moved into its entry.
    const std::size_t size = bytesOf(picture);
    std::lock_guard lock(mutex);
    // Comes before the size check, so an oversized replacement still removes the older picture
    // under its key.
    erase(key);
    if (size > budget)
        return;
    entries.push_front({ std::move(key), std::move(picture) });
    bytes += size;
    // Stops at the new entry at the latest, since it fits alone: budget 100, adding 50 in front of
    // 60 and 30 goes 140, 110, 50.
    while (bytes > budget) {
        bytes -= bytesOf(entries.back().picture);
        entries.pop_back();
    }
}

void LabelPictureCache::clear()
{
    std::lock_guard lock(mutex);
    entries.clear();
    bytes = 0;
}

// Takes no lock itself; the caller must hold the mutex.
void LabelPictureCache::erase(const Key& key)
{
    const auto found = std::ranges::find(entries, key, &Entry::key);
    if (found == entries.end())
        return;
    bytes -= bytesOf(found->picture);
    entries.erase(found);
}
