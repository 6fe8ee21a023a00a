/*
 * Draws a room with a floor, a ruler and a wall, then the AR scene's shapes over it, with OpenGL
 * ES 2. collectDrawItems flattens the node tree into a list, farthest first; with the depth test
 * off, the order of drawing alone decides what covers what. Pictures become textures that are kept
 * between frames and dropped after a frame that does not use them. Constructing, drawing with and
 * destroying the renderer all make GL calls, so its context must be current each time;
 * renderARFrameOffscreen keeps to that order for a single still.
 */
#include "kit/devices/ARRenderer.h"

#include "kit/devices/Camera.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/SerialQueue.h"
#include "kit/gl/FrameImage.h"
#include "kit/gl/GLContext.h"
#include "kit/gl/GLError.h"
#include "kit/gl/RenderTarget.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <numbers>

namespace kit {

namespace {

    // The attribute and uniform names in both shaders must match the strings the ARRenderer
    // constructor looks up.
    constexpr const char* kVertexShader = R"(
attribute vec3 a_position;
attribute vec2 a_uv;
uniform mat4 u_mvp;
varying vec2 v_uv;
void main()
{
    v_uv = a_uv;
    gl_Position = u_mvp * vec4(a_position, 1.0);
}
)";

    // Modes: 0 the colour, 1 a picture (stored B, G, R, A, premultiplied) tinted by the colour,
    // 2 the floor, whose texture coordinates are its world x and z.
    constexpr const char* kFragmentShader = R"(
precision highp float;
varying vec2 v_uv;
uniform int u_mode;
uniform vec4 u_color;
uniform sampler2D u_texture;
uniform vec2 u_rulerStart;
uniform vec2 u_rulerEnd;
void main()
{
    if (u_mode == 0) {
        gl_FragColor = u_color;
    } else if (u_mode == 1) {
        gl_FragColor = texture2D(u_texture, v_uv).bgra * u_color;
    } else {
        vec2 p = v_uv;
        if (length(p - u_rulerStart) < 0.012 || length(p - u_rulerEnd) < 0.012) {
            gl_FragColor = vec4(0.85, 0.05, 0.1, 1.0);
            return;
        }
        vec2 along = u_rulerEnd - u_rulerStart;
        float t = dot(p - u_rulerStart, along) / dot(along, along);
        vec2 nearest = u_rulerStart + clamp(t, 0.0, 1.0) * along;
        if (t >= 0.0 && t <= 1.0 && length(p - nearest) < 0.02) {
            gl_FragColor = fract(t * 100.0) < 0.12 ? vec4(0.1, 0.1, 0.1, 1.0) : vec4(0.95, 0.8, 0.1, 1.0);
            return;
        }
        vec2 cell = floor(p / 0.1);
        float dark = mod(cell.x + cell.y, 2.0);
        gl_FragColor = mix(vec4(0.62, 0.58, 0.52, 1.0), vec4(0.45, 0.41, 0.36, 1.0), dark);
    }
}
)";

    // Facets around a cone or cylinder, 15° each.
    constexpr int kSegments = 24;
    // Half the room's width: floor and wall run from x = −8 to 8, and the floor's near edge is at
    // z = 8.
    constexpr float kRoomExtent = 8;

    // Returns 0 on failure, which GL never gives a real shader, so the caller can test for it.
    unsigned compile(unsigned type, const char* source)
    {
        const unsigned shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[512] = {};
            glGetShaderInfoLog(shader, sizeof log, nullptr, log);
            logDebug(std::string("AR shader failed: ") + log);
            glDeleteShader(shader);
            return 0;
        }
        return shader;
    }

    // Five floats a vertex, position then texture coordinates. The stride and the vertex count in
    // drawTriangles rely on this layout.
    void addVertex(std::vector<float>& v, Vec3 p, float u, float w)
    {
        v.insert(v.end(), { p.x, p.y, p.z, u, w });
    }

    // Two triangles, a-b-c and a-c-d. The picture's first row of pixels is uploaded at texture
    // coordinate 0, which is why the top corners get 0 and the bottom ones 1.
    void addQuad(std::vector<float>& v, Vec3 a, Vec3 b, Vec3 c, Vec3 d)
    {
        // a bottom-left, b bottom-right, c top-right, d top-left; the picture's top row at d–c
        addVertex(v, a, 0, 1);
        addVertex(v, b, 1, 1);
        addVertex(v, c, 1, 0);
        addVertex(v, a, 0, 1);
        addVertex(v, c, 1, 0);
        addVertex(v, d, 0, 0);
    }

    // The side of a cone or cylinder along y, and the cap at its top radius.
    std::vector<float> roundShape(float topRadius, float bottomRadius, float height)
    {
        std::vector<float> v;
        // The shape is centred on its node's origin: a height of 2 runs from y = −1 to 1.
        const float top = height / 2;
        const float bottom = -height / 2;
        for (int i = 0; i < kSegments; ++i) {
            const float a0 = 2 * std::numbers::pi_v<float> * i / kSegments;
            // The last facet ends at 2π, where the first began, so the ring closes.
            const float a1 = 2 * std::numbers::pi_v<float> * (i + 1) / kSegments;
            const Vec3 t0 { topRadius * std::cos(a0), top, topRadius * std::sin(a0) };
            const Vec3 t1 { topRadius * std::cos(a1), top, topRadius * std::sin(a1) };
            const Vec3 b0 { bottomRadius * std::cos(a0), bottom, bottomRadius * std::sin(a0) };
            const Vec3 b1 { bottomRadius * std::cos(a1), bottom, bottomRadius * std::sin(a1) };
            // Two triangles for the side and one for the top cap; the bottom stays open. With a
            // top radius of 0 the cap and the second side triangle shrink to nothing and leave a
            // pointed cone. Texture coordinates are 0 because these shapes are drawn in plain
            // colour.
            for (const Vec3& p : { b0, b1, t1, b0, t1, t0, Vec3 { 0, top, 0 }, t0, t1 })
                addVertex(v, p, 0, 0);
        }
        return v;
    }

} // namespace

