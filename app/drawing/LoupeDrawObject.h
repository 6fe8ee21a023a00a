#pragma once

#include "app/drawing/DrawObject.h"
#include "app/foundation/MainEditingStaticObjectContainerProtocol.h"
#include "app/model/Vector3f.h"
#include "kit/graphics/Geometry.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace kit {
class Touch;
}

// A magnifier shown while a finger drags a point: an off-screen framebuffer with a square RGBA
// texture into which the canvas renders the magnified scene, the two masks shared by all loupes
// that cut that picture to shape and frame it, a place code and an on-screen position that glides to
// a new place over four drawn frames. The canvas makes, places, renders into, draws and removes
// loupes; they are never stored in project files.
//
// Place codes 0 to 3 are the canvas's four places; 4, a new loupe's code, is no place: an animated
// move is ignored and the canvas draws the loupe nowhere. The texture side follows the screen's pixel
// density: 256 on a phone, 512 on an iPad, doubled on a high-density screen.
//
// `createBuffers` makes the framebuffer and its texture, and on first use after start-up or after a
// flush of the canvas's GL-bound objects the two masks ("loupeForegroundMask.png",
// "loupeAlphaMask2.png"), registering this loupe (which the registry keeps until then) so that the
// flush releases them. A framebuffer the
// driver does not accept as complete is freed at once: the loupe stays without buffers (the canvas
// asks again next frame) and draws nothing. Every drawing operation draws nothing without a texture
// or a canvas. Destroying the loupe frees its framebuffer and texture.
//
// Thread: every GL operation, and destruction, on the canvas's draw thread with its context current;
// the canvas's touch handling sets the flags, touch, touch point and location from the main thread.
class LoupeDrawObject final : public DrawObject, public MainEditingStaticObjectContainerProtocol {
public:
    static constexpr std::int32_t kNoPlace = 4;

    // The texture side for this device.
    LoupeDrawObject();
    // A loupe of another texture side.
    explicit LoupeDrawObject(std::int32_t resolution);
    ~LoupeDrawObject() override;

    // 256 on a phone, 512 on an iPad, twice that on a high-density screen.
    static std::int32_t resolutionForDevice();

    // False when the framebuffer could not be made complete; nothing is then kept.
    bool createBuffers();
    void destroyBuffers();
    void bind();
    void setupViewport();
    void clear();
    // One step of the glide, then the loupe's picture as the square −1 to 1, into whatever
    // framebuffer is bound.
    void draw() override;
    // The alpha mask, into whatever framebuffer is bound.
    void seperateAlphaMask();
    // The foreground mask, into the loupe's own framebuffer.
    void appendMask();
    // Releases both shared masks; the next `createBuffers` makes them again.
    void releaseStaticObjects() override;

    // Glide: an animated move starts from where the loupe is drawn now (ignored while it has no
    // place); a move without glide jumps there and lets a running glide go on to its old end.
    void setCurrentPosition(Vector3f position, bool animated);
    // A quarter of the way per call until the end is reached.
    void move();
    Vector3f getCurrentPosition() const { return currentPosition; }
    float interpolationFactor() const { return factor; }

    std::int32_t resolution() const { return side; }
    bool buffersCreated() const { return created; }
    unsigned framebuffer() const { return framebufferName; }
    unsigned texture() const { return textureName; }

    std::shared_ptr<kit::Touch> assignedTouch() const { return touch.load(); }
    void setAssignedTouch(const std::shared_ptr<kit::Touch>& assigned) { touch.store(assigned); }
    // Where the assigned touch was last seen in the canvas view, kept by touch handling for the
    // draw thread, which cannot ask the touch itself.
    kit::Point assignedTouchPoint() const
    {
        std::lock_guard lock(touchPointMutex);
        return touchPoint;
    }
    void setAssignedTouchPoint(kit::Point point)
    {
        std::lock_guard lock(touchPointMutex);
        touchPoint = point;
    }
    Vector3f* assignedLocation() const { return location; }
    void setAssignedLocation(Vector3f* assigned) { location = assigned; }
    // The handle whose point the loupe shows, read as it is at each render: touch handling follows a
    // dragged point this way, since the draw thread moves the point while the loupe is shown.
    std::shared_ptr<ControllPoint> assignedHandle() const { return handle.load().lock(); }
    void setAssignedHandle(const std::shared_ptr<ControllPoint>& assigned) { handle.store(assigned); }
    bool shouldRefresh() const { return refresh; }
    void setShouldRefresh(bool should) { refresh = should; }
    bool shouldBeDeleted() const { return deleted; }
    void setShouldBeDeleted(bool should) { deleted = should; }
    bool dataCollected() const { return collected; }
    void setDataCollected(bool isCollected) { collected = isCollected; }
    std::int32_t loupePosition() const { return place; }
    void setLoupePosition(std::int32_t position) { place = position; }

    // Whether the shared masks exist (made by a `createBuffers`, gone after a flush).
    static bool masksLoaded();

private:
    void makeMasks();
    // The square −1 to 1 with `texture`, through the canvas's texture program.
    void drawSquare(unsigned texture);

    std::int32_t side;
    unsigned framebufferName = 0;
    unsigned textureName = 0;
    bool created = false;
    Vector3f startPosition;
    Vector3f endPosition;
    Vector3f currentPosition;
    float factor = 1;
    std::atomic<bool> refresh { false };
    std::atomic<bool> deleted { false };
    std::atomic<bool> collected { false };
    std::atomic<std::int32_t> place { kNoPlace };
    std::atomic<std::shared_ptr<kit::Touch>> touch;
    mutable std::mutex touchPointMutex; // guards `touchPoint`
    kit::Point touchPoint;
    std::atomic<Vector3f*> location { nullptr };
    std::atomic<std::weak_ptr<ControllPoint>> handle;
};
