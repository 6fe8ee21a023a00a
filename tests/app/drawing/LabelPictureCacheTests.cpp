/*
 * Tests a cache of label pictures that is limited by bytes: a lookup needs every part of the key
 * to match, a full cache drops the picture unused for longest, and clearing frees the whole
 * budget. Each test builds its own cache with a small budget, counted in pictures of 64 bytes.
 */
#include "app/drawing/LabelPictureCache.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Key = LabelPictureCache::Key;

// A transparent picture of 4 × 4 pixels, 64 bytes.
kit::Image picture()
{
    return kit::Image::fromPixels(4, 4, std::vector<std::uint8_t>(64));
}

Key keyOf(const std::string& text)
{
    return { text, kit::Font::systemFont(20), { 40, 20 }, false, true, 1 };
}

} // namespace

TEST(LabelPictureCache, FindsAPictureOnlyByItsWholeKey)
{
    // Room for sixteen pictures, so a miss below comes from the key and not from eviction.
    LabelPictureCache cache(1024);
    const Key kept = keyOf("1.25 m");
    const kit::Image keptPicture = picture();
    cache.insert(kept, keptPicture);
    EXPECT_EQ(cache.find(kept), keptPicture) << "the same pixels, not a copy";
    struct Case {
        const char* name;
        std::function<void(Key&)> change;
    };
    const Case cases[] = {
        { "text", [](Key& key) { key.text = "1.26 m"; } },
        { "font size", [](Key& key) { key.font = key.font.withSize(21); } },
        { "font", [](Key& key) { key.font = kit::Font::boldSystemFont(20); } },
        { "size", [](Key& key) { key.size.width = 41; } },
        { "wrapping", [](Key& key) { key.wrapsLines = true; } },
        { "stroke", [](Key& key) { key.stroked = false; } },
        { "colour", [](Key& key) { key.color = 2; } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the stored key each time, so exactly one part differs in each lookup.
        Key other = kept;
        c.change(other);
        EXPECT_FALSE(cache.find(other));
    }
}

TEST(LabelPictureCache, LetsTheLeastRecentlyUsedGoBeyondItsBudget)
{
    LabelPictureCache cache(3 * 64);
    for (const char* text : { "a", "b", "c" })
        cache.insert(keyOf(text), picture());
    // The cache is full at 192 bytes. This lookup changes the order of age from a, b, c to b, c,
    // a, so inserting d drops b.
    EXPECT_TRUE(cache.find(keyOf("a"))); // now the most recently used
    cache.insert(keyOf("d"), picture());
    EXPECT_FALSE(cache.find(keyOf("b")));
    for (const char* text : { "a", "c", "d" })
        EXPECT_TRUE(cache.find(keyOf(text))) << text;
    // This picture takes 256 bytes against a budget of 192. Dropping others to make room could
    // never succeed and would only empty the cache.
    cache.insert(keyOf("e"), kit::Image::fromPixels(8, 8, std::vector<std::uint8_t>(256)));
    EXPECT_FALSE(cache.find(keyOf("e"))) << "larger than the whole budget";
    for (const char* text : { "a", "c", "d" })
        EXPECT_TRUE(cache.find(keyOf(text))) << text << " stays for a picture that was never kept";
}

TEST(LabelPictureCache, ClearLetsEveryPictureAndItsShareOfTheBudgetGo)
{
    LabelPictureCache cache(3 * 64);
    for (const char* text : { "a", "b", "c" })
        cache.insert(keyOf(text), picture());
    // The byte count has to return to zero along with the entries; if it stayed at 192, the next
    // inserts would push each other out.
    cache.clear();
    for (const char* text : { "a", "b", "c" })
        EXPECT_FALSE(cache.find(keyOf(text))) << text;
    for (const char* text : { "d", "e", "f" })
        cache.insert(keyOf(text), picture());
    for (const char* text : { "d", "e", "f" })
        EXPECT_TRUE(cache.find(keyOf(text))) << text << ": the whole budget is free again";
}
