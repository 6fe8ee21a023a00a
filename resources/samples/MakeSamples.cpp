// Writes the three sample projects the file manager copies in on a first start, each with its
// thumbnail: "<name>.qlf" (a photo, dimension lines, an angle arc and a framed label, in the
// project-file order: photo segment, then one segment per object) and "<name>-thumbnail.png", the
// photo with the lines, the arc and the framed label in the colours the project draws them in.
// Usage: quillon_make_samples <output folder>
#include "app/model/ArcGeometry.h"
#include "app/model/ArcSegment.h"
#include "app/model/FrameCorners.h"
#include "app/model/LabelFrameStyle.h"
#include "app/model/LabelWithFrameRecord.h"
#include "app/model/LineSegmentRecord.h"
#include "app/model/RawDataSystem.h"
#include "app/model/TypedAngle.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/Gradient.h"
#include "kit/graphics/Path.h"
#include "kit/graphics/TextLayout.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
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

kit::Point toPixels(kit::Point unit, double width, double height)
{
    return { (unit.x + 1) / 2 * width, (1 - unit.y) / 2 * height };
}

kit::Image paintPhoto(const Sample& sample)
{
    kit::BitmapContext bitmap(kit::Size { kPhotoWidth, kPhotoHeight }, true, 1);
    sample.paint(bitmap.context());
    return bitmap.makeImage();
}

// The colour-table rows of the lines and the arc as the drawing objects draw them.
kit::Color lineInk()
{
    return rgb(255, 0, 0);
}

kit::Color arcInk()
{
    return rgb(255, 128, 0);
}

kit::Point direction(kit::Point from, kit::Point to)
{
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    return { (to.x - from.x) / length, (to.y - from.y) / length };
}

// A filled arrowhead with its tip at `tip`, pointing along the unit vector `heading`.
void arrowhead(kit::Context& c, kit::Point tip, kit::Point heading, kit::Color color)
{
    constexpr double length = 7;
    constexpr double halfWidth = 3.5;
    const kit::Point base { tip.x - heading.x * length, tip.y - heading.y * length };
    const kit::Point side { -heading.y * halfWidth, heading.x * halfWidth };
    polygon(c, { tip, { base.x + side.x, base.y + side.y }, { base.x - side.x, base.y - side.y } }, color);
}

// A dimension line with its arrowheads outside the ends, pointing in.
void paintLine(kit::Context& c, kit::Point from, kit::Point to)
{
    const kit::Color color = lineInk();
    c.setStrokeColor(color);
    c.strokeLine(from, to);
    arrowhead(c, from, direction(from, to), color);
    arrowhead(c, to, direction(to, from), color);
}

// The arc's legs, and its band of half the shorter leg's radius turning from the origin leg to the end
// leg with an arrowhead pointing out at either end. Clockwise with y up is counter-clockwise on these
// y-down pixels, so the band's angle grows.
void paintArc(kit::Context& c, kit::Point origin, kit::Point center, kit::Point end)
{
    const double radius
        = std::min(std::hypot(origin.x - center.x, origin.y - center.y), std::hypot(end.x - center.x, end.y - center.y))
        / 2;
    const double start = std::atan2(origin.y - center.y, origin.x - center.x);
    double sweep = std::atan2(end.y - center.y, end.x - center.x) - start;
    if (sweep < 0)
        sweep += 2 * std::numbers::pi;
    auto at = [&](double share) {
        const double angle = start + share * sweep;
        return kit::Point { center.x + radius * std::cos(angle), center.y + radius * std::sin(angle) };
    };
    const kit::Color color = arcInk();
    c.setStrokeColor(color);
    c.strokeLine(center, origin);
    c.strokeLine(center, end);
    constexpr int steps = 64;
    kit::Path band;
    band.moveTo(at(0));
    for (int step = 1; step <= steps; ++step)
        band.lineTo(at(static_cast<double>(step) / steps));
    c.strokePath(band);
    arrowhead(c, at(0), direction(at(0.05), at(0)), color);
    arrowhead(c, at(1), direction(at(0.95), at(1)), color);
}

kit::Color fromRgb(const std::array<float, 3>& components, double alpha = 1)
{
    return kit::Color::rgb(components[0], components[1], components[2], alpha);
}

// The framed label: its text in the frame's text colour over the translucent field, inside the border.
void paintFramedLabel(kit::Context& c, const kit::Rect& frame, const char* text)
{
    const LabelFrameStyle::FrameColor scheme = LabelFrameStyle::frameColor(kLabelFrame);
    if (scheme.fill) {
        c.setFillColor(fromRgb(*scheme.fill, scheme.fillOpacity));
        c.fillRect(frame);
    }
    if (scheme.border) {
        c.setStrokeColor(fromRgb(*scheme.border));
        c.strokeRect(frame);
    }
    kit::TextStyle style;
    style.font = kit::Font::systemFont(frame.height() * 0.7);
    // The frames the samples use write in the colour table's white (row 8) or black.
    style.color = scheme.textColor == 8 ? kit::Color::white() : kit::Color::black();
    style.alignment = kit::TextAlignment::center;
    style.numberOfLines = 1;
    c.drawText(text, frame.insetBy(0, frame.height() * 0.1), style);
}

// The thumbnail: the photo with its objects, at 240 x 200 pixels (120 x 100 points, doubled).
kit::Image paintThumbnail(const Sample& sample, const kit::Image& photo)
{
    constexpr double w = 240;
    constexpr double h = 200;
    kit::BitmapContext bitmap(kit::Size { w, h }, true, 1);
    auto& c = bitmap.context();
    c.setFillColor(kit::Color::white());
    c.fillRect(kit::Rect::make(0, 0, w, h));
    const double drawnHeight = w * kPhotoHeight / kPhotoWidth;
    const kit::Rect area = kit::Rect::make(0, (h - drawnHeight) / 2, w, drawnHeight);
    c.drawImage(photo, area);
    auto place = [&](kit::Point unit) {
        const kit::Point inPhoto = toPixels(unit, w, drawnHeight);
        return kit::Point { inPhoto.x, inPhoto.y + area.origin.y };
    };
    c.setLineWidth(2.5);
    for (const auto& line : sample.lines)
        paintLine(c, place(line.from), place(line.to));
    c.setLineWidth(2);
    paintArc(c, place(sample.arcOrigin), place(sample.arcCenter), place(sample.arcEnd));
    const kit::Rect& frame = sample.labelFrame;
    const kit::Point topLeft = place(frame.origin);
    const kit::Point bottomRight = place({ frame.maxX(), frame.origin.y - frame.size.height });
    c.setLineWidth(1.5);
    paintFramedLabel(
        c, kit::Rect::make(topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y), sample.label);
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

bool writePng(const std::filesystem::path& path, const kit::Image& image)
{
    const auto png = image.pngData();
    if (!png)
        return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    return bool(file.flush());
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
        if (!writeProject(folder / (name + ".qlf"), projectSegments(sample, photo))
            || !writePng(folder / (name + "-thumbnail.png"), paintThumbnail(sample, photo))) {
            std::fprintf(stderr, "cannot write %s\n", sample.name);
            return 1;
        }
    }
    return 0;
}
