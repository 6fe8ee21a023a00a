#include "app/drawing/LineQuadRenderer.h"

#include "app/drawing/GeometryMisc.h"
#include "app/drawing/MainDrawView.h"
#include "app/glview/GLKMatrixSystem.h"
#include "app/glview/ShaderLinker.h"

#include <GLES2/gl2.h>

namespace {

constexpr int kStripStride = 4 * sizeof(float);

} // namespace

LineQuadRenderer::LineQuadRenderer(MainDrawView& canvas, ColorMapTextureShaderLinker& program, bool dashed,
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
    if (!ready)
        setUpProgram();
    auto& model = canvas.modelMatrix();
    matrixSystemPush(model);
    matrixSystemMultiplyFrame(
        model, quad.origin.x, quad.origin.y, quad.origin.z, quad.length.x, quad.length.y, quad.width.x, quad.width.y);
    program.setTexture(DrawObject::segmentTexture(quad.slot));
    const Matrix4 scene = canvas.currentProjectionModelMatrix();
    program.setSceneMatrix(scene.m.data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    matrixSystemPop(model);
}

void LineQuadRenderer::setUpProgram()
{
    program.useProgram();
    const float* strip = GeometryMisc::squareTexturedHalfBuffer();
    const float* textureStrip = dashed ? GeometryMisc::squareTexturedBuffer() : strip;
    program.pushPositionCoordinates(2, kStripStride, strip);
    program.pushTextureCoordinates(kStripStride, textureStrip + 2);
    program.setBackgroundColorArr4(background.data());
    program.setForegroundColorArr4(foreground.data());
    ready = true;
}
