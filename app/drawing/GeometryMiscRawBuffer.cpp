/*
 * Draws a record's positions with `glDrawArrays` and empties its arrays.
 */
#include "app/drawing/GeometryMiscRawBuffer.h"

#include "app/glview/ShaderLinker.h"

#include <GLES2/gl2.h>

#include <algorithm>

void GeometryMiscRawBuffer::clear()
{
    vertices = {};
    textureCoordinates = {};
}

void GeometryMiscRawBuffer::draw(ShaderLinker& program) const
{
    // `front()` on an empty vector is undefined, so an empty record returns before the program is
    // touched.
    if (vertices.empty())
        return;
    program.pushPositionCoordinates(2, sizeof(Vector3f), &vertices.front().x);
    // Never more than the array holds, whatever the owner set.
    const auto drawn = std::min<std::size_t>(count, vertices.size());
    glDrawArrays(static_cast<GLenum>(mode), 0, static_cast<GLsizei>(drawn));
}
