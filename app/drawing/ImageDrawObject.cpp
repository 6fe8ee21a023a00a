/*
 * Shows a picture inside the movable frame, keeping it as encoded bytes until a texture is needed.
 * `insertImage` and `loadFromRawDataSegment` store bytes and size under `imageLock` and set
 * `textureStale`; the next `draw` rebuilds the buffers, decodes the bytes in `refreshTexture` and
 * paints the image area, then the border over its edge. `createRawDataSegment` writes the bytes
 * back with the frame's state. At most one of `imageSegment` and `unreadableSegment` is set, the
 * second holding a loaded record whose image was turned down.
 */
#include "app/drawing/ImageDrawObject.h"

#include "app/drawing/DefaultDrawObject.h"
#include "app/drawing/EditingPanelSlots.h"
#include "app/drawing/MainDrawView.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/glview/GLKMatrixSystem.h"
#include "app/glview/ShaderLinker.h"
#include "app/glview/TextureObject.h"
#include "app/model/ImageDrawRecord.h"
#include "app/model/RawDataSystem.h"

#include "kit/foundation/Log.h"

#include <algorithm>
#include <cmath>

namespace {

// Shape colour number for which `draw` leaves the border out.
constexpr std::int32_t kNoBorder = 9;
// The border texture of pictures: "lineSegmentDouble.png".
constexpr int kImageBorderTexture = 2;

// The size, as displayed, that an image segment's header gives, when the decoder would take the
// image on; none otherwise. Only the header is read: a project's pictures are decoded when their
// textures are made, and their bytes are written back as they were read.
std::optional<kit::Size> decodableImageSize(const RawDataSegment& image)
{
    if (image.isNotImage())
        return std::nullopt;
    const auto shown = RawDataSystem::imageHeaderSizeFromRawDataInMemory(image.data());
    if (!shown || !*shown)
        return std::nullopt;
    const kit::ImageDecodeLimits limits;
    const double width = (*shown)->width;
    const double height = (*shown)->height;
    // Phrased as a negation so that a NaN side is turned down as well. The product is taken in
    // doubles, where two large sides cannot overflow an integer.
    if (!(width >= 1 && height >= 1 && width <= limits.maxSide && height <= limits.maxSide
            && width * height <= static_cast<double>(limits.maxPixels)))
        return std::nullopt;
    return *shown;
}

// The image area's side when the frame is too small for one: an area this thin would vanish.
float areaSide(float side, bool tooSmall)
{
    return tooSmall ? 0.1f : side;
}

} // namespace

std::shared_ptr<ImageDrawObject> ImageDrawObject::create(Vector3f a, Vector3f b)
{
    return createWithFrame(rectFromPoints(a, b));
}

std::shared_ptr<ImageDrawObject> ImageDrawObject::createWithFrame(const kit::Rect& rect)
{
    // The handles need an object already owned by a `shared_ptr`, so they are made here and not in
    // the constructor. `setFrame` tessellates with the scale and frame type that the constructor
    // has set.
    auto picture = std::make_shared<ImageDrawObject>(Passkey());
    picture->createControllPoints(MoveGrip::sides);
    picture->setFrame(rect);
    picture->setCreationFrame(rect);
    return picture;
}

ImageDrawObject::ImageDrawObject(Passkey)
{
    setMaxScale(1.0f);
    // Content type and front flag are kept with the defaults but not given to new pictures.
    const auto& defaults = StaticDataContainer::shared().defaultImageDrawObject();
    setShapeColor(defaults.shapeColor());
    setFrameType(defaults.frameType());
}

EditingPanelSlots& ImageDrawObject::imageEditingViews()
{
    static EditingPanelSlots slots;
    return slots;
}

std::shared_ptr<ObjectEditingPanel> ImageDrawObject::getImageEditingView()
{
    return imageEditingViews().panelFor(shared_from_this());
}

void ImageDrawObject::insertImage(const kit::Image& image)
{
    // Encoding happens before the lock is taken, so a draw that needs the lock does not wait for
    // it.
    RawDataSegment segment = RawDataSystem::createRawDataSegmentWithPNGImage(image);
    std::lock_guard lock(imageLock);
    imageSegment = std::move(segment);
    // A leftover here would make `createRawDataSegment` go on returning the old record instead of
    // the new image.
    unreadableSegment.reset();
    size = image.size();
    textureStale = true;
}

bool ImageDrawObject::hasImage() const
{
    std::lock_guard lock(imageLock);
    return imageSegment.has_value();
}

kit::Size ImageDrawObject::imageSize() const
{
    std::lock_guard lock(imageLock);
    return size;
}

