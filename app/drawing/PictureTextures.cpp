/*
 * Answers from the map first and runs the loader and the upload only on a name's first request
 * since the last `clear`.
 */
#include "app/drawing/PictureTextures.h"

#include "app/glview/TextureHelpers.h"

#include "kit/foundation/Log.h"

PictureTextures::PictureTextures(Loader loader)
    : loader(std::move(loader))
{
}

unsigned PictureTextures::texture(const std::string& name)
{
    if (name.empty())
        return 0;
    if (const auto found = made.find(name); found != made.end())
        return found->second;
    unsigned texture = 0;
    const auto image = loader(name);
    if (!image || !loadTextureFromImage(texture, &*image)) {
        kit::logWarning("picture " + name + " is missing; drawn without it");
        // Makes sure a failed upload is stored as 0, the value `clear` skips.
        texture = 0;
    }
    made.emplace(name, texture);
    return texture;
}

void PictureTextures::clear()
{
    for (auto& [name, texture] : made)
        if (texture != 0)
            deleteCountedTexture(texture);
    made.clear();
}
