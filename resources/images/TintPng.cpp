// Build-time tool: quillon_tint_png <input.png> <output.png> <#RRGGBB[AA]>
// Paints every pixel of a one-colour drawing in the tint, keeping the drawing's coverage as
// alpha, so one vector icon serves every theme's colour.
#include "kit/graphics/Image.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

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

} // namespace

int main(int argc, char** argv)
{
    unsigned tint[4] = {};
    if (argc != 4 || !parseTint(argv[3], tint)) {
        std::fprintf(stderr, "usage: %s input.png output.png #RRGGBB[AA]\n", argv[0]);
        return 2;
    }
    const auto image = kit::Image::decodeFile(argv[1]);
    if (!image) {
        std::fprintf(stderr, "%s: %s\n", argv[1], image.error().message.c_str());
        return 1;
    }
    std::vector<std::uint8_t> pixels(image->pixels().begin(), image->pixels().end());
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const unsigned alpha = pixels[i + 3] * tint[3] / 255;
        pixels[i] = static_cast<std::uint8_t>(tint[2] * alpha / 255); // premultiplied B, G, R, A
        pixels[i + 1] = static_cast<std::uint8_t>(tint[1] * alpha / 255);
        pixels[i + 2] = static_cast<std::uint8_t>(tint[0] * alpha / 255);
        pixels[i + 3] = static_cast<std::uint8_t>(alpha);
    }
    const auto png = kit::Image::fromPixels(image->pixelWidth(), image->pixelHeight(), std::move(pixels)).pngData();
    if (!png) {
        std::fprintf(stderr, "%s: %s\n", argv[2], png.error().message.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    return out ? 0 : 1;
}
