#pragma once

#include "app/drawing/DrawObject.h"
#include "app/glview/GLKMatrixSystem.h"
#include "app/model/ArcGeometry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ColorMapTextureShaderLinker;

// One frame of an angle arc, worked out before any GL call: the passes of the two-colour texture
// program in drawing order (legs, vertex join and leg caps, end-piece outlines, the arc band with
// the gap around a label on the arc, end-piece fills) and where the label goes. Everything is in the
// canvas's GL coordinates; sizes drawn are screen-constant through the scale u.
//
// The band runs clockwise from the origin leg to the end leg in quads about 0.01 × u long. End
// pieces are plain for shape 0; for the other shapes they point outward, except on an acute angle
// whose arc chord is too short for two of them and the label, where they are inverted and the band
// runs to the legs unshortened. Shape 2 draws legs, join and leg caps at 0.3 of their alpha and its
// legs without the gap where the arc crosses them.
// Thread: built anywhere; `perform` on the canvas's draw thread with its context current.
class ArcDrawing final {
public:
    enum class EndPieceMode { plain, outward, inverted };

    struct Input {
        ArcGeometry geometry;
        ArcShape arcShape = ArcShape::normal;
        // u: 1 / the editing zoom, at most the arc's maxScale.
        float scale = 1;
        // The label's size in GL units, (0, 0) when its text is empty.
        float labelWidth = 0;
        float labelHeight = 0;
        // The label sits on the arc: label position 0 in use and a text that is not empty.
        bool labelOnArc = false;
        RGBAColor foreground {};
        RGBAColor background {};
    };

    // Vertices of (x, y, s, t), drawn one after another as triangle strips (fans when `fan`) of the
    // lengths in `strips`.
    struct Pass {
        std::string part;
        int textureSlot = 1;
        RGBAColor foreground {};
        RGBAColor background {};
        float blendAlpha = 1;
        bool fan = false;
        std::vector<int> strips;
        std::vector<float> vertices;

        int vertexCount() const { return static_cast<int>(vertices.size() / 4); }
    };

    // The label's basis: a label point (p, q) lands at origin + p × xAxis × scale + q × yAxis × scale.
    struct LabelPlacement {
        Vector3f origin;
        Vector3f xAxis;
        Vector3f yAxis;
        float scale = 1;
    };

    explicit ArcDrawing(const Input& input);

    const std::vector<Pass>& passes() const { return recorded; }
    EndPieceMode endPieceMode() const { return mode; }
    const LabelPlacement& label() const { return labelPlacement; }

    // Draws every pass with the canvas's colour-map program, the scene matrix and the segment texture
    // of each slot.
    void perform(ColorMapTextureShaderLinker& program, const Matrix4& sceneMatrix,
        const std::function<unsigned(int slot)>& segmentTexture) const;

    // One piece of band around `center` of radius `radius` and width `width`, clockwise from the
    // direction of `origin` to that of `end`, as 4-vertex strips appended to `pass`.
    static void drawArcWithOrigin(
        Pass& pass, Vector3f origin, Vector3f end, Vector3f center, float radius, float scale, float width);

private:
    struct EndPiece {
        float length;
        float height;
        float offset;
        int textureSlot;
    };

    EndPieceMode chooseEndPieceMode() const;
    EndPiece endPiece() const;
    void addLeg(const char* part, Vector3f direction, Vector3f armEnd);
    void addJoin();
    void addLegCaps();
    void addEndPieces(const std::string& part, const RGBAColor& foreground, const RGBAColor& background);
    void addBand();
    void placeLabel();
    Pass& beginPass(std::string part, int textureSlot, const RGBAColor& foreground, const RGBAColor& background);

    Input in;
    std::vector<Pass> recorded;
    EndPieceMode mode = EndPieceMode::plain;
    LabelPlacement labelPlacement;
    // Quantities of the frame.
    float width = 0;
    float halfWidth = 0;
    Vector3f eDir, oDir, ePerp, oPerp, ea, pa, mitre;
    float legGap = 0;
    float legAlpha = 1;
};
