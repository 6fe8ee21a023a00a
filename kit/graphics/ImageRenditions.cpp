#include "kit/graphics/ImageRenditions.h"

#include "kit/graphics/CairoHandles.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

    std::size_t bytesOf(const Image& image)
    {
        return image.pixels().size();
    }

    // The pixels the picture covers at the placement, counted from the one where it starts; a tile's
    // own, when they are whole, else none.
    std::pair<int, int> coveredPixels(const Image& image, const ImageRenditions::Placement& placement)
    {
        const double width = image.pixelWidth() * placement.scaleX;
        const double height = image.pixelHeight() * placement.scaleY;
        if (!placement.repeats)
            return { static_cast<int>(std::ceil(placement.offsetX + width)),
                static_cast<int>(std::ceil(placement.offsetY + height)) };
        const auto whole = [](double value) { return std::fabs(value - std::round(value)) < 1e-6; };
        if (!whole(width) || !whole(height))
            return { 0, 0 };
        return { static_cast<int>(std::round(width)), static_cast<int>(std::round(height)) };
    }

    // Drawn as a context draws a picture: filtered well, padded at its edges, its outline covering
    // the edge pixels in part, or as it fills with a tile, repeated; replacing the transparent
    // pixels, so the copy holds exactly what the drawing lays over whatever lies beneath.
    Image render(const Image& image, const ImageRenditions::Placement& placement, int width, int height)
    {
        std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
        {
            const CairoSurface target = cairoSurfaceForPixels(pixels.data(), width, height);
            const Cairo cairo(cairo_create(target.get()));
            cairo_translate(cairo.get(), placement.offsetX, placement.offsetY);
            cairo_scale(cairo.get(), placement.scaleX, placement.scaleY);
            setImageSource(cairo.get(), image, placement.repeats ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
            cairo_set_operator(cairo.get(), CAIRO_OPERATOR_SOURCE);
            if (placement.repeats) {
                cairo_paint(cairo.get());
            } else {
                cairo_rectangle(cairo.get(), 0, 0, image.pixelWidth(), image.pixelHeight());
                cairo_fill(cairo.get());
            }
            cairo_surface_flush(target.get());
        }
        return Image::fromPixels(width, height, std::move(pixels));
    }

} // namespace

ImageRenditions& ImageRenditions::shared()
{
    static ImageRenditions renditions;
    return renditions;
}

std::optional<Image> ImageRenditions::at(const Image& image, const Placement& placement)
{
    const auto [width, height] = coveredPixels(image, placement);
    if (image.pixels().empty() || width <= 0 || height <= 0 || std::int64_t(width) * height > kLargestCopyPixels)
        return std::nullopt;
    const void* const address = image.pixels().data();
    bool kept = false;
    {
        std::lock_guard lock(mutex);
        Entry& entry = entries[address];
        // An address outlives its pixels: freed, it may hold another picture's.
        if (entry.source.expired()) {
            dropCopy(entry);
            entry = Entry { image.weakPixels() };
        }
        entry.lastUse = ++uses;
        if (entries.size() >= sweepAt) {
            trim();
            sweepAt = std::max(kEntriesBeforeSweep, 2 * entries.size());
        }
        kept = entry.asked == placement;
        if (kept && entry.copy)
            return entry.copy;
        entry.asked = placement;
        dropCopy(entry);
    }
    // Drawn unlocked: other threads' pictures need not wait for this one.
    Image copy = render(image, placement, width, height);
    if (!kept)
        return copy;
    std::lock_guard lock(mutex);
    const auto found = entries.find(address);
    if (found != entries.end() && found->second.asked == placement && !found->second.copy) {
        found->second.copy = copy;
        held += bytesOf(copy);
        trim();
    }
    return copy;
}

std::size_t ImageRenditions::bytesHeld()
{
    std::lock_guard lock(mutex);
    trim();
    return held;
}

void ImageRenditions::trim()
{
    for (auto it = entries.begin(); it != entries.end();) {
        if (!it->second.source.expired()) {
            ++it;
            continue;
        }
        dropCopy(it->second);
        it = entries.erase(it);
    }
    while (held > kBudgetBytes) {
        auto oldest = entries.end();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->second.copy && (oldest == entries.end() || it->second.lastUse < oldest->second.lastUse))
                oldest = it;
        if (oldest == entries.end())
            break;
        dropCopy(oldest->second);
    }
}

void ImageRenditions::dropCopy(Entry& entry)
{
    if (!entry.copy)
        return;
    held -= bytesOf(*entry.copy);
    entry.copy.reset();
}

} // namespace kit
