#include "app/model/ArcSegment.h"
#include "app/model/DrawingKinds.h"
#include "app/model/LineSegmentRecord.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

// Every stored byte reads as a kind: known ones as themselves, others as what they draw like.
TEST(DrawingKinds, EveryStoredByteReadsAsAKind)
{
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        const LineShape shape = lineShapeFromStored(byte);
        EXPECT_EQ(storedByte(shape), byte <= 6 ? byte : storedByte(LineShape::labelOnly));
        const LineLabelPosition position = lineLabelPositionFromStored(byte);
        EXPECT_EQ(storedByte(position), byte == 1 || byte == 2 ? byte : 0);
        const ArcShape arcShape = arcShapeFromStored(byte);
        EXPECT_EQ(storedByte(arcShape), byte == 0 || byte == 2 ? byte : storedByte(ArcShape::arrows));
    }
}

// Unknown bytes in a file never refuse the object: a line of shape 200 draws its label alone, an
// arc with label position 9 puts its label on the arc and says so once.
TEST(DrawingKinds, UnknownStoredBytesKeepTheObject)
{
    std::vector<std::uint8_t> line;
    {
        const auto written = LineSegmentRecord {}.createRawDataSegment({ 1, 1 });
        line.assign(written.data().begin(), written.data().end());
    }
    line[22] = 9; // label position
    line[23] = 200; // shape
    const auto readLine = LineSegmentRecord::load(RawDataSegment(segment_type::dimensionLine, line), { 1, 1 });
    ASSERT_TRUE(readLine);
    EXPECT_EQ(readLine->lineShape, LineShape::labelOnly);
    EXPECT_EQ(readLine->labelPosition, LineLabelPosition::center);

    std::vector<std::uint8_t> arc;
    {
        const auto written = ArcSegment {}.createRawDataSegment(1, 1);
        arc.assign(written.data().begin(), written.data().end());
    }
    arc[30] = 9; // label position
    arc[31] = 3; // shape
    test::LogCapture log;
    const auto readArc = ArcSegment::load(RawDataSegment(segment_type::angleArc, arc), 1, 1);
    ASSERT_TRUE(readArc);
    EXPECT_EQ(readArc->labelPosition, ArcLabelPosition::onArc);
    EXPECT_EQ(readArc->arcShape, ArcShape::arrows);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("arc label position 9"));
}
