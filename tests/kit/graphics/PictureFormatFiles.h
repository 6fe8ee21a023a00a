/*
 * Assembles small picture files in memory from little-endian writers and one shared set of four
 * pixels. The BMP, TIFF, GIF and XBM builders put the caller's width and height in the header
 * only, while the pixel data stays 2 x 2, so the same builder yields a valid file or a tiny one
 * that claims a huge size. Offsets are worked out ahead of the bytes they point to, so the order
 * of the writes must match them.
 */
#pragma once

// TIFF, GIF, BMP, ICO and XBM files of 2 x 2 pixels, built byte by byte so the expected pixels
// are known: red, green / blue, white (XBM: black and white).
#include "tests/kit/graphics/ImageTestSupport.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test::pictures {

using Bytes = std::vector<std::uint8_t>;

// Low byte first; bits above the sixteenth are dropped, so a caller must stay within 65535.
inline void put16(Bytes& out, unsigned value)
{
    out.push_back(std::uint8_t(value));
    out.push_back(std::uint8_t(value >> 8));
}

inline void put32(Bytes& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Takes a view so that a text with a zero byte can be passed with its length; a bare literal would
// end at that byte.
inline void append(Bytes& out, std::string_view text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// The four pixels every fixture shows, row by row: red, green / blue, white.
inline const Argb kRed { 255, 255, 0, 0 };
inline const Argb kGreen { 255, 0, 255, 0 };
inline const Argb kBlue { 255, 0, 0, 255 };
inline const Argb kWhite { 255, 255, 255, 255 };
inline const Argb kBlack { 255, 0, 0, 0 };
inline const Argb kQuad[4] = { kRed, kGreen, kBlue, kWhite };

// With height 2 this gives 70 bytes: 14 of file header, 40 of info header and two rows of 8. A
// negative height is written as its two's complement, which marks the rows as top-down, though
// they are still stored bottom-up here.
inline Bytes bmp(std::uint32_t width, std::int32_t height)
{
    // 24-bit rows, bottom row first, each padded to 4 bytes.
    Bytes pixels;
    for (int y = 1; y >= 0; --y) {
        for (int x = 0; x < 2; ++x) {
            const Argb& p = kQuad[y * 2 + x];
            // BMP stores blue first.
            pixels.insert(pixels.end(), { p.b, p.g, p.r });
        }
        // Two pixels take 6 bytes, so 2 more complete the row.
        pixels.insert(pixels.end(), { 0, 0 });
    }
    Bytes out;
    append(out, "BM");
    put32(out, std::uint32_t(14 + 40 + pixels.size()));
    put32(out, 0);
    put32(out, 14 + 40);
    put32(out, 40);
    put32(out, width);
    put32(out, std::uint32_t(height));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0); // no compression
    put32(out, std::uint32_t(pixels.size()));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// Little-endian RGB, one strip, with an orientation tag.
inline Bytes tiff(std::uint32_t width, std::uint32_t height, unsigned orientation)
{
    struct Entry {
        unsigned tag, type;
        std::uint32_t count, value;
    };
    constexpr std::uint32_t kIfd = 8;
    // Must equal the number of rows in the table below, because the offsets that follow are
    // derived from it.
    constexpr unsigned kEntries = 11;
    // The directory is a 2-byte count, 11 entries of 12 bytes and a 4-byte link, so this is 8 + 2
    // + 132 + 4 = 146 and the pixels start at 152.
    constexpr std::uint32_t kBitsAt = kIfd + 2 + kEntries * 12 + 4;
    constexpr std::uint32_t kPixelsAt = kBitsAt + 6;
    // TIFF wants entries in ascending tag order. The three bit depths of tag 258 need 6 bytes,
    // more than the 4-byte value field holds, so that entry carries an offset instead.
    const Entry entries[kEntries] = {
        { 256, 4, 1, width },
        { 257, 4, 1, height },
        { 258, 3, 3, kBitsAt },
        { 259, 3, 1, 1 },
        { 262, 3, 1, 2 },
        { 273, 4, 1, kPixelsAt },
        { 274, 3, 1, orientation },
        { 277, 3, 1, 3 },
        { 278, 4, 1, 2 },
        { 279, 4, 1, 12 },
        { 284, 3, 1, 1 },
    };
    Bytes out;
    append(out, { "II*\0", 4 });
    put32(out, kIfd);
    put16(out, kEntries);
    for (const auto& e : entries) {
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        // A single 16-bit value fills the first half of the field and is padded with zeros; other
        // entries use all 4 bytes.
        if (e.type == 3 && e.count == 1) {
            put16(out, e.value);
            put16(out, 0);
        } else {
            put32(out, e.value);
        }
    }
    // A zero link ends the chain of directories; the bit depths must follow directly, at kBitsAt.
    put32(out, 0);
    for (int i = 0; i < 3; ++i)
        put16(out, 8);
    for (const Argb& p : kQuad)
        out.insert(out.end(), { p.r, p.g, p.b });
    return out;
}

// The given size is that of the logical screen; the frame below stays 2 x 2.
inline Bytes gif(unsigned width, unsigned height)
{
    Bytes out;
    append(out, "GIF89a");
    put16(out, width);
    put16(out, height);
    out.insert(out.end(), { 0x81, 0, 0 }); // global palette of 4 colours
    // The palette is the four pixels in order, so pixel i has colour index i.
    for (const Argb& p : kQuad)
        out.insert(out.end(), { p.r, p.g, p.b });
    out.push_back(0x2C);
    put16(out, 0);
    put16(out, 0);
    put16(out, 2);
    put16(out, 2);
    out.push_back(0);
    // LZW, minimum code size 2: clear, 0, 1, 2, 3 (the code grows to 4 bits), end.
    out.insert(out.end(), { 2, 3, 0x44, 0x34, 0x05, 0, 0x3B });
    return out;
}

// An icon holding a black 1 x 1 picture and the 2 x 2 picture with its white pixel transparent.
inline Bytes ico()
{
    // Builds one icon picture: a 40-byte header, bottom-up BGRA rows, then an all-zero mask. Side
    // 1 gives 48 bytes, side 2 gives 64.
    auto dib = [](int side, const std::vector<Argb>& rows) {
        Bytes out;
        put32(out, 40);
        put32(out, std::uint32_t(side));
        put32(out, std::uint32_t(side * 2)); // colour and mask halves
        put16(out, 1);
        put16(out, 32);
        put32(out, 0);
        put32(out, 0);
        for (int i = 0; i < 4; ++i)
            put32(out, 0);
        for (int y = side - 1; y >= 0; --y)
            for (int x = 0; x < side; ++x) {
                const Argb& p = rows[std::size_t(y * side + x)];
                out.insert(out.end(), { p.b, p.g, p.r, p.a });
            }
        for (int y = 0; y < side; ++y)
            put32(out, 0); // mask rows, 4 bytes each
        return out;
    };
    const Bytes small = dib(1, { kBlack });
    const Bytes large = dib(2, { kRed, kGreen, kBlue, Argb { 0, 0, 0, 0 } });
    Bytes out;
    put16(out, 0);
    put16(out, 1);
    put16(out, 2);
    // The data starts after the 6-byte header and two 16-byte directory entries, at 38; the larger
    // picture then lands at 86.
    std::uint32_t offset = 6 + 2 * 16;
    // The entries must come in the order in which the pictures are appended below, or the offsets
    // would point at the wrong one.
    for (const auto* picture : { &small, &large }) {
        const std::uint8_t side = picture == &small ? 1 : 2;
        out.insert(out.end(), { side, side, 0, 0 });
        put16(out, 1);
        put16(out, 32);
        put32(out, std::uint32_t(picture->size()));
        put32(out, offset);
        offset += std::uint32_t(picture->size());
    }
    out.insert(out.end(), small.begin(), small.end());
    out.insert(out.end(), large.begin(), large.end());
    return out;
}

// The sizes are text because XBM is C source. The lowest bit is the leftmost pixel and a set bit
// is black, so 0x01 reads black, white and 0x02 white, black.
inline Bytes xbm(const std::string& width, const std::string& height)
{
    Bytes out;
    append(out,
        "#define tick_width " + width + "\n#define tick_height " + height
            + "\nstatic unsigned char tick_bits[] = {\n   0x01, 0x02 };\n");
    return out;
}

} // namespace test::pictures
