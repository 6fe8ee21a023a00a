#include "app/model/FractionedString.h"
#include "app/model/RawDataSegment.h"
#include "app/model/RawDataSystem.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace {

struct Outcome {
    int wholeSegments = 0;
    int damagedPayloads = 0;
    bool endsDamaged = false;
};

// Reads a project file as a loader would: every segment in turn, each payload by its type.
Outcome readProjectFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.is_open()) << path;
    Outcome outcome;
    for (;;) {
        RawDataSegment segment;
        if (!segment.loadFromFile(file)) {
            outcome.endsDamaged = true;
            return outcome;
        }
        if (segment == RawDataSegment())
            return outcome;
        ++outcome.wholeSegments;
        bool read = true;
        if (segment.type() == segment_type::text || segment.type() == segment_type::projectNotes)
            read = RawDataSystem::stringFromRawDataInMemory(segment.data()).has_value();
        if (segment.type() == segment_type::typedValue)
            read = FractionedString().loadFromRawDataSegment(segment).has_value();
        if (segment.type() == segment_type::image)
            read = RawDataSystem::imageFromRawDataInMemory(segment.data()).has_value();
        outcome.damagedPayloads += !read;
    }
}

} // namespace

TEST(DamagedFiles, ReadAsWholeSegmentsThenDamageNeverPastTheirBytes)
{
    struct Case {
        const char* file;
        int wholeSegments;
        int damagedPayloads;
        bool endsDamaged;
    };
    const Case cases[] = {
        { "truncated.qlf", 1, 0, true }, // notes, then an image cut short
        { "nested-overrun.qlf", 2, 1, false }, // notes, then a typed value whose second part overruns
        { "over-limit.qlf", 0, 0, true }, // the oversized payload's bytes are not read as a segment
        { "large-cut-short.qlf", 0, 0, true }, // refused before its stated length is allocated
    };
    const char* source = std::getenv("QUILLON_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto outcome = readProjectFile(std::string(source) + "/tests/fixtures/model/" + c.file);
        EXPECT_EQ(outcome.wholeSegments, c.wholeSegments);
        EXPECT_EQ(outcome.damagedPayloads, c.damagedPayloads);
        EXPECT_EQ(outcome.endsDamaged, c.endsDamaged);
    }
}
