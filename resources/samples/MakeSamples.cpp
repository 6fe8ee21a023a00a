// Writes the three sample projects the file manager copies in on a first start: "<name>.qlf" (a
// photo, dimension lines, an angle arc and a framed label, in the project-file order: photo
// segment, then one segment per object). Their tiles are drawn by the application from these
// files, as any document's are, so none is written here.
// Usage: quillon_make_samples <output folder>
#include "app/model/ArcGeometry.h"
#include "app/model/ArcSegment.h"
#include "app/model/FrameCorners.h"
#include "app/model/LabelWithFrameRecord.h"
#include "app/model/LineSegmentRecord.h"
#include "app/model/RawDataSystem.h"
#include "app/model/TypedAngle.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/Gradient.h"
#include "kit/graphics/Path.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kPhotoWidth = 1024;
constexpr double kPhotoHeight = 768;
// The unit index of metres: the lengths are typed in metres, and a line without a unit reads them
// as millimetres.
constexpr std::int64_t kMetres = 2;
// Colour-table rows: lines red, the arc orange; the framed label's colour code: black with a red border.
constexpr std::int32_t kLineColor = 1;
constexpr std::int32_t kArcColor = 2;
constexpr std::int32_t kLabelFrame = 3;
// The interface orientation the objects were made in: portrait.
constexpr int kUpright = 1;

struct Line {
    kit::Point from; // photo units: -1 to 1 across the photo, y up
    kit::Point to;
    const char* value; // the typed length, metres
};

// The arc measures the angle turning clockwise from the origin leg to the end leg, with a radius of
// half the shorter leg; its legs keep off the dimension lines, whose labels sit at their middles.
struct Sample {
    const char* name;
    std::function<void(kit::Context&)> paint;
    std::vector<Line> lines;
    kit::Point arcOrigin, arcCenter, arcEnd;
    kit::Rect labelFrame; // photo units: x, y the top-left corner, y up
    const char* label;
};

kit::Color rgb(int r, int g, int b)
{
    return kit::Color::rgb255(r, g, b);
}

void vertical(kit::Context& c, const kit::Rect& rect, kit::Color top, kit::Color bottom)
{
    c.saveGState();
    c.clipToRect(rect);
    c.drawLinearGradient(kit::Gradient { { { 0, top }, { 1, bottom } } }, { rect.origin.x, rect.origin.y },
        { rect.origin.x, rect.maxY() });
    c.restoreGState();
}

