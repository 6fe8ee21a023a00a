#include "app/drawing/ArcDrawing.h"

#include "app/drawing/GeometryMisc.h"
#include "app/glview/ShaderLinker.h"

#include <GLES2/gl2.h>
#include <cmath>
#include <numbers>

namespace {

constexpr int kVertexStride = 4 * sizeof(float);
constexpr float kTranslucentLegs = 0.3f;

void addVertex(ArcDrawing::Pass& pass, Vector3f position, float s, float t)
{
    pass.vertices.insert(pass.vertices.end(), { position.x, position.y, s, t });
}

// One 4-vertex buffer (x, y, s, t) placed on the basis (origin, X, Y) as its own strip.
void addQuad(ArcDrawing::Pass& pass, const float* buffer, Vector3f origin, Vector3f xAxis, Vector3f yAxis)
{
    for (int i = 0; i < 4; ++i) {
        const float* v = buffer + 4 * i;
        addVertex(pass, origin + xAxis * v[0] + yAxis * v[1], v[2], v[3]);
    }
    pass.strips.push_back(4);
}

// The pass's strips as one strip, so a pass is one draw call. At each joint the last vertex of one
// strip and the first of the next are repeated: the triangles through the joint have no area and
// draw nothing. Every strip starts on an even vertex, as it did alone, so its triangles keep the
// order of their corners and cover exactly the pixels they covered when drawn on their own.
const std::vector<float>& joinStrips(const ArcDrawing::Pass& pass, std::vector<float>& joined)
{
    constexpr std::size_t kFloats = 4;
    joined.clear();
    const float* strip = pass.vertices.data();
    const float* last = nullptr;
    for (const int count : pass.strips) {
        if (last) {
            const bool oddSoFar = joined.size() / kFloats % 2 != 0;
            for (int i = 0; i < (oddSoFar ? 2 : 1); ++i)
                joined.insert(joined.end(), last, last + kFloats);
            joined.insert(joined.end(), strip, strip + kFloats);
        }
        const std::size_t floats = kFloats * static_cast<std::size_t>(count);
        joined.insert(joined.end(), strip, strip + floats);
        last = strip + floats - kFloats;
        strip += floats;
    }
    return joined;
}

void pointAt(ColorMapTextureShaderLinker& program, const float* vertices)
{
    program.pushPositionCoordinates(2, kVertexStride, vertices);
    program.pushTextureCoordinates(kVertexStride, vertices + 2);
}

RGBAColor withAlpha(RGBAColor color, float alpha)
{
    color[3] = alpha;
    return color;
}

} // namespace

ArcDrawing::ArcDrawing(const Input& input)
    : in(input)
{
    const ArcGeometry& g = in.geometry;
    const float u = in.scale;
    width = u * DrawObject::lineWidth();
    halfWidth = width / 2;
    eDir = normalized(g.end - g.center);
    oDir = normalized(g.origin - g.center);
    ePerp = cross(eDir, kPlaneNormal);
    oPerp = cross(oDir, kPlaneNormal);
    ea = g.center + eDir * g.currentRadius;
    pa = g.center + oDir * g.currentRadius;

    // The mitre of the join: along the acute-side bisector, long enough for the stroke's half width
    // to meet both legs, but never past the arc. Straight legs have no such bisector; any
    // perpendicular serves, as both sides are alike.
    const Vector3f sum = oDir + eDir;
    const Vector3f s = lengthSquared(sum) > 0 ? normalized(sum) : Vector3f { oDir.y, -oDir.x, 0 };
    const float k = length(s - eDir * dot(s, eDir));
    const float mitreLength = halfWidth / k;
    mitre = s * (mitreLength > g.currentRadius ? g.currentRadius : mitreLength);

    legGap = in.arcShape == ArcShape::arrowsTransperent ? 0 : u * DrawObject::arcNormalArrowHight() * 0.5f;
    legAlpha = in.arcShape == ArcShape::arrowsTransperent ? kTranslucentLegs : 1;
    mode = chooseEndPieceMode();

    addLeg("end leg", eDir, g.end);
    addLeg("origin leg", oDir, g.origin);
    addJoin();
    addLegCaps();
    addEndPieces("end piece outline", withAlpha(in.background, 0), in.background);
    addBand();
    addEndPieces("end piece fill", in.foreground, withAlpha(in.foreground, 0));
    placeLabel();
}

ArcDrawing::Pass& ArcDrawing::beginPass(
    std::string part, int textureSlot, const RGBAColor& foreground, const RGBAColor& background)
{
    Pass& pass = recorded.emplace_back();
    pass.part = std::move(part);
    pass.textureSlot = textureSlot;
    pass.foreground = foreground;
    pass.background = background;
    return pass;
}

ArcDrawing::EndPieceMode ArcDrawing::chooseEndPieceMode() const
{
    if (in.arcShape == ArcShape::normal)
        return EndPieceMode::plain;
    if (in.geometry.currentAngle >= std::numbers::pi)
        return EndPieceMode::outward;
    const double u = in.scale;
    const double needed = (u * u * in.labelHeight + 2 * u * DrawObject::arcArrowArrowLength()) * double(1.2f);
    return length(ea - pa) < needed ? EndPieceMode::inverted : EndPieceMode::outward;
}

