#pragma once

#include "kit/devices/ARScene.h"
#include "kit/devices/ARSession.h"
#include "kit/ui/View.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kit {

// A node under a view point, where its bounding box was hit, nearest first.
struct ARNodeHit {
    std::shared_ptr<ARNode> node;
    Vec3 worldCoordinates;
    float distance = 0;
};

// What an AR scene view tells its delegate: the session's events on the main thread, and each
// frame's update on the view's rendering thread (the delegate posts its frame work from there).
class ARSceneViewDelegate : public ARSessionObserver {
public:
    virtual void rendererUpdateAtTime(double time) = 0;
};

// Shows its session's camera (the room, turned for the interface and aspect-filled) with its
// scene over it. Its own rendering thread draws with OpenGL ES 2 on each beat of the display frame
// clock: it sends the delegate `rendererUpdateAtTime`, has the main thread move the session on a
// frame and collect the scene as it stands after the delegate's posted work, draws, and hands the
// frame to the layer on the main thread. This GL offers no multisampled framebuffers, so frames
// are drawn without it whatever `antialiasingMode` asks.
// Thread: main, except the rendering thread's own work.
class ARSceneView final : public View, public ARSessionObserver {
public:
    static constexpr int kAntialiasingModeMultisampling4X = 2;

    static std::shared_ptr<ARSceneView> create(Rect frame);
    ~ARSceneView() override;

    const std::shared_ptr<ARSession>& session() const { return arSession; }
    ARScene& scene() { return arScene; }
    void setDelegate(std::weak_ptr<ARSceneViewDelegate> delegate);

    // The camera as this view shows it now, and the point of view of its scene.
    ARViewport viewport() const;
    Transform3D pointOfView() const { return viewport().eye; }
    // A world point's place in the view (points) and depth.
    Vec3 projectPoint(Vec3 world) const;
    // The scene's nodes whose bounding boxes lie under the point, nearest first (clipping ignored).
    std::vector<ARNodeHit> hitTest(Point point) const;
    using View::hitTest; // touches still find the view itself
    // The session's feature points under the point.
    std::optional<ARHitTestResult> hitTestFeaturePoints(Point point) const;
    // The view as it shows now, drawn at once at its pixel size.
    Image snapshot() const;
    std::int64_t framesPresented() const { return presented; }

    bool autoenablesDefaultLighting = false;
    int antialiasingMode = 0;

    // Session events, passed on to the delegate.
    void sessionDidFailWithError(const Error& error) override;
    void sessionWasInterrupted() override;
    void sessionInterruptionEnded() override;
    void sessionCameraDidChangeTrackingState(const ARCamera& camera) override;

    explicit ARSceneView(Rect frame); // through `create`

private:
    struct Mailbox;
    std::shared_ptr<ARSceneViewDelegate> currentDelegate() const;
    void deliverFrameJob(Mailbox& mailbox);

    std::shared_ptr<ARSession> arSession = std::make_shared<ARSession>();
    ARScene arScene;
    std::shared_ptr<Mailbox> mailbox;
    std::int64_t presented = 0;
    std::jthread renderThread; // last: stopped and joined before the rest goes
};

} // namespace kit
