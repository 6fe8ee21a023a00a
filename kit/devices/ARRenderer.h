#pragma once

#include "kit/devices/ARScene.h"
#include "kit/devices/ARSession.h"
#include "kit/graphics/Image.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace kit {

// One shape to draw: a copy of its geometry (the scene may change meanwhile) and its world
// transform.
struct ARDrawItem {
    ARGeometry geometry;
    Transform3D world;
};

// The visible shapes below `root`, their constraints resolved against `pointOfView`, farthest
// first: the scene is drawn over the camera picture without depth, so nearer shapes cover farther
// ones. Thread: main.
std::vector<ARDrawItem> collectDrawItems(const ARNode& root, const Transform3D& pointOfView);

// Draws the room as the viewport sees it, then the shapes, with OpenGL ES 2 into the bound
// framebuffer. Shapes are drawn double-sided in their diffuse colour; pictures (image planes,
// text faces) are textures, kept while they are drawn from frame to frame.
// Thread: the thread where its GL context is current; made, used and destroyed there.
class ARRenderer final {
public:
    ARRenderer();
    ~ARRenderer();
    ARRenderer(const ARRenderer&) = delete;
    ARRenderer& operator=(const ARRenderer&) = delete;

    bool isReady() const { return program != 0; }
    void draw(const ARRoom& room, const ARViewport& viewport, const std::vector<ARDrawItem>& items, int pixelWidth,
        int pixelHeight);

private:
    struct Texture {
        Image image; // keeps the pixels, whose address is the key
        unsigned name = 0;
        bool used = false;
    };
    unsigned textureFor(const Image& image);
    void drawTriangles(const std::vector<float>& vertices, const Transform3D& mvp, int mode, const Color& color,
        unsigned texture, unsigned primitive);

    unsigned program = 0;
    int positionAttribute = -1;
    int uvAttribute = -1;
    int mvpUniform = -1;
    int modeUniform = -1;
    int colorUniform = -1;
    int textureUniform = -1;
    int rulerStartUniform = -1;
    int rulerEndUniform = -1;
    std::map<const std::uint8_t*, Texture> textures;
    std::optional<Image> wallCard;
};

// Renders a frame off screen, on one shared thread with its own GL context, and waits for it (the
// main thread keeps serving posted work meanwhile). A black picture when GL cannot draw.
// Thread: any but that thread.
Image renderARFrameOffscreen(
    const ARRoom& room, const ARViewport& viewport, std::vector<ARDrawItem> items, int pixelWidth, int pixelHeight);

} // namespace kit
