#pragma once

#include "app/capture/ARMeasureViewDelegate.h"
#include "app/capture/ArrowNode.h"
#include "kit/devices/ARSceneView.h"
#include "kit/foundation/Value.h"
#include "kit/graphics/Image.h"
#include "kit/ui/View.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// The camera result of an AR photo: the camera frame ("image", in the sensor's landscape pixels,
// cut to what the view showed), the view as shown without the crosshair ("previewImage") and the
// property-list part, whose "objects" holds one entry per line. All empty (no keys) where AR
// measuring is inert.
struct ARMeasureResult {
    std::optional<kit::Image> image;
    std::optional<kit::Image> previewImage;
    kit::Value dictionary = kit::Value(kit::Value::Dictionary {});
};

// Measures real distances with the camera: the scene view shows the room with a floating
// crosshair; taps start and end lines (`ArrowNode`), a line under the crosshair can be edited or
// deleted, and `saveAndStop` gives the camera result. Needs system 11: below it every operation
// does nothing and the result is empty.
//
// The scene view's rendering thread sends `rendererUpdateAtTime` each frame; unless paused it posts
// the frame work (`checkIfPointingAtArrow`, then `updateArrows`) to the main thread.
// Thread: main, except `rendererUpdateAtTime`.
class ARMeasureView final : public kit::View, public kit::ARSceneViewDelegate {
public:
    static constexpr float kCrosshairSize = 0.05f;
    static constexpr double kSampleOffset = 10; // points from the centre to the other four samples

    // System 11 or later and world tracking supported here.
    static bool isARAvailable();
    static std::shared_ptr<ARMeasureView> create(kit::Rect frame);
    ~ARMeasureView() override;

    void layoutSubviews() override;

    // Runs the session; until a frame finds a surface again `canMeasure` is NO.
    void start();
    void pause();
    void putArrowPoint();
    void beginEditing();
    void endEditing();
    void deleteSelectedArrow();
    void deleteAllArrows();
    ARMeasureResult saveAndStop();
    // The crosshair's world position: the average of the surface hits under five samples around
    // the view's centre; `found` tells whether the centre sample hit.
    kit::Vec3 worldPositionFromScreenPosition(bool* found);
    kit::Vec3 worldPositionFromScreenPosition() { return worldPositionFromScreenPosition(nullptr); }
    void checkIfPointingAtArrow();
    void updateArrows();

    // Scene view delegate.
    void rendererUpdateAtTime(double time) override; // rendering thread
    void sessionDidFailWithError(const kit::Error& error) override;
    void sessionWasInterrupted() override;
    void sessionInterruptionEnded() override;
    void sessionCameraDidChangeTrackingState(const kit::ARCamera& camera) override;

    // The platform's tracking states as the delegate hears them: 0 not available, 1 normal, 2 limited.
    static unsigned translatedTrackingState(int state);

    const std::shared_ptr<kit::ARNode>& pointerNode() const { return pointer; }
    bool isEditing() const { return editing; }
    bool isPaused() const { return paused.load(); }
    bool canMeasure() const { return measurable; }
    void setDelegate(std::weak_ptr<ARMeasureViewDelegate> value) { delegate = std::move(value); }
    // None below system 11.
    const std::shared_ptr<kit::ARSceneView>& sceneView() const { return scene; }
    const std::shared_ptr<ArrowNode>& currentArrowNode() const { return current; }
    std::shared_ptr<ArrowNode> highlightedArrowNode() const { return highlighted.lock(); }
    const std::vector<std::shared_ptr<ArrowNode>>& arrowNodes() const { return arrows; }

    explicit ARMeasureView(kit::Rect frame); // through `create`

private:
    void setup();

    std::shared_ptr<kit::ARNode> pointer;
    bool editing = false;
    // Written here, read on the rendering thread.
    std::atomic<bool> paused = true;
    bool measurable = false;
    std::weak_ptr<ARMeasureViewDelegate> delegate;
    std::shared_ptr<kit::ARSceneView> scene;
    std::shared_ptr<ArrowNode> current;
    std::weak_ptr<ArrowNode> highlighted;
    std::vector<std::shared_ptr<ArrowNode>> arrows;
};
