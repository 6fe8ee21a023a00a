/*
 * Lays a dimension line out as quads and tells where its label goes. `tessellate` scales the
 * proportions, settles the shape and whether the line is broken for its label, and then calls one
 * `LineFrame` method, which sends quads to the caller's sink as it goes. Distances are measured
 * from the two ends along a unit vector. `g` is the distance from each end to the gap around the
 * label, and it is used only when the line is broken.
 */
#include "app/model/LineTessellation.h"

namespace {

// Single-precision constants: stored drawings were laid out with exactly these values.
constexpr float kThresholdMargin = 1.11f;
// Must stay below `kThresholdMargin`: a line that passes the length test is then longer than the
// widened gap, which keeps `g` positive.
constexpr float kGapMargin = 1.1f;
constexpr float kLabelMargin = 0.02f;
// The dash constants are multiples of the dash length: a pitch of 1.3 is one dash and a space of
// 0.3.
constexpr float kDashPitch = 1.3f;
constexpr float kDashOverlap = 0.3f;
constexpr float kDashStart = 1.125f;
constexpr float kLabelOffset = 0.025f;

enum Slot : std::int32_t {
    capSlot = 0,
    lineSlot = 1,
    arrowSlot = 4,
    outsideArrowSlot = 5,
    lineArrowSlot = 6,
    plusSlot = 7,
    dashSlot = 8,
};

// `offset` is how far inside the line's end the mark starts; from there it runs outward by
// `length`. With length 3 and offset 1 it reaches 2 past the end.
struct EndMark {
    float length;
    float height;
    float offset;
    std::int32_t slot;
};

// One frame's line, with its scaled proportions, emitting quads in its own coordinates.
class LineFrame {
public:
    LineFrame(const LineDrawInput& input, float length, LineQuadSink& sink)
        : s(input.startPoint)
        , e(input.endPoint)
        , d(input.endPoint - input.startPoint)
        , u(d / length)
        , n(cross(u, kPlaneNormal))
        , L(length)
        , lw(input.scale * input.proportions.lineWidth)
        , cs(input.scale * input.proportions.lineCloseSegmentLength)
        , dash(2 * cs)
        , sink(sink)
    {
    }

    void quad(std::int32_t slot, Vector3f origin, Vector3f length, Vector3f width)
    {
        sink.quad({ slot, origin, length, width });
    }

    // Marks at both ends pointing outward, then the line between them, broken around the label
    // when gapped. With `halvesNeedRoom`, halves shorter than two mark offsets are left out.
    void endMarks(const EndMark& mark, bool gapped, float g, bool halvesNeedRoom)
    {
        const float o = mark.offset;
        quad(mark.slot, s + u * o, u * -mark.length, n * mark.height);
        quad(mark.slot, e - u * o, u * mark.length, n * mark.height);
        if (!gapped) {
            // Marks whose inner ends meet or cross leave no line to draw between them.
            if (2 * o < L)
                quad(lineSlot, s + u * o, d - u * (2 * o), n * lw);
            return;
        }
        if (halvesNeedRoom && !(g > 2 * o))
            return;
        quad(lineSlot, s + u * o, u * (g - o), n * lw);
        quad(lineSlot, e - u * o, u * (o - g), n * lw);
        gapCaps(g);
    }

    void outsideArrows(float al, float ah, bool gapped, float g)
    {
        // The marks lie wholly outside the two ends, so the line below runs the full length with
        // no offset to subtract.
        quad(outsideArrowSlot, s, u * -al, n * ah);
        quad(outsideArrowSlot, e, u * al, n * ah);
        if (!gapped) {
            quad(lineSlot, s, d, n * lw);
            return;
        }
        quad(lineSlot, s, u * g, n * lw);
        quad(lineSlot, e, u * -g, n * lw);
        gapCaps(g);
    }