Vector3f ImageDrawObject::textureCoordinate(
    Vector3f position, kit::Size frame, std::int32_t contentType, double imageRatio)
{
    double across = frame.width;
    double down = frame.height;
    // Without an image size there is no aspect to keep, and the quotients would be NaN.
    if (contentType != 0 && imageRatio > 0 && std::isfinite(imageRatio)) {
        // The image covers the frame and its overhang is cut off evenly. For a 2 × 1 frame and a
        // square image, frame ratio 2 exceeds 1, `down` becomes 2, and `v` runs from 0.25 at the
        // top to 0.75 at the bottom. A narrower frame enlarges `across` and cuts columns instead.
        const double frameRatio = frame.width / frame.height;
        if (frameRatio > imageRatio)
            down = frame.height * frameRatio / imageRatio;
        else
            across = frame.width * imageRatio / frameRatio;
    }
    // Texture row 0 is the image's top row, which lies at the frame's top side (+y).
    return { static_cast<float>(position.x / across) + 0.5f, 0.5f - static_cast<float>(position.y / down), 0 };
}

void ImageDrawObject::controlPointTargetResize()
{
    const kit::Size image = imageSize();
    const auto canvas = drawLink();
    // Content type 0 stretches the image over the frame, so the frame itself takes the image's
    // aspect ratio. `changeCorners` recomputes the centre; only the last branch has to ask for it.
    if (contentType() == 0) {
        changeCorners([ratio = image.width / image.height](FrameCorners& c) { c.cutToAspectRatio(ratio); });
    } else if (canvas && canvas->viewModelTriggerEnabled(1)) {
        changeCorners([](FrameCorners& c) { c.snapToSquare(); });
    } else {
        recomputeCenter();
    }
}

void ImageDrawObject::controlPointTargetCreate()
{
    // The buffers belong to the draw thread, so their rebuild is queued there; without a canvas it
    // is left to `draw`.
    recomputeCenter();
    if (const auto canvas = drawLink())
        canvas->pushTargetSelectorPairToMainDrawThread<&ImageDrawObject::refreshFrameBuffers>(
            std::static_pointer_cast<ImageDrawObject>(shared_from_this()));
}

void ImageDrawObject::refreshIfNeeded()
{
    recomputeCenter();
    // A first version that ignores the zoom and gives the image area the full frame size;
    // `refreshFrameBuffers` replaces it in `draw`.
    const float u = maxScale();
    const kit::Size frame = getGLFrameSize();
    const BufferSize whole { static_cast<float>(frame.width), static_cast<float>(frame.height), 0.05f * u };
    tessellate(whole, 0.03f * u, whole);
    generateTextureCoordinates();
}

void ImageDrawObject::refreshFrameBuffers()
{
    // Dividing by the zoom keeps the border's thickness on screen, with `maxScale` as the upper
    // limit. At zoom 2 and `maxScale` 1, `u` is 0.5, the border 0.01 off the iPad, and a frame 1
    // wide gets an image area 0.992 wide.
    const float u = std::min(1 / DrawObject::editingZoom(), maxScale());
    const float border = u * (FMSDCont::shared().iPad() ? 0.0135f : 0.02f);
    const kit::Size frame = getGLFrameSize();
    const auto w = static_cast<float>(frame.width);
    const auto h = static_cast<float>(frame.height);
    // The image area is 0.4 border widths smaller than the frame on every side; the border covers
    // its edge.
    const float fw = w - 0.8f * border;
    const float fh = h - 0.8f * border;
    const float radius = 0.05f * u;
    BufferSize area { areaSide(fw, fw < 0.01f || fh < 0.01f), fh, 0 };
    // The sides must not go below zero here, because the rounded fill halves its radius until it
    // fits half the smaller side. A side of 0.005 with a border of 0.02 gives -0.011 and becomes
    // 0.1.
    if (frameType() == FrameCorners::kRoundedRectangle)
        area = { areaSide(fw, fw < 0.01f), areaSide(fh, fh < 0.01f), radius * 0.85f };
    tessellate({ w, h, radius }, border, area);
    generateTextureCoordinates();
}

void ImageDrawObject::generateTextureCoordinates()
{
    auto& area = frameBackgroundBuffer;
    if (area.vertices.empty())
        return;
    // Coordinates are measured against the frame, not the slightly smaller area, so the image is
    // trimmed under the border instead of shrunk: a stretched image on an area 0.992 wide in a
    // frame 1 wide shows `u` from 0.004 to 0.996.
    const kit::Size frame = getGLFrameSize();
    const kit::Size image = imageSize();
    const std::int32_t type = contentType();
    area.textureCoordinates.clear();
    area.textureCoordinates.reserve(area.vertices.size());
    for (const Vector3f& vertex : area.vertices)
        area.textureCoordinates.push_back(textureCoordinate(vertex, frame, type, image.width / image.height));
}

void ImageDrawObject::setBorderColor()
{
    const auto canvas = drawLink();
    if (!canvas)
        return;
    auto* program = canvas->shaderLinkercolorMapTexture();
    if (!program)
        return;
    const RGBAColor& color = DrawObject::shapeColor(shapeColor());
    program->setForegroundColorArr4(color.data());
    program->setBackgroundColorArr4(color.data());
}

