/*
 * Looks up named pictures through the shared FMSDCont cache and derives new images from given
 * ones. The derived images come back as results, and the image passed in is left as it was.
 */
#include "app/foundation/ImageExtensions.h"

#include "app/foundation/FMSDCont.h"

#include <string>

std::optional<kit::Image> imageNamedPng(std::string_view name)
{
    constexpr int kPlainTheme = 1; // no theme suffix and no fall-back
    auto& library = FMSDCont::shared();
    if (library.iPad()) {
        // A tablet without a picture of its own falls through to the plain name below.
        if (auto image = library.imageNamedCached(std::string(name) + "@iPad.png", kPlainTheme))
            return image;
    }
    return library.imageNamedCached(std::string(name) + ".png", kPlainTheme);
}

std::optional<kit::Image> croppedForAspectRatio(const kit::Image& image, double ratio)
{
    const double w = image.size().width;
    const double h = image.size().height;
    const double width = h / ratio;
    return image.cropped(kit::Rect::make((w - width) / 2, 0, width, h));
}

kit::Image makeUIImageFromCIImage(const kit::Image& image)
{
    // The orientation is overwritten, not applied, so the pixels stay in their stored order.
    return image.withScaleAndOrientation(1, kit::ImageOrientation::up);
}
