#pragma once

#include "kit/foundation/Error.h"
#include "kit/graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kit {

// How stored pixels are turned for display; the codes are those stored in project files.
enum class ImageOrientation : std::uint8_t {
    up = 0,
    down = 1, // turned 180 degrees
    left = 2, // shown turned 90 degrees counter-clockwise
    right = 3, // shown turned 90 degrees clockwise
    upMirrored = 4,
    downMirrored = 5,
    leftMirrored = 6,
    rightMirrored = 7,
};

// Code 0-7 to an orientation; any other code is up.
ImageOrientation imageOrientationFromCode(int code);

// Caps that keep a hostile header from asking for gigabytes: a decoded image larger than either is
// refused before any pixel memory is taken.
struct ImageDecodeLimits {
    int maxSide = 16384;
    std::int64_t maxPixels = 50'000'000;
    std::int64_t maxFileBytes = 200'000'000;
};

// An immutable bitmap with a scale (points = pixels / scale) and a display orientation. Pixels are
// premultiplied 8-bit ARGB in native 32-bit words (Cairo's ARGB32, so B, G, R, A in memory on this
// little-endian platform), rows packed without padding. Copies share the pixels, so an Image is
// passed by value. Stretchable images carry cap insets (points) that nine-patch drawing keeps
// unscaled.
// Thread: any (immutable).
class Image final {
public:
    // `pixels` must hold width * height * 4 bytes of premultiplied ARGB32.
    static Image fromPixels(int width, int height, std::vector<std::uint8_t> pixels, double scale = 1,
        ImageOrientation orientation = ImageOrientation::up, bool opaque = false);

    // Whether the first bytes of a file carry the signature of a format `decode` reads: JPEG, PNG,
    // TIFF, GIF, BMP, ICO or XBM.
    static bool isDecodable(std::span<const std::uint8_t> header);
    // The size in pixels as displayed (turned by the orientation) that the header of a picture in
    // one of those formats gives, without decoding it; none when unreadable.
    static std::optional<Size> headerDisplaySize(std::span<const std::uint8_t> header);
    // When a JPEG's EXIF block says the picture was taken, as UTC seconds since 1970 (EXIF keeps no
    // time zone); none for other formats or without the date.
    static std::optional<double> exifCreationTime(std::span<const std::uint8_t> header);
    // JPEG, PNG, TIFF (first page), GIF (first frame), BMP, ICO (largest picture) or XBM, judged by
    // their signatures, never by a file name. A JPEG's EXIF orientation or a TIFF's orientation tag
    // becomes the image's orientation; the pixels stay as stored. Error domain "kit.image".
    // A JPEG may be decoded at 1/`reduction` of its size (2, 4 or 8), scaled while decoding, which is
    // far quicker for thumbnails; other formats come at their full size whatever it says.
    [[nodiscard]] static Expected<Image> decode(
        std::span<const std::uint8_t> bytes, const ImageDecodeLimits& limits = {}, int reduction = 1);
    // As decode; a name ending in "@2x" or "@3x" before its extension (or a "~" device suffix) gives
    // that scale.
    [[nodiscard]] static Expected<Image> decodeFile(
        const std::string& path, const ImageDecodeLimits& limits = {}, int reduction = 1);

    int pixelWidth() const { return width; }
    int pixelHeight() const { return height; }
    double scale() const { return imageScale; }
    ImageOrientation orientation() const { return imageOrientation; }
    // In points, as displayed: width and height swap for the left and right orientations.
    Size size() const;
    bool isOpaque() const { return opaque; }
    int bytesPerRow() const { return width * 4; }
    std::span<const std::uint8_t> pixels() const { return *pixelData; }
    // The pixels, not kept alive: a cache keyed by them sees when the last copy of the image went.
    std::weak_ptr<const std::vector<std::uint8_t>> weakPixels() const { return pixelData; }
    // Whether another copy shares the pixels (a view showing the image, a cache keeping it).
    bool sharesPixels() const { return pixelData.use_count() > 1; }
    // The pixel buffer of an image that no other copy shares, for a caller that makes its next
    // image of the same size into it (a frame that its layer has let go): reusing memory that is
    // already mapped spares the page faults of a new buffer of many megabytes. None, and the image
    // is let go all the same, while another copy still shares the pixels.
    static std::optional<std::vector<std::uint8_t>> takePixels(Image&& image);
    // Premultiplied R, G, B, A bytes, as GL wants them; `rgba` is resized and reused.
    void copyPremultipliedRGBA(std::vector<std::uint8_t>& rgba) const;

    // Maps stored pixel coordinates onto displayed pixel coordinates (the turn or mirror of the
    // orientation, within the displayed bitmap).
    AffineTransform orientationTransform() const;

    // The same pixels, re-wrapped; no pixel is touched.
    Image withScaleAndOrientation(double scale, ImageOrientation orientation) const;
    // The pixels turned and mirrored so that orientation up shows the same picture.
    Image upright() const;
    // The part inside `pixelRect` (pixel coordinates of the stored bitmap, made integral and clipped
    // to it), at scale 1 and orientation up; none when nothing is left.
    std::optional<Image> cropped(const Rect& pixelRect) const;
    // Resampled to the pixel size; scale and orientation kept. Sizes below 1 become 1.
    Image scaled(int pixelWidth, int pixelHeight) const;

    // Encodes the stored pixels (the orientation is not applied). Quality is 0 to 1. JPEG has no
    // alpha: transparent pixels come out as if laid over black.
    [[nodiscard]] Expected<std::vector<std::uint8_t>> jpegData(double quality) const;
    [[nodiscard]] Expected<std::vector<std::uint8_t>> pngData() const;

    // Nine-patch: the insets' areas keep their size when drawn larger, the middle stretches.
    Image resizable(const EdgeInsets& capInsets) const;
    // Caps of the given width and height and a one-point stretchable middle; a cap of 0 stretches
    // that whole axis.
    Image stretchable(double leftCapWidth, double topCapHeight) const;
    const EdgeInsets& capInsets() const { return insets; }
    bool isResizable() const { return insets != EdgeInsets {}; }

    // Same pixel buffer, scale, orientation and caps.
    bool operator==(const Image& other) const;

private:
    Image(int width, int height, std::shared_ptr<const std::vector<std::uint8_t>> pixels, bool opaque);

    int width = 0;
    int height = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> pixelData;
    double imageScale = 1;
    ImageOrientation imageOrientation = ImageOrientation::up;
    bool opaque = false;
    EdgeInsets insets;
};

} // namespace kit
