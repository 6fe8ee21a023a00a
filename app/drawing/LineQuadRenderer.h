#pragma once

#include "app/drawing/DrawObject.h"
#include "app/model/LineTessellation.h"

class MainDrawView;
class ColorMapTextureShaderLinker;

// Draws a line's quads on the canvas with the colour-map program: each one the constant textured
// strip placed by the model matrix and coloured from its segment texture, so nothing is allocated.
// The program is set up with the first quad, so a line that draws no piece leaves it alone. Dashes
// take the strip's reversed texture coordinates: the dash picture is drawn upside down.
// Thread: the canvas's draw thread, with its context current.
class LineQuadRenderer final : public LineQuadSink {
public:
    LineQuadRenderer(MainDrawView& canvas, ColorMapTextureShaderLinker& program, bool dashed,
        const RGBAColor& background, const RGBAColor& foreground);

    void quad(const LineQuad& quad) override;

private:
    void setUpProgram();

    MainDrawView& canvas;
    ColorMapTextureShaderLinker& program;
    const bool dashed;
    const RGBAColor background;
    const RGBAColor foreground;
    bool ready = false;
};
