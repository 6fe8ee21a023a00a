#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/ArcDrawObject.h"
#include "app/drawing/ImageDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "kit/graphics/Image.h"
#include "tests/app/canvas/CanvasTestRig.h"
#include "tests/support/Artefacts.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kObjects = 64;

Vector3f around(int index, float radius)
{
    const float angle = static_cast<float>(index) * 0.61f;
    return { radius * std::cos(angle), radius * std::sin(angle), 0 };
}

// Every line shape and label position, in several colours, among arcs, framed labels and pictures,
// overlapping one another over a photo: what a frame's drawing order and blending must keep.
std::shared_ptr<DrawObject> sceneObject(int index)
{
    const Vector3f a = around(index, 0.05f + 0.012f * static_cast<float>(index));
    const Vector3f b = around(index + 5, 0.25f + 0.006f * static_cast<float>(index));
    switch (index % 5) {
    case 3:
        return ArcDrawObject::makeWithOrigin(a, b, (a + b) * 0.4f);
    case 4:
        if (index % 2 == 0) {
            auto picture = ImageDrawObject::create(a, a + Vector3f { 0.12f, 0.12f, 0 });
            picture->insertImage(test::quadrantPhoto(16, 16));
            return picture;
        }
        return LabelWithFrameDrawObject::create(a, a + Vector3f { 0.2f, 0.1f, 0 });
    default: {
        auto line = LineDrawObject::makeWithSourcePoint(a, b);
        line->setLineShape(static_cast<LineShape>(index % 8));
        line->setLabelPosition(static_cast<LineLabelPosition>(index % 3));
        line->setShapeColor(index % 4);
        line->setValueWithUniversalValue(0.25 * index);
        return line;
    }
    }
}

// The stored frame: zlib-compressed RGBA rows, bottom row first, as the canvas reads them back.
std::optional<std::vector<std::uint8_t>> storedFrame(const char* name, std::size_t size)
{
    const char* source = std::getenv("QUILLON_SOURCE_DIR");
    if (!source)
        return std::nullopt;
    std::ifstream file(std::string(source) + "/tests/fixtures/canvas/" + name, std::ios::binary);
    const std::vector<std::uint8_t> packed { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    std::vector<std::uint8_t> pixels(size);
    uLongf length = pixels.size();
    if (packed.empty() || uncompress(pixels.data(), &length, packed.data(), packed.size()) != Z_OK || length != size)
        return std::nullopt;
    return pixels;
}

// The frame upright as a PNG, for a person to compare with the stored one.
void keepFrame(const kit::gl::FrameImage& frame, const char* name)
{
    if (const auto png = kit::gl::imageFromFrame(frame, 1).pngData())
        test::keepArtefact(*png, name);
}

class CanvasFramePixels : public testing::Test {
protected:
    test::TempHome home;
    test::RegisteredEditor editor;
    test::CanvasRig rig;
};

// The frame a scene of many objects draws is the one stored from the canvas as it drew before: how
// the draw calls reach the driver (flushed early, grouped, fewer state changes) may change, not one
// pixel of what they draw.
TEST_F(CanvasFramePixels, ManyObjectsDrawTheStoredFrame)
{
    ASSERT_TRUE(rig.run([&] {
        rig.canvas().setDesktopImage(test::quadrantPhoto(400, 300));
        for (int index = 0; index < kObjects; ++index)
            rig.canvas().addDrawObject(sceneObject(index));
    }));
    ASSERT_TRUE(rig.cycles(4));
    ASSERT_TRUE(rig.frame());
    const auto frame = rig.lastFrame();
    ASSERT_GT(frame.width, 0);
    const auto stored = storedFrame("manyObjectsFrame.rgba.z", frame.pixels.size());
    ASSERT_TRUE(stored) << "the stored frame is missing or not " << frame.width << " x " << frame.height;
    if (frame.pixels != *stored) {
        keepFrame(frame, "manyObjectsFrame-drawn.png");
        keepFrame({ frame.width, frame.height, *stored }, "manyObjectsFrame-stored.png");
        FAIL() << "the frame differs from the stored one";
    }
}

} // namespace