void ImageDrawObject::refreshTexture()
{
    std::optional<RawDataSegment> segment;
    bool stale = false;
    {
        // The flag is cleared and the bytes copied in one locked step, and decoding follows
        // unlocked. An image inserted meanwhile sets the flag again and is picked up by the next
        // draw.
        std::lock_guard lock(imageLock);
        stale = std::exchange(textureStale, false);
        if (stale)
            segment = imageSegment;
    }
    if (stale) {
        // Dropped first, so that with no bytes, or bytes that fail to decode, `err.png` appears
        // instead of the previous image.
        mainTexture.reset();
        if (segment) {
            if (auto image = RawDataSystem::imageFromRawDataInMemory(segment->data()); image && *image)
                mainTexture = TextureObject::create(**image);
        }
    }
    if (!mainTexture)
        mainTexture = TextureObject::createWithName("err.png");
}

void ImageDrawObject::draw()
{
    const auto canvas = drawLink();
    if (!canvas)
        return;
    refreshFrameBuffers();
    refreshTexture();
    auto& model = canvas->modelMatrix();
    pushFrameOfReference(model);
    const float blend[] = { 1, 1, 1, 1 - transparency() };
    // Both painters return early on their own when something they need is absent, so the pop below
    // still balances the push.
    drawImageArea(*canvas, blend);
    if (shapeColor() != kNoBorder)
        drawBorder(*canvas, blend);
    matrixSystemPop(model);
}

void ImageDrawObject::drawImageArea(MainDrawView& canvas, const float* blend)
{
    const auto& area = frameBackgroundBuffer;
    if (area.textureCoordinates.empty())
        return;
    auto* program = canvas.shaderLinkerTexture();
    if (!program)
        return;
    program->setBlendColor(blend);
    program->useProgram();
    program->setTexture(mainTexture ? mainTexture->textureID() : 0);
    const Matrix4 scene = canvas.currentProjectionModelMatrix();
    program->setSceneMatrix(scene.m.data());
    program->pushTextureCoordinates(kTextureStride, &area.textureCoordinates.front().x);
    area.draw(*program);
    // The program comes from the canvas, so the fade must not stay behind for what is drawn with
    // it next.
    program->setBlendColor(kOpaque);
}

void ImageDrawObject::drawBorder(MainDrawView& canvas, const float* blend)
{
    if (frameBuffer.textureCoordinates.empty())
        return;
    auto* program = canvas.shaderLinkercolorMapTexture();
    if (!program)
        return;
    program->setBlendColor(blend);
    program->useProgram();
    program->setTexture(DrawObject::segmentTexture(kImageBorderTexture));
    setBorderColor();
    const Matrix4 scene = canvas.currentProjectionModelMatrix();
    program->setSceneMatrix(scene.m.data());
    program->pushTextureCoordinates(kTextureStride, &frameBuffer.textureCoordinates.front().x);
    frameBuffer.draw(*program);
    program->setBlendColor(kOpaque);
}

std::optional<RawDataSegment> ImageDrawObject::createRawDataSegment()
{
    ImageDrawRecord record;
    {
        std::lock_guard lock(imageLock);
        // The record goes back as it was loaded, so saving keeps image data that could not be
        // read.
        if (unreadableSegment)
            return unreadableSegment;
        if (!imageSegment)
            return std::nullopt;
        record.imageSegment = *imageSegment;
    }
    record.geometry = { creationFrame(), corners(), maxScale() };
    record.transparency = transparency();
    record.keptFrameType = keptFrameType;
    record.shapeColor = shapeColor();
    record.gravityOrientation = gravityOrientation();
    record.frameType = frameType();
    record.contentType = contentType();
    record.canBeInFront = canBeInFront();
    return record.write(normalization());
}

kit::Expected<void> ImageDrawObject::loadFromRawDataSegment(const RawDataSegment& segment)
{
    // A failed read returns before any setter runs, so the object keeps its earlier state.
    const auto record = ImageDrawRecord::read(segment, normalization());
    if (!record)
        return kit::Unexpected(record.error());
    setCreationFrame(record->geometry.frame);
    setCorners(record->geometry.corners);
    setMaxScale(record->geometry.maxScale);
    setTransparency(record->transparency);
    keptFrameType = record->keptFrameType;
    setShapeColor(record->shapeColor);
    setGravityOrientation(record->gravityOrientation);
    setFrameType(record->frameType);
    setContentType(record->contentType);
    setCanBeInFront(record->canBeInFront);
    const auto shown = decodableImageSize(record->imageSegment);
    std::lock_guard lock(imageLock);
    if (shown) {
        imageSegment = record->imageSegment;
        unreadableSegment.reset();
    } else {
        kit::logError("error readin image data!");
        imageSegment.reset();
        // The whole record is kept, not just its image part, since `createRawDataSegment` hands it
        // back in place of a new one.
        unreadableSegment = segment;
    }
    size = shown.value_or(kit::Size {});
    textureStale = true;
    // An unreadable image still counts as a successful load; the object takes the record's frame
    // and shows `err.png`.
    return {};
}
