/*
 * Shows an AR session with its scene by passing frames between the main thread and a rendering
 * thread. On each beat the rendering thread calls the delegate, asks the main thread for a job and
 * waits at the mailbox until the job or a stop arrives. The main thread moves the session on and
 * copies what the frame needs; the rendering thread draws it and posts the picture back for the
 * layer. The scene and session are touched only on the main thread, and the mailbox's mutex guards
 * what both sides share. Hit tests and snapshots work from the same viewport as the frames.
 */
#include "kit/devices/ARSceneView.h"

#include "kit/devices/ARRenderer.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/gl/FrameClock.h"
#include "kit/gl/FrameImage.h"
#include "kit/gl/GLContext.h"
#include "kit/gl/RenderTarget.h"
#include "kit/ui/Device.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>

namespace kit {

namespace {

    // Everything is held by value, so the rendering thread can draw while the main thread goes on
    // changing the scene and the session. The scale travels along to give the finished picture its
    // size in points.
    struct FrameJob {
        ARRoom room;
        ARViewport viewport;
        std::vector<ARDrawItem> items;
        int pixelWidth = 0;
        int pixelHeight = 0;
        double scale = 1;
    };

    // The ray parameter where it enters the box, none when it misses it or the box lies behind.
    std::optional<float> rayHitsBox(Vec3 origin, Vec3 direction, Vec3 low, Vec3 high)
    {
        // Starting at 0 cuts off whatever lies behind the origin, and gives 0 when the ray starts
        // inside the box.
        float near = 0;
        float far = std::numeric_limits<float>::max();
        const float o[] = { origin.x, origin.y, origin.z };
        const float d[] = { direction.x, direction.y, direction.z };
        const float lo[] = { low.x, low.y, low.z };
        const float hi[] = { high.x, high.y, high.z };
        for (int axis = 0; axis < 3; ++axis) {
            // The ray runs parallel to this pair of faces, so dividing would be meaningless: it
            // either stays between them all along or misses the box.
            if (std::abs(d[axis]) < 1e-12f) {
                if (o[axis] < lo[axis] || o[axis] > hi[axis])
                    return std::nullopt;
                continue;
            }
            // Where the ray crosses the two faces of this axis. From z = 0 along -1 with a box
            // from -3 to -2 this gives 3 and 2, swapped below so the entry at 2 comes first.
            float t0 = (lo[axis] - o[axis]) / d[axis];
            float t1 = (hi[axis] - o[axis]) / d[axis];
            if (t0 > t1)
                std::swap(t0, t1);
            near = std::max(near, t0);
            far = std::min(far, t1);
            // The comparison is strict so that a plane, whose box has no thickness, can still be
            // hit where entry and exit are equal.
            if (near > far)
                return std::nullopt;
        }
        return near;
    }

} // namespace

// What the main thread hands the rendering thread for each frame.
struct ARSceneView::Mailbox {
    std::mutex mutex; // guards the rest
    std::condition_variable_any filled;
    bool ready = false;
    std::optional<FrameJob> job; // none when the view has gone or shows nothing
    std::weak_ptr<ARSceneViewDelegate> delegate;