// Walks the tree from the root, pairs each visible geometry with its distance from the eye, sorts
// by that distance and then drops it. Distances of 1, 3 and 2 come out as 3, 2, 1, so nearer
// shapes are painted over farther ones.
std::vector<ARDrawItem> collectDrawItems(const ARNode& root, const Transform3D& pointOfView)
{
    std::vector<std::pair<float, ARDrawItem>> found;
    const Vec3 eye = ar::translationPart(pointOfView);
    // A lambda cannot name itself, so it is handed itself as `self` to recurse.
    auto walk = [&](auto& self, const ARNode& node) -> void {
        // Returning here skips the children too: a hidden node hides its whole subtree.
        if (node.hidden)
            return;
        if (node.geometry) {
            const Transform3D world = node.worldTransform(pointOfView);
            // The distance is to the node's origin, not to the nearest point of its shape.
            found.push_back({ (ar::translationPart(world) - eye).length(), ARDrawItem { *node.geometry, world } });
        }
        for (const auto& child : node.childNodes())
            self(self, *child);
    };
    walk(walk, root);
    // Stable, so nodes at equal distance keep their tree order and do not swap places from frame
    // to frame.
    std::ranges::stable_sort(found, [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<ARDrawItem> items;
    items.reserve(found.size());
    for (auto& [distance, item] : found)
        items.push_back(std::move(item));
    return items;
}

// Needs a current GL context. If the program fails to link it is reset to 0, and draw then stops
// after clearing.
ARRenderer::ARRenderer()
{
    const unsigned vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    const unsigned fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!vertex || !fragment)
        return;
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // The shaders are attached, so GL only marks them here and frees them together with the
    // program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        logDebug("AR shader program failed to link");
        glDeleteProgram(program);
        program = 0;
        return;
    }
    // Locations are settled by linking, so they can be asked for only now.
    positionAttribute = glGetAttribLocation(program, "a_position");
    uvAttribute = glGetAttribLocation(program, "a_uv");
    mvpUniform = glGetUniformLocation(program, "u_mvp");
    modeUniform = glGetUniformLocation(program, "u_mode");
    colorUniform = glGetUniformLocation(program, "u_color");
    textureUniform = glGetUniformLocation(program, "u_texture");
    rulerStartUniform = glGetUniformLocation(program, "u_rulerStart");
    rulerEndUniform = glGetUniformLocation(program, "u_rulerEnd");
}

