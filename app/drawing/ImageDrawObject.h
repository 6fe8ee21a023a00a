#pragma once

#include "app/drawing/FramedDrawObject.h"

#include "kit/graphics/Image.h"

#include <memory>
#include <mutex>
#include <optional>

class EditingPanelSlots;
class ObjectEditingPanel;
class TextureObject;

// A picture over the photo: an image inside a frame (rectangle, rounded rectangle or ellipse) with
// a border in one of the drawing colours (9: none), drawn at opacity 1 − transparency. Content type
// 0 cuts the frame to the image's aspect ratio after every resize and stretches the image over it;
// content type 1 lets the user shape the frame (snapped to a square when nearly one and the canvas
// snaps) and fills it with the image, cropped and centred. The front flag lets the canvas bring the
// picture above the other objects; without it the picture stays beneath them.
//
// The image is held once, as the bytes of its type-7 segment: PNG when inserted, as stored when
// loaded, and written back unchanged. Loading reads only the image's header; the texture is decoded
// from those bytes on the draw thread, so it shows exactly what the project file stores, and an
// image that does not decode there is drawn with "err.png". A picture without an image is drawn
// with "err.png" and writes no segment. A loaded picture whose image header cannot be read (damaged,
// over the decoder's limits, or not an image segment) keeps the segment it was loaded from and
// writes it back unchanged, so the user's image is never dropped from the file.
//
// Thread: see `FramedDrawObject`; `insertImage` and the style setters from the main thread too.
class ImageDrawObject final : public FramedDrawObject {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    // A picture on the rectangle spanned by two points, without image, in the style defaults'
    // border colour and frame shape, content type 0, opaque, not in front.
    static std::shared_ptr<ImageDrawObject> create(Vector3f a, Vector3f b);
    static std::shared_ptr<ImageDrawObject> createWithFrame(const kit::Rect& rect);
    explicit ImageDrawObject(Passkey);

    // The shared picture panels.
    static EditingPanelSlots& imageEditingViews();
    std::shared_ptr<ObjectEditingPanel> getImageEditingView();

    // Replaces the image, its segment and its size; the texture follows on the draw thread.
    void insertImage(const kit::Image& image);
    bool hasImage() const;
    // The inserted image's size in points; zero without image.
    kit::Size imageSize() const;
    std::int32_t contentType() const { return content; }
    void setContentType(std::int32_t type) { content = type; }
    float transparency() const { return alpha; }
    void setTransparency(float transparency) { alpha = transparency; }
    bool canBeInFront() const { return inFront; }
    void setCanBeInFront(bool front) { inFront = front; }

    // Where the image is sampled at a point of the image area (frame-local, centred, y towards the
    // top side; t = 0 is the image's top row): stretched over
    // the frame for content type 0 (and for any type without an image size), else filling it with
    // its aspect kept, centred.
    static Vector3f textureCoordinate(Vector3f position, kit::Size frame, std::int32_t contentType, double imageRatio);

    void controlPointTargetResize() override;
    void controlPointTargetCreate() override;

    // Draw thread.
    void draw() override;
    void refreshFrameBuffers();
    void generateTextureCoordinates();
    void setBorderColor();

    // None without image; the kept segment while the loaded image could not be read.
    std::optional<RawDataSegment> createRawDataSegment() override;
    [[nodiscard]] kit::Expected<void> loadFromRawDataSegment(const RawDataSegment& segment) override;

    // The image area's buffer with its texture coordinates (draw thread).
    const GeometryMiscRawBuffer& imageAreaBuffer() const { return frameBackgroundBuffer; }

protected:
    EditingPanelSlots& editingPanelSlots() override { return imageEditingViews(); }
    void refreshIfNeeded() override;

private:
    // Replaces a stale texture from the image segment, or with "err.png" when there is none.
    void refreshTexture();
    void drawImageArea(MainDrawView& canvas, const float* blend);
    void drawBorder(MainDrawView& canvas, const float* blend);

    mutable std::mutex imageLock;
    std::optional<RawDataSegment> imageSegment; // guarded by imageLock
    std::optional<RawDataSegment> unreadableSegment; // guarded by imageLock
    kit::Size size; // guarded by imageLock
    bool textureStale = false; // guarded by imageLock
    std::unique_ptr<TextureObject> mainTexture; // draw thread
    std::atomic<std::int32_t> content { 0 };
    std::atomic<float> alpha { 0 };
    std::atomic<bool> inFront { false };
};
