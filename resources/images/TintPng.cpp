// Build-time tool: quillon_tint_png <input.png> <output.png> <#RRGGBB[AA]|none> <width>x<height>
// Paints every pixel of a one-colour drawing in the tint, keeping the drawing's coverage as
// alpha, so one vector icon serves every theme's colour. The drawing, rendered with its own aspect
// ratio, is centred in a clear picture of the manifest's size, so callers get the size they named.
#include "kit/graphics/Image.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// Under the sanitizers the tool runs once per picture, a few milliseconds each, and LeakSanitizer's
// check at exit would be a third of that; the graphics library's leaks are its own tests' to find.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace {

bool parseTint(const std::string& text, unsigned (&rgba)[4])
{
    if (text.size() != 7 && text.size() != 9)
        return false;
    if (text[0] != '#' || text.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
        return false;
    rgba[3] = 255;
    const std::size_t components = (text.size() - 1) / 2;
    for (std::size_t i = 0; i < components; ++i)
        rgba[i] = static_cast<unsigned>(std::stoul(text.substr(1 + 2 * i, 2), nullptr, 16));
    return true;
}

bool parseSize(const std::string& text, int& width, int& height)
{
    return std::sscanf(text.c_str(), "%dx%d", &width, &height) == 2 && width > 0 && height > 0;
}

void tintPixels(std::vector<std::uint8_t>& pixels, const unsigned (&tint)[4])
{
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const unsigned alpha = pixels[i + 3] * tint[3] / 255;
        pixels[i] = static_cast<std::uint8_t>(tint[2] * alpha / 255); // premultiplied B, G, R, A
        pixels[i + 1] = static_cast<std::uint8_t>(tint[1] * alpha / 255);
        pixels[i + 2] = static_cast<std::uint8_t>(tint[0] * alpha / 255);
        pixels[i + 3] = static_cast<std::uint8_t>(alpha);
    }
}

// Copies the drawing into the middle of a clear width × height picture (cropping what overflows).
std::vector<std::uint8_t> centred(const kit::Image& image, int width, int height)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0);
    const auto source = image.pixels();
    const int sourceWidth = image.pixelWidth();
    const int sourceHeight = image.pixelHeight();
    const int left = (width - sourceWidth) / 2;
    const int top = (height - sourceHeight) / 2;
    for (int y = 0; y < sourceHeight; ++y) {
        if (y + top < 0 || y + top >= height)
            continue;
        for (int x = 0; x < sourceWidth; ++x) {
            if (x + left < 0 || x + left >= width)
                continue;
            const auto from = (static_cast<std::size_t>(y) * sourceWidth + x) * 4;
            const auto to = (static_cast<std::size_t>(y + top) * width + x + left) * 4;
            std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(from), 4,
                pixels.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
    return pixels;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned tint[4] = {};
    int width = 0;
    int height = 0;
    const bool keepColours = argc == 5 && std::string(argv[3]) == "none";
    if (argc != 5 || (!keepColours && !parseTint(argv[3], tint)) || !parseSize(argv[4], width, height)) {
        std::fprintf(stderr, "usage: %s input.png output.png #RRGGBB[AA]|none WIDTHxHEIGHT\n", argv[0]);
        return 2;
    }
    const auto image = kit::Image::decodeFile(argv[1]);
    if (!image) {
        std::fprintf(stderr, "%s: %s\n", argv[1], image.error().message.c_str());
        return 1;
    }
    auto pixels = centred(*image, width, height);
    if (!keepColours)
        tintPixels(pixels, tint);
    const auto png = kit::Image::fromPixels(width, height, std::move(pixels)).pngData();
    if (!png) {
        std::fprintf(stderr, "%s: %s\n", argv[2], png.error().message.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    return out ? 0 : 1;
}