    void vector(float al, float ah, float ao, bool gapped, float g)
    {
        quad(arrowSlot, s + u * ao, u * -al, n * ah);
        if (!gapped) {
            // A line shorter than the arrow's offset gets no shaft, just a cap at the arrow's
            // inner end.
            if (L >= ao) {
                quad(lineSlot, s + u * ao, d - u * ao, n * lw);
                quad(capSlot, e, u * (lw / 2), n * lw);
            } else {
                quad(capSlot, s + u * ao, u * (lw / 2), n * lw);
            }
            return;
        }
        // Without room for the start half the arrow stands alone; the end half is left out too.
        if (!(g > ao))
            return;
        quad(lineSlot, s + u * ao, u * (g - ao), n * lw);
        quad(lineSlot, e, u * -g, n * lw);
        gapCaps(g);
        quad(capSlot, e, u * (lw / 2), n * lw);
    }

    void dashes(bool gapped, float g)
    {
        const float run = gapped ? g : L;
        // Counts the whole pitches that fit. With dash 1 and run 5.5, 5.5 / 1.3 gives 4 dashes,
        // the step is 5.8 / 4 = 1.45 and the last dash covers 4.35 to 5.35. A count of 0 must
        // return before the division by it.
        const auto count = static_cast<std::int64_t>(run / (kDashPitch * dash));
        if (count < 1)
            return;
        const float step = (run + kDashOverlap * dash) / static_cast<float>(count);
        for (std::int64_t i = 0; i < count; ++i) {
            const float along = step * static_cast<float>(i);
            quad(dashSlot, s + u * along, u * dash, n * lw);
            if (gapped)
                quad(dashSlot, e - u * along, u * -dash, n * lw);
        }
    }

    void segmentedArrows(float al, float ah, float ao, bool gapped, float g)
    {
        quad(arrowSlot, s + u * ao, u * -al, n * ah);
        quad(arrowSlot, e - u * ao, u * al, n * ah);
        quad(lineSlot, s + u * ao, u * cs, n * lw);
        quad(lineSlot, e - u * ao, u * -cs, n * lw);
        quad(capSlot, s + u * (ao + cs), u * (lw / 2), n * lw);
        quad(capSlot, e - u * (ao + cs), u * (-lw / 2), n * lw);

        const float first = ao + kDashStart * dash;
        // As `cs` is half a dash, (lw + dash) / 2 is one stub and its cap. A broken line takes
        // that off each half; an unbroken one takes off both offsets, stubs and caps.
        const float run = gapped ? g - ao - (lw + dash) / 2 : L - 2 * ao - 2 * cs - lw;
        const auto count = static_cast<std::int64_t>(run / (kDashPitch * dash));
        if (count < 1)
            return;
        const float step = (run - kDashOverlap * dash) / static_cast<float>(count);
        for (std::int64_t i = 0; i < count; ++i) {
            const float along = first + step * static_cast<float>(i);
            quad(dashSlot, s + u * along, u * dash, n * lw);
            if (gapped)
                quad(dashSlot, e - u * along, u * -dash, n * lw);
        }
    }

private:
    // Square ends of the two halves of a line broken for its label.
    void gapCaps(float g)
    {
        quad(capSlot, s + u * g, u * (lw / 2), n * lw);
        quad(capSlot, e - u * g, u * (-lw / 2), n * lw);
    }

    // Declaration order is initialisation order: `u` needs `d`, `n` needs `u`, and `dash` needs
    // `cs`.
    const Vector3f s;
    const Vector3f e;
    const Vector3f d;
    const Vector3f u;
    const Vector3f n;
    const float L;
    const float lw;
    const float cs;
    const float dash;
    LineQuadSink& sink;
};

// The length below which the line has no room for a centred label.
double threshold(LineShape shape, double gap, float al, float lal, float cal)
{
    // The length the end marks need, in the same scaled units as the gap. With gap 10 and arrow
    // length 2, a normal line needs (10 + 2 * 2) * 1.11 = 15.54.
    double ends = 0;
    switch (shape) {
    case LineShape::flippedArrows:
        ends = al;
        break;
    case LineShape::lineArrows:
        ends = 1.4 * lal;
        break;
    case LineShape::plusArrows:
        ends = 1.4 * cal;
        break;
    case LineShape::segmentedArrows:
        ends = 3.0 * al;
        break;
    default:
        ends = 2.0 * al;
        break;
    }
    return (gap + ends) * kThresholdMargin;
}

} // namespace

