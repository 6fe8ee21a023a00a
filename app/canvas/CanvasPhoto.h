#pragma once

#include "app/glview/TextureHelpers.h"
#include "app/model/RawDataSegment.h"

#include "kit/foundation/Error.h"
#include "kit/graphics/Image.h"

#include <memory>
#include <optional>

// The canvas's photo. Read from a project file it keeps the photo segment as stored, so a save
// writes the same bytes again without encoding the photo, and decodes only the picture its texture
// needs: the texture is never larger than 2^kMaxTextureSizeExponent a side (a thumbnail's canvas
// asks for less), so the JPEG decoder's own 1/2, 1/4 or 1/8 scaling serves wherever the reduced
// picture keeps more than half of each power-of-two side the full-size photo would fill, and the
// texture takes that picture at its own sides, unscaled. The full-size pixels (48 MB for 12 megapixels) are decoded
// only when asked for and never kept. Made from a picture (the library, the camera, the error picture) it holds that
// picture, until a save stores it (`storedAs`). The pixel size and the orientation are those of the stored photo,
// whichever picture is held. Thread: any (immutable; copies share the bytes and the pixels).
class CanvasPhoto final {
public:
    // The photo of a photo segment, decoded for a texture whose sides are capped at
    // `textureSideLimit`; none when it holds no picture, or one that does not decode; an error when
    // the segment is damaged.
    [[nodiscard]] static kit::Expected<std::optional<CanvasPhoto>> fromSegment(
        RawDataSegment segment, int textureSideLimit = kMaxTextureSide);
    explicit CanvasPhoto(kit::Image picture);

    kit::Size pixelSize() const { return pixels; }
    kit::ImageOrientation orientation() const { return tag; }
    // The picture the texture is made from, tagged with the photo's orientation; none once a held
    // picture was let go by `storedAs`.
    const std::optional<kit::Image>& texturePicture() const { return texture; }
    // The full-size photo, tagged with its orientation: the held picture, or decoded now from the
    // segment; none when it no longer decodes.
    std::optional<kit::Image> image() const;
    // The photo segment: the stored one, or the held picture encoded now.
    RawDataSegment segment() const;
    // Whether the photo is held as its stored segment.
    bool isStored() const { return stored != nullptr; }
    // The same photo held as `segment`, which stores it: the full-size picture is let go, so the
    // texture must already be made from it.
    CanvasPhoto storedAs(RawDataSegment segment) const;
    // The photo as a canvas keeps it once the texture is made: a stored photo lets its texture
    // picture go; a held picture is the photo itself and stays.
    CanvasPhoto withoutTexturePicture() const;

private:
    CanvasPhoto(std::shared_ptr<const RawDataSegment> stored, std::optional<kit::Image> texture, kit::Size pixels,
        kit::ImageOrientation tag);

    std::shared_ptr<const RawDataSegment> stored; // null while a picture is held
    std::optional<kit::Image> texture; // the held picture, or the reduced decode of the stored one
    kit::Size pixels;
    kit::ImageOrientation tag = kit::ImageOrientation::up;
};
