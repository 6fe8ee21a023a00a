#pragma once

#include "kit/graphics/Font.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>

// The pictures labels are drawn from, kept by everything a picture is made from: a label drawn
// again unchanged (in the next of a run of documents rendered off screen, or after an edit that
// came back) takes its picture from here instead of laying its text out, drawing it and stretching
// it over its texture again. The most recently used pictures are kept within a budget of bytes; the
// least recently used go first. A picture larger than the whole budget is not kept. The pictures
// are let go when the last canvas is gone.
// Thread: any; locked inside.
class LabelPictureCache final {
public:
    // Everything a label's picture is made from: the other inputs (the stroke colours, the colour
    // table, the fonts installed) are the same for the life of the process.
    struct Key {
        std::string text;
        kit::Font font; // at the size the text is drawn
        kit::Size size; // the label's size in label points
        bool wrapsLines = false;
        bool stroked = false;
        std::int32_t color = 0;

        bool operator==(const Key&) const = default;
    };

    static constexpr std::size_t kSharedBudgetBytes = 16 << 20;
    // The cache of every label.
    static LabelPictureCache& shared();

    explicit LabelPictureCache(std::size_t budgetBytes);
    LabelPictureCache(const LabelPictureCache&) = delete;
    LabelPictureCache& operator=(const LabelPictureCache&) = delete;

    // The kept picture, sharing its pixels, now the most recently used; none when not kept.
    std::optional<kit::Image> find(const Key& key);
    // Keeps `picture` for `key`, replacing any kept for it, and lets the least recently used go
    // until the budget holds.
    void insert(Key key, kit::Image picture);
    // Lets every kept picture go.
    void clear();

private:
    struct Entry {
        Key key;
        kit::Image picture;
    };

    static std::size_t bytesOf(const kit::Image& picture);
    void erase(const Key& key); // with the lock held

    const std::size_t budget;
    std::mutex mutex;
    std::list<Entry> entries; // guarded by mutex; the most recently used first
    std::size_t bytes = 0; // guarded by mutex
};