// Must run while the context that made the textures and program is current, as the names mean
// nothing in another.
ARRenderer::~ARRenderer()
{
    for (auto& [key, texture] : textures)
        glDeleteTextures(1, &texture.name);
    if (program)
        glDeleteProgram(program);
}

// Finds or uploads the picture's texture. The key is the address of the pixels, so equal pictures
// in separate buffers get a texture each, and pixels changed in place would not be uploaded again.
unsigned ARRenderer::textureFor(const Image& image)
{
    const auto key = image.pixels().data();
    if (auto found = textures.find(key); found != textures.end()) {
        // Marks the texture so that the sweep at the end of draw spares it.
        found->second.used = true;
        return found->second.name;
    }
    Texture texture { image, 0, true };
    glGenTextures(1, &texture.name);
    glBindTexture(GL_TEXTURE_2D, texture.name);
    // GL's default minifying filter expects mipmaps, and none are made here.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GL ES 2 samples a picture whose sides are not powers of two, such as the 480 × 640 wall
    // card, only when it is clamped.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The bytes lie in B, G, R, A order but are uploaded as RGBA; the fragment shader swaps them
    // back with .bgra.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.pixelWidth(), image.pixelHeight(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
        image.pixels().data());
    // Read before the move below gives `texture` away.
    const unsigned name = texture.name;
    textures.emplace(key, std::move(texture));
    return name;
}

void ARRenderer::drawTriangles(const std::vector<float>& vertices, const Transform3D& mvp, int mode, const Color& color,
    unsigned texture, unsigned primitive)
{
    if (vertices.empty())
        return;
    // GL ES 2 accepts only GL_FALSE for transposing, so the numbers must already be in GL's order,
    // as glMatrix gives them.
    glUniformMatrix4fv(mvpUniform, 1, GL_FALSE, ar::glMatrix(mvp).data());
    glUniform1i(modeUniform, mode);
    const auto a = static_cast<float>(color.alpha);
    // Colours are premultiplied to suit the blend function set in draw: red at alpha 0.5 is sent
    // as (0.5, 0, 0, 0.5).
    glUniform4f(colorUniform, static_cast<float>(color.red) * a, static_cast<float>(color.green) * a,
        static_cast<float>(color.blue) * a, a);
    // Texture 0 means none, for the modes that do not sample.
    if (texture) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glUniform1i(textureUniform, 0);
    }
    constexpr GLsizei kStride = 5 * sizeof(float);
    // The pointers lead straight into `vertices`, with no GL buffer between, so the vector must
    // live until glDrawArrays has read it. Texture coordinates start three floats into each
    // vertex.
    glVertexAttribPointer(positionAttribute, 3, GL_FLOAT, GL_FALSE, kStride, vertices.data());
    glVertexAttribPointer(uvAttribute, 2, GL_FLOAT, GL_FALSE, kStride, vertices.data() + 3);
    // A quad's 30 floats make 6 vertices.
    glDrawArrays(primitive, 0, static_cast<GLsizei>(vertices.size() / 5));
}

