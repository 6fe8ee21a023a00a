#pragma once

#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"

#include <string>

// Counted GL textures and the uploads that make them. Every texture is counted from creation to
// deletion, and creating or deleting one in any context but the live canvas's is logged. Uploads
// stretch the image over power-of-two sides, each capped at 2^kMaxTextureSizeExponent; a photo's
// texture keeps the photo's own sides.
// Thread: the thread that runs the canvas's cycles, with its context current.

// The largest texture side is 2^(power class + 9); every device of this system is of power class 2.
inline constexpr int kMaxTextureSizeExponent = 11;
inline constexpr int kMaxTextureSide = 1 << kMaxTextureSizeExponent;

// The smallest power of two not below `pixelSide` (1 for 0 or 1), capped at `limit` (a power of
// two no larger than the largest texture side).
int textureSideForPixelSide(int pixelSide, int limit = kMaxTextureSide);

// The image stretched over the sides its texture takes (the same image when it has them), as
// `loadTextureFromImage` uploads it: a caller that keeps the result uploads it without stretching.
kit::Image imageStretchedForTexture(const kit::Image& image, int sideLimit = kMaxTextureSide);

void createCountedTexture(unsigned& texture);
// Deletes a non-zero texture and sets the name to 0; a name of 0 changes nothing but the log.
void deleteCountedTexture(unsigned& texture);
// Stops counting a texture whose context is gone (and took the texture with it); sets the name to 0.
void forgetCountedTexture(unsigned& texture);
int liveTextureCount();

// Upload of an image file, wrapping with repeat. False, with the reasons logged, when the file
// gives no image. `textureSize`, when given, receives the texture's sides.
bool loadTextureFromFile(unsigned& texture, const std::string& path, kit::Size* textureSize = nullptr);
// Upload of an image in memory (null: nothing made, false), clamped to the edges, its sides capped
// at `sideLimit` (see `textureSideForPixelSide`).
bool loadTextureFromImage(
    unsigned& texture, const kit::Image* image, kit::Size* textureSize = nullptr, int sideLimit = kMaxTextureSide);
// Upload of a photo, clamped to the edges, at the picture's own pixel sides where both are within
// `sideLimit` (OpenGL ES 2 samples a texture of any sides that has no mipmaps), else shrunk once,
// its aspect kept, to fit inside it: the picture is never stretched on the way. A `texture` that
// already has the new sides (`textureSize`, as this call last set it) takes the new pixels into
// its storage; any other is replaced. False, with nothing changed, for a null image.
bool loadPhotoTexture(unsigned& texture, kit::Size& textureSize, const kit::Image* image, int sideLimit);
