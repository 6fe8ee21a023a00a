/*
 * Gathers quads into one vertex array on the CPU and sends them to GL in batches. A quad's corners
 * are transformed by the canvas matrix as it is added, and each corner carries the number of its
 * segment texture within the batch. A full vertex array or one texture too many sends the batch
 * early and starts an empty one. The last batch is not sent by itself, so the caller ends with
 * draw().
 */
#include "app/drawing/LineQuadRenderer.h"

#include "app/drawing/GeometryMisc.h"
#include "app/drawing/MainDrawView.h"
#include "app/glview/GLKMatrixSystem.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

constexpr int kStripStride = 4;
constexpr int kCornerCount = 4;

// Two triangles a quad, its strip's corners in the order the strip draws them (0 1 2, then 2 1 3),
// so each triangle is rasterised as it was drawn alone.
template <int Quads> constexpr std::array<std::uint16_t, Quads * 6> quadTriangles()
{
    // Corner numbers move on by four per quad: quad 1 gets 4 5 6, then 6 5 7. The highest index at
    // capacity is 63 * 4 + 3 = 255, well inside 16 bits.
    constexpr std::array<std::uint16_t, 6> kStripTriangles { 0, 1, 2, 2, 1, 3 };
    std::array<std::uint16_t, Quads * 6> indices {};
    for (int quad = 0; quad < Quads; ++quad)
        for (std::size_t corner = 0; corner < kStripTriangles.size(); ++corner)
            indices[static_cast<std::size_t>(quad) * kStripTriangles.size() + corner]
                = static_cast<std::uint16_t>(quad * kCornerCount + kStripTriangles[corner]);
    return indices;
}

} // namespace

LineQuadRenderer::LineQuadRenderer(MainDrawView& canvas, LineQuadShaderLinker& program, bool dashed,
    const RGBAColor& background, const RGBAColor& foreground)
    : canvas(canvas)
    , program(program)
    , dashed(dashed)
    , background(background)
    , foreground(foreground)
{
}

void LineQuadRenderer::quad(const LineQuad& quad)
{
    if (quadCount == kQuadCapacity)
        draw();
    // May draw the batch and set quadCount back to 0, so it must run before the write position is
    // worked out from quadCount below.
    const int piece = pieceFor(DrawObject::segmentTexture(quad.slot));
    auto& model = canvas.modelMatrix();
    matrixSystemPush(model);
    matrixSystemMultiplyFrame(
        model, quad.origin.x, quad.origin.y, quad.origin.z, quad.length.x, quad.length.y, quad.width.x, quad.width.y);
    const Matrix4 scene = canvas.currentProjectionModelMatrix();
    matrixSystemPop(model);
    const float* strip = GeometryMisc::squareTexturedHalfBuffer();
    // Positions come from the half buffer even for dashes; only the texture coordinates, the last
    // two of a point's four floats, change source.
    const float* textureStrip = dashed ? GeometryMisc::squareTexturedBuffer() : strip;
    Vertex* corners = vertices.data() + static_cast<std::ptrdiff_t>(quadCount) * kCornerCount;
    for (int corner = 0; corner < kCornerCount; ++corner) {
        const float* point = strip + corner * kStripStride;
        const float* texture = textureStrip + corner * kStripStride + 2;
        corners[corner]
            = { scene.transform(point[0], point[1], 0), { texture[0], texture[1] }, static_cast<float>(piece) };
    }
    ++quadCount;
}

int LineQuadRenderer::pieceFor(unsigned texture)
{
    const auto held = textures.begin() + textureCount;
    if (const auto found = std::find(textures.begin(), held, texture); found != held)
        return static_cast<int>(found - textures.begin());
    // Held quads refer to textures by number, so they are drawn before the table restarts; the new
    // texture then becomes piece 0.
    if (textureCount == LineQuadShaderLinker::kTextureUnits)
        draw();
    textures[static_cast<std::size_t>(textureCount)] = texture;
    return textureCount++;
}

void LineQuadRenderer::draw()
{
    static constexpr auto kTriangles = quadTriangles<kQuadCapacity>();
    if (quadCount == 0)
        return;
    setUpProgram();
    glDrawElements(GL_TRIANGLES, quadCount * 6, GL_UNSIGNED_SHORT, kTriangles.data());
    // Only the counts are cleared; old vertices and texture names stay until the next batch
    // overwrites them.
    quadCount = 0;
    textureCount = 0;
}

void LineQuadRenderer::setUpProgram()
{
    program.useProgram();
    constexpr int kStride = sizeof(Vertex);
    program.pushPositionCoordinates(4, kStride, vertices[0].position.data());
    program.pushTextureCoordinates(kStride, vertices[0].textureCoordinates.data());
    program.pushPieces(kStride, &vertices[0].piece);
    program.setPieceTextures({ textures.data(), static_cast<std::size_t>(textureCount) });
    program.setBackgroundColorArr4(background.data());
    program.setForegroundColorArr4(foreground.data());
}
