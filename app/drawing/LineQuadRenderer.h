#pragma once

#include "app/drawing/DrawObject.h"
#include "app/glview/ShaderLinker.h"
#include "app/model/LineTessellation.h"

#include <array>

class MainDrawView;

// Draws a line's quads on the canvas with the line quad program, as many in one draw call as its
// buffer and texture units hold: a draw per quad made the driver copy its whole state each time.
// Each quad is the constant textured strip placed by the model matrix, its corners placed here as
// the program would have placed them, coloured from its segment texture; nothing is allocated. The
// quads keep their order, so overlapping translucent pieces blend as they did one draw each. Dashes
// take the strip's reversed texture coordinates: the dash picture is drawn upside down.
// Thread: the canvas's draw thread, with its context current.
class LineQuadRenderer final : public LineQuadSink {
public:
    LineQuadRenderer(MainDrawView& canvas, LineQuadShaderLinker& program, bool dashed, const RGBAColor& background,
        const RGBAColor& foreground);

    void quad(const LineQuad& quad) override;
    // Draws the quads held since the last draw; nothing when there are none.
    void draw();

private:
    struct Vertex {
        std::array<float, 4> position;
        std::array<float, 2> textureCoordinates;
        float piece;
    };
    static constexpr int kQuadCapacity = 64;

    // The texture's piece number in this batch; a texture the units no longer hold draws the batch
    // first.
    int pieceFor(unsigned texture);
    void setUpProgram();

    MainDrawView& canvas;
    LineQuadShaderLinker& program;
    const bool dashed;
    const RGBAColor background;
    const RGBAColor foreground;
    std::array<unsigned, LineQuadShaderLinker::kTextureUnits> textures {};
    int textureCount = 0;
    int quadCount = 0;
    std::array<Vertex, kQuadCapacity * 4> vertices {};
};
