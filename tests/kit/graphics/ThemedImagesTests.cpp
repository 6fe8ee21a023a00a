/*
 * Reads the image manifest from the source tree and checks each built image it lists for pixel
 * size and tint. Environment variables name the source and resource directories, and the test must
 * confirm that both are set before any path is built from them.
 */
#include "kit/graphics/Image.h"
#include "tests/kit/graphics/ImageTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

struct ManifestLine {
    std::string output, source, size, tint;
};

std::vector<ManifestLine> manifestLines()
{
    std::ifstream manifest(std::string(std::getenv("QUILLON_SOURCE_DIR")) + "/resources/images/manifest.txt");
    std::vector<ManifestLine> lines;
    std::string text;
    while (std::getline(manifest, text)) {
        ManifestLine line;
        // A line counts only if all four fields can be read and the first does not start with '#',
        // so blank lines and comments drop out. An unreadable manifest yields an empty list, which
        // the test refuses.
        if (std::istringstream(text) >> line.output >> line.source >> line.size >> line.tint && line.output[0] != '#')
            lines.push_back(line);
    }
    return lines;
}

} // namespace

TEST(ThemedImages, EveryManifestLineIsBuiltAtItsSizeInItsTint)
{
    ASSERT_NE(std::getenv("QUILLON_RESOURCES"), nullptr);
    ASSERT_NE(std::getenv("QUILLON_SOURCE_DIR"), nullptr);
    const auto lines = manifestLines();
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        SCOPED_TRACE(line.output);
        const auto image = kit::Image::decodeFile(std::string(std::getenv("QUILLON_RESOURCES")) + "/" + line.output);
        ASSERT_TRUE(image) << image.error().message;
        EXPECT_EQ(std::to_string(image->pixelWidth()) + "x" + std::to_string(image->pixelHeight()), line.size);
        if (line.tint == "none")
            continue;
        // The first character of the tint is skipped and three pairs of hex digits follow:
        // "#ff8000" gives 255, 128 and 0.
        const int red = std::stoi(line.tint.substr(1, 2), nullptr, 16);
        const int green = std::stoi(line.tint.substr(3, 2), nullptr, 16);
        const int blue = std::stoi(line.tint.substr(5, 2), nullptr, 16);
        int opaque = 0, clear = 0;
        for (int y = 0; y < image->pixelHeight(); ++y) {
            for (int x = 0; x < image->pixelWidth(); ++x) {
                const test::Argb p = test::pixelAt(*image, x, y);
                clear += p.a == 0;
                // Partly covered edge pixels may hold altered colour values, so only fully opaque
                // ones must match the tint exactly.
                if (p.a != 255)
                    continue;
                ++opaque;
                EXPECT_EQ(p, (test::Argb { 255, std::uint8_t(red), std::uint8_t(green), std::uint8_t(blue) }));
            }
        }
        EXPECT_GT(opaque, 0); // a drawing, not an empty square
        EXPECT_GT(clear, 0);
    }
}
