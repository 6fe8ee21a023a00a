/*
 * Proves that the readers of four drawn record kinds refuse NaN and both infinities in their float
 * fields. Each kind is written once with default values, then one float at a time is overwritten
 * in a copy of the payload and read back. The table gives the position and number of the floats,
 * so it must follow the stored layout of each record.
 */
#include "app/model/ArcSegment.h"
#include "app/model/ImageDrawRecord.h"
#include "app/model/LabelWithFrameRecord.h"
#include "app/model/LineSegmentRecord.h"

#include "tests/support/model/SegmentTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace {

using test::kNormalization;

using Reader = std::function<kit::Expected<void>(const RawDataSegment&)>;

// Gives the readers one signature by dropping the loaded record and keeping just success or the
// error, so that different record types fit in one table.
template <typename Record> Reader readerOf(kit::Expected<Record> (*read)(const RawDataSegment&, kit::Size))
{
    return [read](const RawDataSegment& segment) -> kit::Expected<void> {
        if (auto record = read(segment, kNormalization); !record)
            return tl::unexpected(record.error());
        return {};
    };
}

// Works on a copy, so the written segment stays good for the next round. The offset counts payload
// bytes, without the segment header, and four bytes must exist from there on.
RawDataSegment withFloatAt(const RawDataSegment& segment, std::size_t offset, float value)
{
    std::vector<std::uint8_t> payload(segment.data().begin(), segment.data().end());
    const auto bits = std::bit_cast<std::uint32_t>(value);
    // Stores the lowest byte first, whatever the byte order of the machine.
    for (std::size_t index = 0; index < 4; ++index)
        payload[offset + index] = static_cast<std::uint8_t>(bits >> (8 * index));
    return RawDataSegment(segment.type(), std::move(payload));
}

} // namespace

// Every stored coordinate and scale of the four drawn kinds: one that is not finite marks the
// segment damaged, so no object is made with it.
TEST(NonFiniteCoordinates, MarkEveryDrawnSegmentDamaged)
{
    ImageDrawRecord picture;
    // A count of 1 and an orientation byte, with no encoded picture behind them. This fixes the
    // size of the nested image, on which the first float offset of the picture case depends.
    picture.imageSegment = RawDataSegment(segment_type::image, test::bytes({ 1, 0, 0, 0, 0 }));
    struct Case {
        const char* kind;
        RawDataSegment written;
        std::size_t firstFloat;
        std::size_t floatCount;
        Reader read;
    };
    const Case cases[] = {
        { "dimension line", LineSegmentRecord {}.createRawDataSegment(kNormalization), 0, 5,
            readerOf(&LineSegmentRecord::load) },
        { "angle arc", ArcSegment {}.createRawDataSegment(kNormalization.width, kNormalization.height), 0, 7,
            [](const RawDataSegment& segment) -> kit::Expected<void> {
                if (auto arc = ArcSegment::load(segment, kNormalization.width, kNormalization.height); !arc)
                    return tl::unexpected(arc.error());
                return {};
            } },
        { "framed label", LabelWithFrameRecord {}.write(kNormalization), 0, 13, readerOf(&LabelWithFrameRecord::read) },
        // After the nested image (5 + 5 bytes): the frame fields, then the transparency.
        { "picture", picture.write(kNormalization), 10, 14, readerOf(&ImageDrawRecord::read) },
    };
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity() };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The unchanged payload has to load first; otherwise a later refusal could have another
        // cause than the replaced float.
        ASSERT_TRUE(c.read(c.written));
        for (std::size_t index = 0; index < c.floatCount; ++index) {
            for (const float value : hostile) {
                SCOPED_TRACE("float " + std::to_string(index) + " = " + std::to_string(value));
                // Floats are four bytes apart: index 2 of the picture case overwrites payload
                // bytes 18 to 21.
                const auto loaded = c.read(withFloatAt(c.written, c.firstFloat + 4 * index, value));
                ASSERT_FALSE(loaded);
                EXPECT_EQ(loaded.error().code, segmentDamaged);
            }
        }
    }
}
