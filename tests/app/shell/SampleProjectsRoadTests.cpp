// The sample projects a first start copies in, opened as a new user opens them: their lengths read
// in metres, every line's label stays clear of the angle arc, the framed label shows, and their
// tiles show the arc and the frame too.
#include "app/drawing/ArcDrawObject.h"
#include "app/drawing/LabelDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "kit/foundation/RunLoop.h"
#include "tests/app/shell/EditorRoad.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using test::EditorRoad;
using Bgra = std::array<std::uint8_t, 4>;

// The colour table's rows as drawn: the lines' red and the arc's orange.
bool isLineRed(const Bgra& pixel)
{
    return pixel[2] > 200 && pixel[1] < 70 && pixel[0] < 70;
}

bool isArcOrange(const Bgra& pixel)
{
    return pixel[2] > 200 && pixel[1] > 90 && pixel[1] < 170 && pixel[0] < 70;
}

// The framed label's dark field; the photos have no such dark.
bool isFieldDark(const Bgra& pixel)
{
    return pixel[2] < 90 && pixel[1] < 90 && pixel[0] < 90;
}

// Where a line draws its label, in canvas units: a centred label on a line long enough for it sits
// in the line's gap at its middle, its picture's size at the line's scale, turned along the line.
struct LabelArea {
    Vector3f center;
    Vector3f along;
    float halfWidth = 0;
    float halfHeight = 0;

    explicit LabelArea(LineDrawObject& line)
        : center((line.startPoint() + line.endPoint()) * 0.5f)
        , along(normalized(line.endPoint() - line.startPoint()))
    {
        const kit::Size size = line.label().getGLFrameSize();
        const float scale = std::min(1 / DrawObject::editingZoom(), line.maxScale());
        halfWidth = static_cast<float>(size.width) * scale / 2;
        halfHeight = static_cast<float>(size.height) * scale / 2;
    }

    bool contains(Vector3f point) const
    {
        const Vector3f offset = point - center;
        return std::abs(dot(offset, along)) <= halfWidth
            && std::abs(dot(offset, cross(kPlaneNormal, along))) <= halfHeight;
    }
};

struct InkCount {
    int red = 0;
    int orange = 0;
    int dark = 0;
};

class SampleProjectsRoad : public EditorRoad {
protected:
    // Every thumbnail asked for so far is drawn and taken in.
    bool thumbnailsDrawn()
    {
        return kit::RunLoop::main().runUntil([&] { return screen().thumbnailWorkerIdle(); }, test::kPatience);
    }

    // The lines' red and the arc's orange inside the label of each line, counted on a screenshot of
    // the editor at every screen point.
    std::vector<InkCount> inkInLabels(const kit::Image& shot, const std::vector<LabelArea>& labels)
    {
        std::vector<InkCount> counts(labels.size());
        const kit::Rect screen = app.host().window().bounds();
        for (double y = 0; y < screen.height(); ++y) {
            for (double x = 0; x < screen.width(); ++x) {
                const kit::Point inCanvas = canvas().convertPointFromView({ x, y }, nullptr);
                const Vector3f point = canvas().convertPointToGLCoordinates(inCanvas);
                for (std::size_t i = 0; i < labels.size(); ++i) {
                    if (!labels[i].contains(point))
                        continue;
                    const Bgra pixel = test::pixelAt(shot, { x, y }, screen.width());
                    counts[i].red += isLineRed(pixel) ? 1 : 0;
                    counts[i].orange += isArcOrange(pixel) ? 1 : 0;
                }
            }
        }
        return counts;
    }

    static InkCount inkIn(const kit::Image& picture)
    {
        InkCount count;
        const auto bytes = picture.pixels();
        for (std::size_t at = 0; at + 3 < bytes.size(); at += 4) {
            const Bgra pixel { bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3] };
            count.red += isLineRed(pixel) ? 1 : 0;
            count.orange += isArcOrange(pixel) ? 1 : 0;
            count.dark += isFieldDark(pixel) ? 1 : 0;
        }
        return count;
    }
};

TEST_F(SampleProjectsRoad, LengthsReadInMetresLabelsStayClearAndTilesShowEveryObject)
{
    struct Case {
        const char* title;
        std::vector<std::string> lengths;
        const char* artefact;
    };
    const Case cases[] = {
        { "Window-example", { "1.20 m", "1.45 m" }, "sample-window-example.png" },
        { "Room-example", { "3.80 m", "2.05 m", "2.60 m" }, "sample-room-example.png" },
        { "Box-example", { "0.60 m", "0.40 m", "0.45 m" }, "sample-box-example.png" },
    };
    ASSERT_TRUE(thumbnailsDrawn());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto file = tile(c.title);
        ASSERT_TRUE(file && file->image());
        const InkCount onTile = inkIn(*file->image());
        EXPECT_GT(onTile.red, 0);
        EXPECT_GT(onTile.orange, 0) << "the tile shows the arc";
        EXPECT_GT(onTile.dark, 0) << "the tile shows the framed label";

        screen().openFile(file);
        ASSERT_TRUE(editorShown());
        std::vector<std::string> lengths;
        std::vector<LabelArea> labels;
        int arcs = 0;
        int framedLabels = 0;
        for (const auto& object : canvas().drawObjects()) {
            if (auto line = std::dynamic_pointer_cast<LineDrawObject>(object)) {
                lengths.push_back(line->label().text().value_or(""));
                labels.emplace_back(*line);
            }
            if (auto arc = std::dynamic_pointer_cast<ArcDrawObject>(object)) {
                ++arcs;
                EXPECT_TRUE(arc->label().text().value_or("").ends_with("°")) << "the arc shows its angle";
            }
            // A frame of no size draws nothing.
            if (auto framed = std::dynamic_pointer_cast<LabelWithFrameDrawObject>(object))
                framedLabels += framed->corners().width() > 0 && framed->corners().height() > 0 ? 1 : 0;
        }
        EXPECT_EQ(lengths, c.lengths);
        EXPECT_EQ(arcs, 1);
        EXPECT_EQ(framedLabels, 1);
        const auto counts = inkInLabels(screenshot(c.artefact), labels);
        for (std::size_t i = 0; i < counts.size(); ++i) {
            SCOPED_TRACE(lengths[i]);
            EXPECT_GT(counts[i].red, 0) << "the label is drawn where it was looked for";
            EXPECT_EQ(counts[i].orange, 0) << "the arc covers the label";
        }
        app.host().tap(*root().openEditorView()->doneButton());
        ASSERT_TRUE(editorGone());
    }
}

TEST_F(SampleProjectsRoad, EachSampleTileIsTheOneTheApplicationDrawsFromItsFile)
{
    ASSERT_TRUE(thumbnailsDrawn());
    screenshot("sample-tiles-first-start.png");
    for (const char* title : { "Window-example", "Room-example", "Box-example" }) {
        SCOPED_TRACE(title);
        const auto file = tile(title);
        ASSERT_TRUE(file && file->image());
        const auto shown = file->image()->pixels();
        const std::vector<std::uint8_t> firstStart(shown.begin(), shown.end());
        // As when the same file is put back: the tile is drawn again from the file.
        static_cast<void>(screen().createThumbnailForFileWithKey(static_cast<int>(file->xmlKey()), folderKey()));
        ASSERT_TRUE(thumbnailsDrawn());
        ASSERT_TRUE(file->image());
        EXPECT_TRUE(std::ranges::equal(file->image()->pixels(), firstStart));
    }
}

} // namespace