ArcDrawing::EndPiece ArcDrawing::endPiece() const
{
    const bool inverted = mode == EndPieceMode::inverted;
    EndPiece piece {};
    if (in.arcShape == ArcShape::normal)
        piece = { DrawObject::arcNormalArrowLength(), DrawObject::arcNormalArrowHight(),
            DrawObject::arcNormalArrowOffset(), 9 };
    else if (in.arcShape == ArcShape::arrowsTransperent)
        piece = { DrawObject::arrowLength(), DrawObject::arrowHeight(), inverted ? 0 : DrawObject::arrow1Offset(),
            inverted ? 5 : 12 };
    else if (inverted)
        piece = { DrawObject::arcInvertedArrowArrowLength(), DrawObject::arcInvertedArrowArrowHight(),
            DrawObject::arcInvertedArrowArrowOffset(), 11 };
    else
        piece = { DrawObject::arcArrowArrowLength(), DrawObject::arcArrowArrowHight(),
            DrawObject::arcArrowArrowOffset(), 10 };
    piece.length *= in.scale;
    piece.height *= in.scale;
    piece.offset *= in.scale;
    return piece;
}

// A leg in two strips: from the vertex to just before the arc, and from just beyond it to the leg's
// end, so the arc crosses it through a gap.
void ArcDrawing::addLeg(const char* part, Vector3f direction, Vector3f armEnd)
{
    const Vector3f center = in.geometry.center;
    const Vector3f perp = cross(direction, kPlaneNormal);
    const Vector3f arc = center + direction * in.geometry.currentRadius;
    const Vector3f side = perp * (dot(perp, mitre) > 0 ? halfWidth : -halfWidth);
    Pass& pass = beginPass(part, 1, in.foreground, in.background);
    pass.blendAlpha = legAlpha;
    addVertex(pass, center, 0, 0.5f);
    addVertex(pass, center - side, 0, 0);
    addVertex(pass, center + mitre, 0.5f, 1);
    addVertex(pass, arc - direction * legGap - side, 1, 0);
    addVertex(pass, arc - direction * legGap + side, 1, 1);
    pass.strips.push_back(5);
    addVertex(pass, arc + direction * legGap - side, 0.5f, 0);
    addVertex(pass, arc + direction * legGap + side, 0.5f, 1);
    addVertex(pass, armEnd - side, 0.5f, 0);
    addVertex(pass, armEnd + side, 0.5f, 1);
    pass.strips.push_back(4);
}

// Rounds the outer side of the vertex with a fan over the angle the legs turn away from straight.
void ArcDrawing::addJoin()
{
    constexpr int kSteps = 20;
    const float angle = in.geometry.currentAngle;
    const auto theta = static_cast<float>(std::abs(std::numbers::pi - angle));
    const bool reflex = angle > std::numbers::pi;
    const Vector3f xAxis = (reflex ? ePerp : oPerp) * -halfWidth;
    const Vector3f yAxis = (reflex ? eDir : oDir) * -halfWidth;
    const Vector3f center = in.geometry.center;
    Pass& pass = beginPass("join", 1, in.foreground, in.background);
    pass.blendAlpha = legAlpha;
    pass.fan = true;
    auto at = [&](float a) { return center + xAxis * std::cos(a) + yAxis * std::sin(a); };
    addVertex(pass, center, 0, 0.5f);
    for (int i = 0; i < kSteps; ++i) {
        const float step = static_cast<float>(i) / kSteps;
        addVertex(pass, at(theta * step), step, 1);
    }
    addVertex(pass, at(theta), 1, 1);
    pass.strips.push_back(kSteps + 2);
}

void ArcDrawing::addLegCaps()
{
    Pass& pass = beginPass("leg caps", 0, in.foreground, in.background);
    pass.blendAlpha = legAlpha;
    const float* half = GeometryMisc::squareTexturedHalfBuffer();
    addQuad(pass, half, in.geometry.end, eDir * (width / 2), ePerp * width);
    addQuad(pass, half, in.geometry.origin, oDir * (width / 2), oPerp * width);
}

void ArcDrawing::addEndPieces(const std::string& part, const RGBAColor& foreground, const RGBAColor& background)
{
    const EndPiece piece = endPiece();
    Pass& pass = beginPass(part, piece.textureSlot, foreground, background);
    const float* square = GeometryMisc::squareTexturedBuffer();
    const float along = piece.offset - piece.length / 2;
    addQuad(pass, square, ea - ePerp * along, ePerp * (piece.length / 2), eDir * (piece.height / 2));
    addQuad(pass, square, pa + oPerp * along, oPerp * (-piece.length / 2), oDir * (piece.height / 2));
}