void polygon(kit::Context& c, std::initializer_list<kit::Point> points, kit::Color color)
{
    kit::Path path;
    bool first = true;
    for (const auto& point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    path.close();
    c.setFillColor(color);
    c.fillPath(path);
}

void paintWindow(kit::Context& c)
{
    vertical(c, kit::Rect::make(0, 0, kPhotoWidth, kPhotoHeight), rgb(236, 226, 208), rgb(214, 200, 178));
    c.setFillColor(rgb(250, 250, 246));
    c.fillRect(kit::Rect::make(282, 120, 460, 520));
    vertical(c, kit::Rect::make(312, 150, 400, 460), rgb(120, 180, 228), rgb(196, 226, 244));
    c.setFillColor(rgb(250, 250, 246));
    c.fillRect(kit::Rect::make(503, 150, 18, 460));
    c.fillRect(kit::Rect::make(312, 372, 400, 16));
    c.setFillColor(rgb(196, 186, 170));
    c.fillRect(kit::Rect::make(256, 640, 512, 26));
    polygon(c, { { 330, 560 }, { 420, 470 }, { 520, 540 }, { 610, 450 }, { 700, 560 } }, rgb(96, 150, 104));
}

void paintRoom(kit::Context& c)
{
    vertical(c, kit::Rect::make(0, 0, kPhotoWidth, kPhotoHeight), rgb(228, 232, 236), rgb(208, 212, 218));
    polygon(c, { { 0, 768 }, { 220, 520 }, { 804, 520 }, { 1024, 768 } }, rgb(168, 120, 80));
    polygon(c, { { 0, 0 }, { 220, 110 }, { 220, 520 }, { 0, 768 } }, rgb(214, 218, 224));
    polygon(c, { { 1024, 0 }, { 804, 110 }, { 804, 520 }, { 1024, 768 } }, rgb(206, 210, 216));
    c.setFillColor(rgb(150, 104, 68));
    c.fillRect(kit::Rect::make(560, 250, 150, 270));
    c.setFillColor(rgb(230, 200, 120));
    c.fillRect(kit::Rect::make(684, 380, 12, 12));
    c.setStrokeColor(rgb(140, 96, 62));
    c.setLineWidth(3);
    for (int x = 260; x < 800; x += 90)
        c.strokeLine({ static_cast<double>(x), 520 }, { static_cast<double>(x - 260) * 1.4 - 20, 768 });
}

void paintBox(kit::Context& c)
{
    vertical(c, kit::Rect::make(0, 0, kPhotoWidth, kPhotoHeight), rgb(222, 228, 222), rgb(190, 196, 190));
    polygon(c, { { 0, 560 }, { 1024, 520 }, { 1024, 768 }, { 0, 768 } }, rgb(150, 156, 150));
    polygon(c, { { 300, 330 }, { 600, 380 }, { 600, 640 }, { 300, 580 } }, rgb(198, 150, 96));
    polygon(c, { { 600, 380 }, { 780, 300 }, { 780, 550 }, { 600, 640 } }, rgb(170, 124, 76));
    polygon(c, { { 300, 330 }, { 480, 260 }, { 780, 300 }, { 600, 380 } }, rgb(218, 176, 120));
    polygon(c, { { 440, 282 }, { 480, 268 }, { 650, 340 }, { 610, 356 } }, rgb(236, 220, 180));
}

kit::Image paintPhoto(const Sample& sample)
{
    kit::BitmapContext bitmap(kit::Size { kPhotoWidth, kPhotoHeight }, true, 1);
    sample.paint(bitmap.context());
    return bitmap.makeImage();
}

Vector3f vector(kit::Point point)
{
    return Vector3f { static_cast<float>(point.x), static_cast<float>(point.y), 0 };
}

FractionedString typedValue(const char* text)
{
    FractionedString value;
    value.append(std::string_view(text));
    return value;
}

// The angle the arc shows until one of its points moves: a loaded arc shows the value it was stored
// with. Computed as the canvas does, on the photo's own proportions.
TypedAngle shownAngle(const Sample& sample)
{
    constexpr auto aspect = static_cast<float>(kPhotoHeight / kPhotoWidth);
    auto onCanvas = [](kit::Point unit) {
        return Vector3f { static_cast<float>(unit.x), static_cast<float>(unit.y) * aspect, 0 };
    };
    ArcGeometry geometry;
    geometry.origin = onCanvas(sample.arcOrigin);
    geometry.center = onCanvas(sample.arcCenter);
    geometry.end = onCanvas(sample.arcEnd);
    TypedAngle angle;
    angle.setRoundedValue(static_cast<float>(geometry.getAngle()));
    return angle;
}

// The text label a dimension line, an angle arc or a framed label carries: plain, unscaled, its frames laid out
// again by the canvas from the typed value; the label's own text is empty.
RawDataSegment textLabelSegment()
{
    kit::ByteWriter writer;
    for (int flag = 0; flag < 3; ++flag)
        writer.writeLittle<std::uint8_t>(0);
    writer.writeLittle(1.0f); // label scale factor
    writer.writeLittle(20.0f); // font size
    for (int value = 0; value < 8; ++value)
        writer.writeLittle(0.0f); // normal frame and bounds
    RawDataSystem::createRawDataSegmentWithString("").serializeToMemory(writer);
    return RawDataSegment(segment_type::textLabel, writer.takeBytes());
}

std::vector<RawDataSegment> projectSegments(const Sample& sample, const kit::Image& photo)
{
    const kit::Size normalization { 1, 1 };
    std::vector<RawDataSegment> segments;
    segments.push_back(RawDataSystem::createRawDataSegmentWithImage(photo));
    for (const auto& line : sample.lines) {
        LineSegmentRecord record;
        record.startPoint = vector(line.from);
        record.endPoint = vector(line.to);
        record.lineShape = LineShape::flippedArrows;
        record.shapeColor = kLineColor;
        record.metricIndex = kMetres;
        record.fractionedString = typedValue(line.value);
        record.label = textLabelSegment();
        segments.push_back(record.createRawDataSegment(normalization));
    }
    ArcSegment arc;
    arc.origin = vector(sample.arcOrigin);
    arc.center = vector(sample.arcCenter);
    arc.end = vector(sample.arcEnd);
    arc.arcShape = ArcShape::arrows;
    arc.shapeColor = kArcColor;
    arc.fractionedString = shownAngle(sample).fractionedString;
    arc.label = textLabelSegment();
    segments.push_back(arc.createRawDataSegment(1, 1));
    LabelWithFrameRecord label;
    label.geometry.frame = sample.labelFrame;
    // The label draws its corners; the frame alone is only the rectangle it was made with.
    label.geometry.corners = FrameCorners::fromRect(sample.labelFrame, kUpright);
    label.frameColor = kLabelFrame;
    label.text = sample.label;
    label.labelSegment = textLabelSegment();
    segments.push_back(label.write(normalization));
    return segments;
}

bool writeProject(const std::filesystem::path& path, const std::vector<RawDataSegment>& segments)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    for (const auto& segment : segments)
        if (!segment.writeToFile(file))
            return false;
    return bool(closeWrittenFile(file));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const Sample samples[] = {
        { "Window-example", paintWindow,
            { { { -0.45, 0.69 }, { 0.45, 0.69 }, "1.20" }, { { 0.56, 0.58 }, { 0.56, -0.58 }, "1.45" } },
            { 0.39, -0.6 }, { -0.39, 0.6 }, { -0.39, -0.6 }, kit::Rect::make(-0.55, -0.82, 1.1, 0.12),
            "Living room window" },
        { "Room-example", paintRoom,
            { { { -0.57, -0.35 }, { 0.57, -0.35 }, "3.80" }, { { 0.09, 0.35 }, { 0.09, -0.35 }, "2.05" },
                { { -0.57, 0.71 }, { -0.57, -0.35 }, "2.60" } },
            { 0.57, 0.71 }, { 0.57, -0.35 }, { 1, -1 }, kit::Rect::make(-0.35, 0.8, 0.7, 0.12), "Bedroom" },
        { "Box-example", paintBox,
            { { { -0.41, -0.51 }, { 0.17, -0.67 }, "0.60" }, { { 0.17, -0.67 }, { 0.52, -0.43 }, "0.40" },
                { { 0.55, 0.22 }, { 0.55, -0.43 }, "0.45" } },
            { 0.17, 0.01 }, { -0.41, 0.14 }, { -0.41, -0.51 }, kit::Rect::make(-0.92, 0.6, 0.72, 0.12), "Moving box" },
    };
    for (const auto& sample : samples) {
        const auto photo = paintPhoto(sample);
        const std::string name = sample.name;
        // A tree built by an earlier generator still holds the tile it drew; without it the
        // application draws the tile from the file.
        std::error_code ignored;
        std::filesystem::remove(folder / (name + "-thumbnail.png"), ignored);
        if (!writeProject(folder / (name + ".qlf"), projectSegments(sample, photo))) {
            std::fprintf(stderr, "cannot write %s\n", sample.name);
            return 1;
        }
    }
    return 0;
}