    // The lock is let go before the caller uses the delegate, so a delegate may call setDelegate
    // from within its own callback.
    std::shared_ptr<ARSceneViewDelegate> currentDelegate()
    {
        std::lock_guard lock(mutex);
        return delegate.lock();
    }
};

std::shared_ptr<ARSceneView> ARSceneView::create(Rect frame)
{
    auto view = std::make_shared<ARSceneView>(frame);
    // Needs the finished shared pointer, so it can't be done in the constructor. The session's
    // observer is weak, so view and session don't keep each other alive.
    view->arSession->observer = std::static_pointer_cast<ARSessionObserver>(view);
    auto mailbox = view->mailbox;
    std::weak_ptr<ARSceneView> weak = view;
    auto clock = gl::FrameClock::display();
    view->renderThread = std::jthread([weak, mailbox, clock](std::stop_token stop) {
        auto context = gl::GLContext::create();
        // Without a context the thread ends here and the view never presents a frame; the
        // destructor can still join the finished thread.
        if (!context || !(*context)->makeCurrent()) {
            logDebug("the AR scene view cannot draw: no GL context");
            return;
        }
        {
            // This inner scope destroys the renderer and the render target while the context is
            // still current, as their GL objects require, before clearCurrent below.
            ARRenderer renderer;
            std::unique_ptr<gl::RenderTarget> target;
            gl::FrameImage frame;
            std::uint64_t beat = 0;
            while (clock->waitForBeatAfter(beat, stop)) {
                // Never a strong hold on the view here: its last release would then join this thread
                // from itself. The delegate's hold is let go on the main thread for the same reason.
                if (auto delegate = mailbox->currentDelegate()) {
                    delegate->rendererUpdateAtTime(RunLoop::main().clock()->now());
                    dispatchMain([delegate = std::move(delegate)] {});
                }
                // Posted after the delegate's call, so that work the delegate posted to the main
                // thread during it comes first. The block shares ownership of the mailbox and may
                // therefore run even after the view has gone.
                dispatchMain([weak, mailbox] {
                    if (auto view = weak.lock())
                        view->deliverFrameJob(*mailbox);
                    else {
                        // An empty job still counts as an answer; otherwise the rendering thread
                        // would go on waiting for a view that no longer exists.
                        std::lock_guard lock(mailbox->mutex);
                        mailbox->ready = true;
                        mailbox->job.reset();
                        mailbox->filled.notify_all();
                    }
                });
                std::optional<FrameJob> job;
                {
                    std::unique_lock lock(mailbox->mutex);
                    // False only when a stop is asked for while no answer has come. Since the flag
                    // is set under the mutex, an answer given before the wait begins isn't lost.
                    if (!mailbox->filled.wait(lock, stop, [&] { return mailbox->ready; }))
                        break;
                    mailbox->ready = false;
                    job = std::move(mailbox->job);
                }
                if (!job)
                    continue;
                // The target is kept from frame to frame and made anew only when the pixel size
                // changes, as after a resize.
                if (!target || target->width() != job->pixelWidth || target->height() != job->pixelHeight)
                    target = gl::RenderTarget::create(job->pixelWidth, job->pixelHeight);
                if (target->status() != GL_FRAMEBUFFER_COMPLETE)
                    continue;
                target->bind();
                renderer.draw(job->room, job->viewport, job->items, job->pixelWidth, job->pixelHeight);
                target->readPixels(frame);
                auto image = gl::imageFromFrame(frame, job->scale);
                // The layer and the count of presented frames are touched only on the main thread,
                // so the count needs no lock. If the view has gone, the picture is dropped.
                dispatchMain([weak, image = std::move(image)] {
                    if (auto view = weak.lock()) {
                        view->layer().setContents(image);
                        ++view->presented;
                    }
                });
            }
        }
        (*context)->clearCurrent();
    });
    return view;
}

// Starts no thread; create does that once the view is owned by a shared pointer. The mailbox
// exists from here on, so a delegate can be set at any time.
ARSceneView::ARSceneView(Rect frame)
    : View(frame)
    , mailbox(std::make_shared<Mailbox>())
{
    setOpaque(true);
}

ARSceneView::~ARSceneView()
{
    // The stop request wakes the thread from its wait at the mailbox, which matters because the
    // main thread can't deliver a job while it is joining. A view made without create has no
    // thread to join.
    renderThread.request_stop();
    if (renderThread.joinable())
        renderThread.join();
}

// An update already under way on the rendering thread may still reach the old delegate, since the
// thread holds it for the length of the call.
void ARSceneView::setDelegate(std::weak_ptr<ARSceneViewDelegate> value)
{
    std::lock_guard lock(mailbox->mutex);
    mailbox->delegate = std::move(value);
}

std::shared_ptr<ARSceneViewDelegate> ARSceneView::currentDelegate() const
{
    return mailbox->currentDelegate();
}

void ARSceneView::deliverFrameJob(Mailbox& box)
{
    // Comes before the viewport is read, so the frame is drawn from the camera pose of this step.
    arSession->advanceFrame();
    std::optional<FrameJob> job;
    const Size size = bounds().size;
    // A view under one point in either direction sends an empty job, which frees the rendering
    // thread to wait for the next beat.
    if (size.width >= 1 && size.height >= 1) {
        const double scale = Device::scale();
        const ARViewport shown = viewport();
        // The same eye serves the drawing and the constraints, so billboards face the camera the
        // frame is drawn from. Pixel sizes are rounded: 320.5 points at scale 1.5 are 480.75,
        // drawn as 481.
        job = FrameJob { arSession->room(), shown, collectDrawItems(*arScene.rootNode, shown.eye),
            static_cast<int>(std::lround(size.width * scale)), static_cast<int>(std::lround(size.height * scale)),
            scale };
    }
    // Must not be locked earlier: advanceFrame can report a tracking change to this view, whose
    // currentDelegate takes the same mutex, and that would deadlock.
    std::lock_guard lock(box.mutex);
    box.job = std::move(job);
    box.ready = true;
    box.filled.notify_all();
}

ARViewport ARSceneView::viewport() const
{
    return ARViewport::forView(arSession->currentCamera().transform, bounds().size, Device::interfaceOrientation());
}

Vec3 ARSceneView::projectPoint(Vec3 world) const
{
    return viewport().project(world);
}

std::vector<ARNodeHit> ARSceneView::hitTest(Point point) const
{
    const ARViewport shown = viewport();
    const Vec3 origin = ar::translationPart(shown.eye);
    const Vec3 direction = shown.rayDirection(point);
    std::vector<ARNodeHit> hits;
    auto walk = [&](auto& self, const std::shared_ptr<ARNode>& node) -> void {
        // A hidden node takes its whole subtree out of the test.
        if (node->hidden)
            return;
        if (node->geometry) {
            // Resolving constraints against the eye tests a billboard where it is drawn. The ray
            // goes into the node's space, where the box is aligned with the axes, and its
            // parameter carries over to the world: at node scale 0.5, a face 2 away is 4 away
            // there, but the direction is twice as long, so t stays 2.
            const Transform3D toNode = ar::inverted(node->worldTransform(shown.eye));
            if (auto t = rayHitsBox(ar::transformPoint(toNode, origin), ar::transformDirection(toNode, direction),
                    node->geometry->boundingBoxMin(), node->geometry->boundingBoxMax()))
                hits.push_back({ node, origin + direction * *t, *t });
        }
        for (const auto& child : node->childNodes())
            self(self, child);
    };
    walk(walk, arScene.rootNode);
    // Stable, so nodes hit at equal distance keep the order of the walk, parents before children.
    std::ranges::stable_sort(hits, [](const auto& a, const auto& b) { return a.distance < b.distance; });
    return hits;
}

std::optional<ARHitTestResult> ARSceneView::hitTestFeaturePoints(Point point) const
{
    const ARViewport shown = viewport();
    return arSession->hitTestFeaturePoints(ar::translationPart(shown.eye), shown.rayDirection(point));
}

Image ARSceneView::snapshot() const
{
    const Size size = bounds().size;
    const double scale = Device::scale();
    const ARViewport shown = viewport();
    // At least one pixel each way, so an empty view still gives a picture, unlike the frame jobs,
    // which skip it. The session isn't moved on, so the snapshot shows the current pose.
    const int width = std::max(1, static_cast<int>(std::lround(size.width * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(size.height * scale)));
    return renderARFrameOffscreen(
        arSession->room(), shown, collectDrawItems(*arScene.rootNode, shown.eye), width, height)
        .withScaleAndOrientation(scale, ImageOrientation::up);
}

// The session's events arrive here because the view is its observer. The delegate is held strongly
// for the length of the call, and an event without a living delegate is dropped; the three methods
// below work the same way.
void ARSceneView::sessionDidFailWithError(const Error& error)
{
    if (auto listener = currentDelegate())
        listener->sessionDidFailWithError(error);
}

void ARSceneView::sessionWasInterrupted()
{
    if (auto listener = currentDelegate())
        listener->sessionWasInterrupted();
}

void ARSceneView::sessionInterruptionEnded()
{
    if (auto listener = currentDelegate())
        listener->sessionInterruptionEnded();
}

void ARSceneView::sessionCameraDidChangeTrackingState(const ARCamera& camera)
{
    if (auto listener = currentDelegate())
        listener->sessionCameraDidChangeTrackingState(camera);
}

} // namespace kit