// The band, opened around a label that sits on the arc so the text runs through the gap.
void ArcDrawing::addBand()
{
    const ArcGeometry& g = in.geometry;
    const float u = in.scale;
    const EndPiece piece = endPiece();
    const float shortening = mode == EndPieceMode::outward ? 0.7f * piece.height : 0;
    const Vector3f from = pa + oPerp * shortening;
    const Vector3f to = ea - ePerp * shortening;
    Pass& band = beginPass("band", 1, in.foreground, in.background);
    if (!in.labelOnArc) {
        drawArcWithOrigin(band, from, to, g.center, g.currentRadius, u, width);
        return;
    }
    const float clearance
        = mode == EndPieceMode::inverted && in.arcShape == ArcShape::arrowsTransperent ? 0 : piece.offset;
    const float reach = length(g.center + oPerp * clearance - ea);
    const Vector3f b = normalized(g.centralRotation) * reach;
    const Vector3f n = normalized(cross(kPlaneNormal, b)) * (0.6f * u * in.labelHeight);
    const Vector3f g1 = normalized(b + n);
    const Vector3f g2 = normalized(b - n);
    drawArcWithOrigin(band, from, g.center + g1, g.center, g.currentRadius, u, width);
    drawArcWithOrigin(band, g.center + g2, to, g.center, g.currentRadius, u, width);

    Pass& caps = beginPass("band caps", 0, in.foreground, in.background);
    const float* half = GeometryMisc::squareTexturedHalfBuffer();
    addQuad(caps, half, g.center + g1 * g.currentRadius, cross(g1, kPlaneNormal) * halfWidth, g1 * width);
    addQuad(caps, half, g.center + g2 * g.currentRadius, cross(g2, kPlaneNormal) * -halfWidth, g2 * width);
}

// Beside its leg rather than on it, and along the leg away from the vertex when the end pieces are
// inverted; the text runs along the bisector or the leg, turned over when flipped.
void ArcDrawing::placeLabel()
{
    const ArcGeometry& g = in.geometry;
    const float u = in.scale;
    const Vector3f d = normalized(g.labelPosition - g.center);
    Vector3f offset;
    if (g.internalLabelPosition != ArcGeometry::kLabelOnArc) {
        offset = normalized(cross(kPlaneNormal, d)) * (0.6f * u * in.labelHeight);
        if (g.internalLabelPosition == ArcGeometry::kLabelAtOriginLeg)
            offset = offset * -1;
        if (mode == EndPieceMode::inverted)
            offset = offset + d * (0.6f * u * in.labelWidth);
    }
    const Vector3f xAxis = g.flipText ? d * -1 : d;
    labelPlacement = { g.labelPosition + offset, xAxis, cross(kPlaneNormal, xAxis), u };
}

void ArcDrawing::drawArcWithOrigin(
    Pass& pass, Vector3f origin, Vector3f end, Vector3f center, float radius, float scale, float width)
{
    const float step = 0.01f * scale / radius;
    Vector3f start = normalized(origin - center);
    const Vector3f endDir = normalized(end - center);
    auto turn = [&](Vector3f direction) { return normalized(direction + cross(direction, kPlaneNormal) * step); };
    auto quad = [&](Vector3f from, Vector3f to) {
        addVertex(pass, center + from * (radius + width / 2), 0, 1);
        addVertex(pass, center + to * (radius + width / 2), 1, 1);
        addVertex(pass, center + from * (radius - width / 2), 0, 0);
        addVertex(pass, center + to * (radius - width / 2), 1, 0);
        pass.strips.push_back(4);
    };
    // A full turn takes about 2π / step quads; the bound keeps rounding at a direction's edge from
    // ever turning the band round again.
    const float bound = 2 * std::numbers::pi_v<float> / step + 4;
    Vector3f next = turn(start);
    for (float count = 0; count < bound; ++count) {
        if (!(dot(next, endDir) < 0.1f || dot(cross(start, endDir), cross(endDir, next)) < 0))
            break;
        quad(start, next);
        start = next;
        next = turn(start);
    }
    quad(start, endDir);
}

void ArcDrawing::perform(ColorMapTextureShaderLinker& program, const Matrix4& sceneMatrix,
    const std::function<unsigned(int slot)>& segmentTexture) const
{
    std::vector<float> joined;
    for (const Pass& pass : recorded) {
        const float blend[4] = { 1, 1, 1, pass.blendAlpha };
        program.setBlendColor(blend);
        program.useProgram();
        program.setForegroundColorArr4(pass.foreground.data());
        program.setBackgroundColorArr4(pass.background.data());
        program.setTexture(segmentTexture(pass.textureSlot));
        program.setSceneMatrix(sceneMatrix.m.data());
        if (pass.strips.empty())
            continue;
        if (pass.fan) {
            pointAt(program, pass.vertices.data());
            int first = 0;
            for (const int count : pass.strips) {
                glDrawArrays(GL_TRIANGLE_FAN, first, count);
                first += count;
            }
            continue;
        }
        const std::vector<float>& strip = pass.strips.size() == 1 ? pass.vertices : joinStrips(pass, joined);
        pointAt(program, strip.data());
        glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(strip.size() / 4));
    }
}