// Paints back to front: floor, wall, then the items in the order given, which should be farthest
// first. The target must be bound and the context current.
void ARRenderer::draw(const ARRoom& room, const ARViewport& viewport, const std::vector<ARDrawItem>& items,
    int pixelWidth, int pixelHeight)
{
    glViewport(0, 0, pixelWidth, pixelHeight);
    glClearColor(0.16f, 0.18f, 0.22f, 1); // the dim space above the wall
    glClear(GL_COLOR_BUFFER_BIT);
    if (!program)
        return;
    glUseProgram(program);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE); // every shape is double-sided
    // Source colours are already multiplied by their alpha, so the source factor is one;
    // multiplying again would darken soft edges.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnableVertexAttribArray(positionAttribute);
    glEnableVertexAttribArray(uvAttribute);
    // Clears the marks that textureFor sets again during this frame; textures still unmarked at
    // the end are deleted.
    for (auto& [key, texture] : textures)
        texture.used = false;

    const Transform3D viewProjection = viewport.viewProjection();
    // The floor up to the wall, its texture coordinates its world x and z.
    {
        std::vector<float> floor;
        const float y = room.floorY;
        const float e = kRoomExtent;
        for (const auto& [x, z] :
            { std::pair { -e, e }, { e, e }, { e, room.wallZ }, { -e, e }, { e, room.wallZ }, { -e, room.wallZ } })
            addVertex(floor, { x, y, z }, x, z);
        // The fragment shader measures on the floor in world x and z. It draws a dot of radius
        // 0.012 at either end and a band reaching 0.02 to each side between them, with a dark tick
        // at every hundredth of the ruler's length. Elsewhere it draws a checkerboard of 0.1
        // squares.
        glUniform2f(rulerStartUniform, room.rulerStart.x, room.rulerStart.z);
        glUniform2f(rulerEndUniform, room.rulerEnd.x, room.rulerEnd.z);
        drawTriangles(floor, viewProjection, 2, Color::white(), 0, GL_TRIANGLES);
    }
    // The wall: plain, with the camera's test card in its middle.
    {
        const float top = room.floorY + room.wallHeight;
        // Three quarters of the wall's height is the card's full width, matching its 480 × 640
        // pixels: a wall 2.4 high gets a card 1.8 wide, 0.9 to each side.
        const float cardHalfWidth = room.wallHeight * 0.75f / 2;
        const float z = room.wallZ;
        std::vector<float> plain;
        // Two plain quads, left and right of the card, leave the middle open for it.
        addQuad(plain, { -kRoomExtent, room.floorY, z }, { -cardHalfWidth, room.floorY, z }, { -cardHalfWidth, top, z },
            { -kRoomExtent, top, z });
        addQuad(plain, { cardHalfWidth, room.floorY, z }, { kRoomExtent, room.floorY, z }, { kRoomExtent, top, z },
            { cardHalfWidth, top, z });
        drawTriangles(plain, viewProjection, 0, Color::rgb(0.78, 0.78, 0.74), 0, GL_TRIANGLES);
        // Made at the first frame and kept, so its pixels stay at one address and textureFor finds
        // the same texture in later frames.
        if (!wallCard)
            wallCard = cameraTestCard(480, 640, 0);
        std::vector<float> card;
        addQuad(card, { -cardHalfWidth, room.floorY, z }, { cardHalfWidth, room.floorY, z }, { cardHalfWidth, top, z },
            { -cardHalfWidth, top, z });
        drawTriangles(card, viewProjection, 1, Color::white(), textureFor(*wallCard), GL_TRIANGLES);
    }
    // The scene over the camera picture.
    for (const auto& item : items) {
        const auto& g = item.geometry;
        // The item's own transform comes first, then the view and projection; swapped, shapes
        // would land in the wrong place.
        const Transform3D mvp = ar::inOrder({ item.world, viewProjection });
        switch (g.kind) {
        case ARGeometry::Kind::cone:
            drawTriangles(roundShape(g.topRadius, g.bottomRadius, g.height), mvp, 0, g.diffuse, 0, GL_TRIANGLES);
            break;
        case ARGeometry::Kind::cylinder:
            drawTriangles(roundShape(g.radius, g.radius, g.height), mvp, 0, g.diffuse, 0, GL_TRIANGLES);
            break;
        case ARGeometry::Kind::plane: {
            std::vector<float> quad;
            const float w = g.width / 2;
            const float h = g.height / 2;
            addQuad(quad, { -w, -h, 0 }, { w, -h, 0 }, { w, h, 0 }, { -w, h, 0 });
            // A picture is tinted white and so keeps its colours; without one the plane is filled
            // with its diffuse colour.
            if (g.contents)
                drawTriangles(quad, mvp, 1, Color::white(), textureFor(*g.contents), GL_TRIANGLES);
            else
                drawTriangles(quad, mvp, 0, g.diffuse, 0, GL_TRIANGLES);
            break;
        }
        case ARGeometry::Kind::text: {
            // Text is drawn from its picture, so without one there is nothing to show.
            if (!g.contents)
                break;
            std::vector<float> face;
            const float z = g.extrusionDepth;
            // Only the front face is drawn, moved forward by the extrusion depth. Unlike a plane,
            // text starts at its origin and extends right and up, and its picture is tinted by the
            // diffuse colour.
            addQuad(face, { 0, 0, z }, { g.width, 0, z }, { g.width, g.height, z }, { 0, g.height, z });
            drawTriangles(face, mvp, 1, g.diffuse, textureFor(*g.contents), GL_TRIANGLES);
            break;
        }
        }
    }
    glDisableVertexAttribArray(positionAttribute);
    glDisableVertexAttribArray(uvAttribute);
    // Pictures no longer drawn give their textures back.
    for (auto it = textures.begin(); it != textures.end();) {
        if (it->second.used) {
            ++it;
            continue;
        }
        glDeleteTextures(1, &it->second.name);
        // erase returns the next entry, which is why the iterator is not advanced as well.
        it = textures.erase(it);
    }
    gl::checkGLError();
}