std::optional<LineLabelPlacement> LineTessellation::tessellate(const LineDrawInput& input, LineQuadSink& sink)
{
    const float length = ::length(input.endPoint - input.startPoint);
    // Guards the divisions by the length here and in `LineFrame`; no quads are sent and no label
    // is placed.
    if (length == 0)
        return std::nullopt;

    LineFrame line(input, length, sink);
    const float P = input.scale;
    const LineProportions& k = input.proportions;
    const float al = P * k.arrowLength;
    const float ah = P * k.arrowHeight;
    const float ao = P * k.arrow1Offset;
    const float lal = P * k.lineArrowLength;
    const float cal = P * k.lineCrossArrowLength;

    LineShape shape = input.lineShape;
    // Two arrows longer together than the line go outside it. The length test below then uses the
    // new shape and asks for one arrow length instead of two.
    if (shape == LineShape::normal && length < 2 * al)
        shape = LineShape::flippedArrows;

    bool tooShort = false;
    if (shape != LineShape::labelOnly) {
        const double gap = static_cast<double>(P) * (static_cast<double>(input.labelWidth) + kLabelMargin);
        tooShort = length < threshold(shape, gap, al, lal, cal);
        const bool gapped = input.labelPosition == LineLabelPosition::center && !input.labelEmpty && !tooShort;
        // With length 21 and gap 10 this is (21 - 11) / 2 = 5. It can be negative for a short
        // line, but then `gapped` is false and it goes unread.
        const auto g = static_cast<float>((length - kGapMargin * gap) / 2);
        switch (shape) {
        case LineShape::normal:
            line.endMarks({ al, ah, ao, arrowSlot }, gapped, g, false);
            break;
        case LineShape::flippedArrows:
            line.outsideArrows(al, ah, gapped, g);
            break;
        case LineShape::lineArrows:
            line.endMarks({ lal, P * k.lineArrowHeight, P * k.lineArrowOffset, lineArrowSlot }, gapped, g, true);
            break;
        case LineShape::plusArrows:
            line.endMarks({ cal, P * k.lineCrossArrowHeight, P * k.lineCrossArrowOffset, plusSlot }, gapped, g, true);
            break;
        case LineShape::vector:
            line.vector(al, ah, ao, gapped, g);
            break;
        case LineShape::segmented:
            line.dashes(gapped, g);
            break;
        default: // segmented arrows: a label-only line never gets here
            line.segmentedArrows(al, ah, ao, gapped, g);
            break;
        }
    }

    // The offset's sign and the half turn both follow the flip, so "Up" and "Down" keep their side
    // of the line and the text reads upright whichever end the line was drawn from.
    const float offset = P * (0.5f * input.labelHeight + kLabelOffset * input.labelOffsetFactor);
    const float side = input.flipText ? -1.0f : 1.0f;
    // Stays 0 for a centred label with room. A centred one without room moves to the up side,
    // while a down label keeps its side even then. With offset 5 and a flip, down gives 5 and up
    // gives -5.
    float shift = 0;
    if (input.labelPosition == LineLabelPosition::down)
        shift = -offset * side;
    else if (input.labelPosition == LineLabelPosition::up || tooShort)
        shift = offset * side;
    // Runs from start to end even for a flipped label; the flag carries the half turn separately.
    const Vector3f axis = (input.endPoint - input.startPoint) / length;
    return LineLabelPlacement { (input.startPoint + input.endPoint) * 0.5f, axis, shift, input.flipText };
}
