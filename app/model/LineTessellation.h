#pragma once

#include "app/model/DrawingKinds.h"
#include "app/model/Vector3f.h"

#include <cstdint>
#include <optional>

// One piece of a drawn dimension line: a textured quad with corners p + x·a + y·b for x in {0, 1}
// and y in {−0.5, +0.5}, its texture running along a from p and across b, coloured from one of the
// segment texture slots (0 cap, 1 line, 4 arrowhead, 5 outside arrowhead, 6 line arrow, 7 plus
// mark, 8 dash).
struct LineQuad {
    std::int32_t slot = 0;
    Vector3f origin;
    Vector3f length;
    Vector3f width;

    bool operator==(const LineQuad&) const = default;
};

// Receives the quads of one line in drawing order.
class LineQuadSink {
public:
    virtual void quad(const LineQuad& quad) = 0;

protected:
    ~LineQuadSink() = default;
};

// The drawing proportions of lines before the zoom scale, from the drawing objects' class
// constants (line width and arrow proportions).
struct LineProportions {
    float lineWidth = 0;
    float arrowLength = 0;
    float arrowHeight = 0;
    float arrow1Offset = 0;
    float lineArrowLength = 0;
    float lineArrowHeight = 0;
    float lineArrowOffset = 0;
    float lineCrossArrowLength = 0;
    float lineCrossArrowHeight = 0;
    float lineCrossArrowOffset = 0;
    float lineCloseSegmentLength = 0;
};

// Everything one frame of a line depends on.
struct LineDrawInput {
    Vector3f startPoint;
    Vector3f endPoint;
    // P: undoes the canvas's zoom so sizes stay constant on screen, capped by the line's maxScale.
    float scale = 1;
    LineShape lineShape = LineShape::normal;
    LineLabelPosition labelPosition = LineLabelPosition::center;
    // The label's size in GL units, and whether its text is empty.
    float labelWidth = 0;
    float labelHeight = 0;
    bool labelEmpty = false;
    bool flipText = false;
    LineProportions proportions;
    // How far the label stands off the line beyond half its height: 1.0 on an iPad, 1.7 elsewhere.
    float labelOffsetFactor = 1.7f;
};

// Where the label is drawn: a frame at `origin` whose x axis runs along the line and whose y axis is
// that turned by +90°, moved by `offset` along its y axis, turned by 180° when `rotated`, then
// scaled by the line's scale.
struct LineLabelPlacement {
    Vector3f origin;
    Vector3f axis;
    float offset = 0;
    bool rotated = false;

    bool operator==(const LineLabelPlacement&) const = default;
};

// The tessellation of a dimension line into textured quads, by shape: 0 arrowheads at both ends
// (drawn as 1 when shorter than two arrowheads), 1 arrowheads outside the ends, 2 line arrows, 3 plus
// marks, 4 one arrowhead at the start, 5 dashes, 6 arrowheads with dashes between; any other shape
// draws only the label. A "Center" label with text breaks the line in two around itself when the
// line is long enough for it; on a shorter line it moves beside the line as "Up" does.
//
// No allocation: quads go straight to the sink. Thread: any; no state.
class LineTessellation final {
public:
    LineTessellation() = delete;

    static constexpr LineShape kDashShape = LineShape::segmented;

    // Sends the line's quads to `sink` and answers where its label goes; a line whose ends coincide
    // draws nothing, not even its label.
    static std::optional<LineLabelPlacement> tessellate(const LineDrawInput& input, LineQuadSink& sink);
};