// Returns an opaque black picture when there is no context or the framebuffer is incomplete, so
// the caller gets an image of the size asked for either way.
Image renderARFrameOffscreen(
    const ARRoom& room, const ARViewport& viewport, std::vector<ARDrawItem> items, int pixelWidth, int pixelHeight)
{
    // Stills and snapshots are rare: each gets a context of its own, made and let go on the thread
    // it is current on.
    static SerialQueue queue("ar.offscreen");
    // The cast comes first so that the product is computed in size_t and not in int.
    std::vector<std::uint8_t> black(static_cast<std::size_t>(pixelWidth) * pixelHeight * 4, 0);
    // Every fourth byte is a pixel's alpha: 3, 7, 11 and so on.
    for (std::size_t i = 3; i < black.size(); i += 4)
        black[i] = 0xff;
    Image result = Image::fromPixels(pixelWidth, pixelHeight, std::move(black), 1, ImageOrientation::up, true);
    // Waits for the work to finish, which is what lets it capture the arguments and `result` by
    // reference.
    queue.dispatchSync([&] {
        auto made = gl::GLContext::create();
        if (!made || !(*made)->makeCurrent()) {
            logDebug("the AR stand-in cannot draw: no GL context");
            return;
        }
        {
            // The inner scope destroys the target and the renderer before the context is let go
            // below, as their GL objects can be deleted only while it is current.
            ARRenderer renderer;
            auto target = gl::RenderTarget::create(pixelWidth, pixelHeight);
            if (target->status() == GL_FRAMEBUFFER_COMPLETE) {
                target->bind();
                renderer.draw(room, viewport, items, pixelWidth, pixelHeight);
                gl::FrameImage frame;
                target->readPixels(frame);
                result = gl::imageFromFrame(frame, 1);
            }
        }
        (*made)->clearCurrent();
    });
    return result;
}

} // namespace kit
