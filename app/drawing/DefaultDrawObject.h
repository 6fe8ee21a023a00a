#pragma once

#include <atomic>
#include <cstdint>

// The style a new drawing object of each kind takes: the one the user last made the default of its
// kind. Each holder is made once (see `StaticDataContainer`); making it writes every missing key of
// its kind to the user defaults with its first-start value, then reads all its keys back. The
// editing panels change the fields and store the keys themselves when the user commits a style.
//
// Thread: any. A holder may be made on the drawing thread (objects loaded from a file) or the main
// thread (the user draws); fields are atomics because the panels write them on the main thread
// while the drawing thread reads them for new objects.
class DefaultDrawObject {
public:
    virtual ~DefaultDrawObject() = default;
    DefaultDrawObject(const DefaultDrawObject&) = delete;
    DefaultDrawObject& operator=(const DefaultDrawObject&) = delete;

    // An index into the colour table of the drawing objects.
    std::int32_t shapeColor() const { return color; }
    void setShapeColor(std::int32_t value) { color = value; }

protected:
    DefaultDrawObject() = default;

private:
    std::atomic<std::int32_t> color { 6 };
};

// Dimension lines: "defaultQLArrowColor", "defaultQLArrowShape", "defaultQLArrowMetricIndex"; the
// unit starts as centimetres (1) in a metric locale, else inches (5).
class DefaultLineDrawObject final : public DefaultDrawObject {
public:
    DefaultLineDrawObject();

    std::int32_t lineShape() const { return shape; }
    void setLineShape(std::int32_t value) { shape = value; }
    std::int64_t metricIndex() const { return unit; }
    void setMetricIndex(std::int64_t value) { unit = value; }

private:
    std::atomic<std::int32_t> shape { 0 };
    std::atomic<std::int64_t> unit { 0 };
};

// Angle arcs: "defaultQLArcColor", "defaultQLArcShape", "defaultQLArcMetricIndex".
class DefaultArcDrawObject final : public DefaultDrawObject {
public:
    DefaultArcDrawObject();

    std::int32_t arcShape() const { return shape; }
    void setArcShape(std::int32_t value) { shape = value; }
    std::int64_t metricIndex() const { return unit; }
    void setMetricIndex(std::int64_t value) { unit = value; }

private:
    std::atomic<std::int32_t> shape { 0 };
    std::atomic<std::int64_t> unit { 0 };
};

// Framed labels: "defaultQLLabelColor", "defaultQLLabelShape", "defaultQLLabelFrameColor",
// "defaultQLLabelFontType", "defaultQLLabelFontMode". The panels store no font keys, so a font
// chosen as the default lasts until the process ends.
class DefaultLabelDrawObject final : public DefaultDrawObject {
public:
    DefaultLabelDrawObject();

    std::int32_t frameType() const { return frame; }
    void setFrameType(std::int32_t value) { frame = value; }
    std::int32_t frameColor() const { return frameColorIndex; }
    void setFrameColor(std::int32_t value) { frameColorIndex = value; }
    std::int64_t labelFontMode() const { return fontMode; }
    void setLabelFontMode(std::int64_t value) { fontMode = value; }
    std::int64_t labelFontType() const { return fontType; }
    void setLabelFontType(std::int64_t value) { fontType = value; }

private:
    std::atomic<std::int32_t> frame { 0 };
    std::atomic<std::int32_t> frameColorIndex { 0 };
    std::atomic<std::int64_t> fontMode { 0 };
    std::atomic<std::int64_t> fontType { 0 };
};

// Pictures: "defaultQLImageColor", "defaultQLImageShape", "defaultQLImageContentType",
// "defaultQLImageCanBeInFront" (a boolean).
class DefaultImageDrawObject final : public DefaultDrawObject {
public:
    DefaultImageDrawObject();

    std::int32_t frameType() const { return frame; }
    void setFrameType(std::int32_t value) { frame = value; }
    std::int32_t contentType() const { return content; }
    void setContentType(std::int32_t value) { content = value; }
    bool canBeInFront() const { return inFront; }
    void setCanBeInFront(bool value) { inFront = value; }

private:
    std::atomic<std::int32_t> frame { 0 };
    std::atomic<std::int32_t> content { 0 };
    std::atomic<bool> inFront { false };
};
