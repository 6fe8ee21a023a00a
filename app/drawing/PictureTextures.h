#pragma once

#include "kit/graphics/Image.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

// Textures made from named pictures for the GL context that is current: each name is looked up
// once. A picture that cannot be found (or not uploaded) is remembered as missing with one log
// line and answered 0 from then on, so a frame never retries it; `clear` deletes the textures and
// forgets the misses, for a new context.
// Thread: the canvas's draw thread, with its context current.
class PictureTextures final {
public:
    using Loader = std::function<std::optional<kit::Image>(const std::string& name)>;

    explicit PictureTextures(Loader loader);
    PictureTextures(const PictureTextures&) = delete;
    PictureTextures& operator=(const PictureTextures&) = delete;

    // The picture's texture; 0 for the empty name and for a missing picture.
    unsigned texture(const std::string& name);
    void clear();

private:
    Loader loader;
    std::map<std::string, unsigned> made; // 0: missing
};
