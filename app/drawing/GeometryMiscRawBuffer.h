#pragma once

#include "app/model/Vector3f.h"

#include <cstdint>
#include <vector>

class ShaderLinker;

// One built vertex buffer of a flat shape: positions (x, y, 0), texture coordinates (u, v, 0) for
// border strips only, the number of vertices to draw and the GL primitive (5 triangle strip, 6
// triangle fan). A new record is empty with mode 5. Owners rebuild it when their shape changes and
// `clear` it first; a cleared record that was not rebuilt draws nothing.
// Thread: its owner's (built on the draw thread or the main thread, drawn on the draw thread).
struct GeometryMiscRawBuffer {
    static constexpr std::uint32_t kTriangleStrip = 5;
    static constexpr std::uint32_t kTriangleFan = 6;

    // Frees both arrays; `count` and `mode` stay.
    void clear();
    // Hands the positions (two components, stride of one vector) to the program and draws `count`
    // vertices in `mode`. Texture coordinates are the caller's to hand over.
    void draw(ShaderLinker& program) const;

    std::uint32_t count = 0;
    std::vector<Vector3f> vertices;
    std::vector<Vector3f> textureCoordinates;
    std::uint32_t mode = kTriangleStrip;
};
