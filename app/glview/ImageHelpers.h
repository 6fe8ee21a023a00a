#pragma once

#include "kit/graphics/Image.h"

#include <cstdint>
#include <span>

// Turning and scaling of photos before they become a project's photo or a texture. Pixel sides are
// those of the stored pixels, before the orientation applies. Results have scale 1.
// Thread: any (no GL).

struct PixelSize {
    int width = 0;
    int height = 0;

    bool operator==(const PixelSize&) const = default;
};

// The sides of a new project's photo: shrunk so that neither side passes 5000 pixels. Each factor
// 5000 / side is taken in single precision, as stored photos have always been sized, so 6000 × 4000
// becomes 4999 × 3333.
PixelSize normalizedProjectImageSize(int pixelWidth, int pixelHeight);

// A new project's photo: the source as displayed, its orientation applied to the pixels once and
// for all (orientation up), at most 5000 pixels a side. From here on the editor, the thumbnail and
// every export show the stored pixels alike. An upright source that fits comes back unchanged.
kit::Image normalizeNewProjectImage(const kit::Image& image);
// Whether encoded picture bytes already are a new project's photo in its normal form, so that the
// project may store them as they are: a JPEG (the format a project keeps its photo in) whose
// header asks for no turn and gives sides the normal form keeps. Only the header is read.
bool isNewProjectImageDataInNormalForm(std::span<const std::uint8_t> bytes);
// The source as displayed, orientation up.
kit::Image imageRedrawnUpright(const kit::Image& image);
// A landscape (or square) source turned into portrait pixels: a quarter turn counter-clockwise
// (none for a square), then half a turn more when `halfTurn`; orientation up. A portrait source
// comes back unchanged.
kit::Image imageTurnedToPortrait(const kit::Image& image, bool halfTurn);
// Stretched to `width` × `height` as displayed: the stored pixels take the swapped sides when they
// are turned against the display. The orientation is kept. For shrinking.
kit::Image imageResizedKeepingOrientation(const kit::Image& image, double width, double height);
