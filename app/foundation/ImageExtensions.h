#pragma once

#include "kit/graphics/Image.h"

#include <optional>
#include <string_view>

// Small picture operations that several screens share. Thread: any.

// The picture "name@iPad.png" on a tablet when there is one, else "name.png", through the cache of
// named pictures (size variants chosen for the device, no theme).
std::optional<kit::Image> imageNamedPng(std::string_view name);

// The horizontal middle of the image with the aspect ratio `ratio` (width over height) at its full
// height, cut from the stored bitmap with the image's point sizes as pixel coordinates; scale 1,
// upright. None when nothing is left.
std::optional<kit::Image> croppedForAspectRatio(const kit::Image& image, double ratio);

// A bitmap of the AR session's camera image, as the AR measuring screen draws it: its whole
// extent at scale 1, upright as stored.
kit::Image makeUIImageFromCIImage(const kit::Image& image);
