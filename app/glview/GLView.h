#pragma once

#include "app/glview/FirstFrameBuffer.h"
#include "app/glview/GLKMatrixSystem.h"
#include "app/glview/GLViewTargetSelectorPair.h"
#include "kit/foundation/Completion.h"
#include "kit/foundation/SerialQueue.h"
#include "kit/gl/FrameClock.h"
#include "kit/gl/FrameImage.h"
#include "kit/gl/GLContext.h"
#include "kit/gl/RenderTarget.h"
#include "kit/graphics/Geometry.h"
#include "kit/ui/View.h"

class GLShelf;

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <unordered_set>
#include <vector>

// The base of every canvas: one OpenGL ES 2 context, a framebuffer with one colour render buffer
// sized from the view when the context is made, the projection and model matrix stacks, and the
// draw thread that owns all of it.
//
// Work reaches the draw thread only as queued items. Any thread pushes; the push is recorded on the
// serial queue "bottleneckQueue" into the filling buffer, where an item equal to one already waiting
// there is dropped with its completion. Each cycle performs what the previous cycle handed over, in
// recording order, then the repeating items (the frame `drawView`), and hands the filling buffer
// over for the next cycle, so a pushed item runs in the second cycle that starts after the push.
// The first cycle of a thread only picks items up; `drawingBegan` follows it. Canvases without a
// thread (off-screen renders) run the same cycle inline with `performThreadCycle`, on a thread that
// is not the main thread.
//
// A cycle draws a frame (runs the repeating items) only when it performed work, when a frame was asked
// for (`setNeedsFrame`) or when the subclass still wants one (`wantsFrame`, a running animation), and
// the subclass does not hold its frames for work still coming (`holdsFrames`); a draw thread with
// nothing handed over and no frame to draw sleeps until the next push or request.
//
// A frame is presented in step with the frame clock: the draw thread waits for the clock's next beat,
// reads the finished pixels back into a reused buffer and turns them in place into an image, which it
// leaves in one pending slot for the main thread and goes on without waiting. The main thread makes
// the slot's image the layer's contents (the compositor shows it) and hands the frame to
// `framePresented`. A frame still in the slot when the next one is finished is replaced by it, so a
// main thread that falls behind shows the newest frame and skips the rest; the main thread is woken
// only when the slot was empty. The beat is the draw thread's only pacing, so an idle canvas sleeps
// between beats. A paused thread sleeps until continued or torn down. The context is never made
// current on the main thread.
//
// The draw thread holds the view from its start to its end; at the end it lets go on the main
// thread, so a canvas is destroyed on the main thread, never on its own draw thread. Teardown
// releases the context-bound objects and the framebuffer on the draw thread; the context itself
// goes with the view. Create every GLView through std::make_shared.
//
// Thread: the view side (frame, layer, `framePresented`) on main; an off-screen canvas is made and
// released on its calling thread; pushes, pause, continue and stop from any thread; everything GL on
// the draw thread (or the inline canvas's calling thread).
class GLView : public kit::View {
public:
    using Callback = GLViewTargetSelectorPair::Callback;

    // `contentsScale` is pixels per point of the render buffer (2 on a high-density screen).
    explicit GLView(const kit::Rect& frame, double contentsScale = 1);
    ~GLView() override;
    GLView(const GLView&) = delete;
    GLView& operator=(const GLView&) = delete;

    // Pushing, from any thread. `Operation` is a member function of the target's class (see
    // GLViewTargetSelectorPair); the repeating forms keep the item until teardown.
    template <auto Operation, typename Target>
    void pushTargetSelectorPairToMainDrawThread(const std::shared_ptr<Target>& target, Callback callbackBlock = {})
    {
        tryPushingTargetPair(GLViewTargetSelectorPair::make<Operation>(target, std::move(callbackBlock)));
    }
    template <auto Operation, typename Target, typename Argument>
    void pushTargetSelectorPairToMainDrawThread(
        const std::shared_ptr<Target>& target, const std::shared_ptr<Argument>& object, Callback callbackBlock = {})
    {
        tryPushingTargetPair(GLViewTargetSelectorPair::make<Operation>(target, object, std::move(callbackBlock)));
    }
    template <auto Operation, typename Target>
    void pushRepeatingTargetSelectorPairToMainDrawThread(
        const std::shared_ptr<Target>& target, Callback callbackBlock = {})
    {
        pushRepeating(GLViewTargetSelectorPair::make<Operation>(target, std::move(callbackBlock)));
    }
    template <auto Operation, typename Target, typename Argument>
    void pushRepeatingTargetSelectorPairToMainDrawThread(
        const std::shared_ptr<Target>& target, const std::shared_ptr<Argument>& object, Callback callbackBlock = {})
    {
        pushRepeating(GLViewTargetSelectorPair::make<Operation>(target, object, std::move(callbackBlock)));
    }
    // Records the item asynchronously and returns at once; a null item is ignored.
    void tryPushingTargetPair(std::shared_ptr<GLViewTargetSelectorPair> item);

    // Queues the repeating frame and starts the draw thread (main thread, once).
    void startAnimation();
    void startMainThread();
    // Tears the draw thread down at its next cycle start; the running cycle finishes first.
    void stopAnimation();
    void destroyMainDrawThreadWithCallback(Callback callback);
    void pauseThread();
    // The same, and `stopped` is signalled once no cycle runs any more: at once when none runs (or
    // there is no draw thread), else when the running cycle has ended. A thread torn down meanwhile
    // signals it too. Whoever changes what the cycles read waits for it first.
    void pauseThread(std::shared_ptr<kit::Completion> stopped);
    void continueThread();
    // Whether a pause is in force (any thread).
    bool threadPaused() const;
    // Whether the draw thread was started and has not yet finished its teardown (any thread).
    bool drawThreadRunning() const;
    // One cycle on the calling thread, for canvases without a draw thread.
    void performThreadCycle();
    // The teardown on the calling thread, for canvases without a draw thread.
    void performThreadDestruction();
    // Deletes a texture on the draw thread, for owners destroyed elsewhere; at once when called there.
    void deleteTextureWithID(unsigned texture);

    // An off-screen canvas's source of GL objects, set before its first cycle on the thread that
    // cycles it, which the shelf must belong to: the canvas takes its context, framebuffer and
    // programs from the shelf instead of making them, and puts them back at its teardown. The shelf
    // outlives the canvas.
    void setGLShelf(GLShelf* shelf) { glObjectShelf = shelf; }

    // The beat frames are presented to; the display clock unless set before `startAnimation`.
    // Inline canvases follow no clock unless given one.
    void setFrameClock(std::shared_ptr<kit::gl::FrameClock> clock);

    // The frame step: draws, then presents when `shouldPresent` was on as the frame began and still is.
    void drawView();
    void startMainBuffer();

    GLKMatrixSystem& projectionMatrix();
    GLKMatrixSystem& modelMatrix();

    int bufferWidth() const { return backingWidth; }
    int bufferHeight() const { return backingHeight; }
    // The byte size of one RGBA frame.
    int bufferSize() const { return backingWidth * backingHeight * 4; }
    kit::Size renderBufferSize() const { return { double(backingWidth), double(backingHeight) }; }
    unsigned mainFrameBuffer() const;
    unsigned mainRenderBuffer() const;

    // Asks the draw thread for one more frame, from any thread: an animation that draws itself step by
    // step asks again each frame until it has ended.
    void setNeedsFrame();

    // Whether the first cycles made the GL context. A failure is logged and reported once to
    // `contextFailed` on the main thread.
    enum class ContextState { pending, created, failed };
    ContextState contextState() const { return contextStatus.load(); }
    std::function<void()> contextFailed;

    // On from the start; making the context leaves it as it is, so a canvas turned silent before its
    // context existed (an off-screen render) never reads a frame back for presenting.
    bool shouldPresent() const { return presenting.load(); }
    void setShouldPresent(bool shouldPresent) { presenting.store(shouldPresent); }

    // The context of the canvas whose GL objects are live, or null (any thread).
    static kit::gl::GLContext* mainGLContext();
    static void setMainGLContext(kit::gl::GLContext* context);
    // The canvas owning `mainGLContext`, while it lives.
    static std::weak_ptr<GLView> mainGLView();

    // Main thread: receives each presented frame the layer took, after the layer (a frame replaced in
    // the slot before the main thread came to it is skipped). Its pixels are shared with the layer: a
    // receiver that keeps the image keeps them, and a later frame then takes a new buffer.
    // The render buffer takes its size from the view's size as made or as last laid out, when
    // the context is made; later changes do not resize it.
    std::function<void(const kit::Image&)> framePresented;

protected:
    // The frame's hooks, in the order `drawView` sends them (draw thread).
    virtual void predrawScene();
    virtual void setupProjectionMatrix();
    virtual void setMainDrawMatrix() { }
    virtual void drawScene() { }
    virtual void drawAfterResolved() { }
    virtual void contextDidPresent() { }

    // Keeps the laid-out size for the draw thread; a subclass that lays out calls it first.
    void layoutSubviews() override;
    virtual void viewDidLoad();
    virtual bool loadShaders() { return false; }
    virtual void unloadShaders() { }
    virtual void deleteBuffers() { }
    // Sent once on the draw thread after its first cycle.
    virtual void drawingBegan() { }
    // Releases the objects bound to this context; sent by teardown with the context current.
    virtual void flushGLContextBindedObjects() { }
    // Whether a cycle that performed nothing and was asked for nothing still draws a frame (draw
    // thread). The base draws every cycle; a subclass answers whether an animation is running.
    virtual bool wantsFrame() { return true; }
    // Whether the frames wait for work already handed over (draw thread): a frame drawn now would
    // show a scene that a coming cycle completes, and cost as much as the frame that shows it whole.
    virtual bool holdsFrames() { return false; }

    // The shelf given by `setGLShelf`, or null.
    GLShelf* glShelf() const { return glObjectShelf; }

    // Reads the part `pixelRect` of the render buffer's finished pixels (whole pixels from the top-left
    // corner, inside the buffer) into `frame` (draw thread); an empty frame without one.
    void readFramePixels(kit::gl::FrameImage& frame, const kit::Rect& pixelRect) const;

    void createContext();
    bool createFramebuffer();
    void destroyFramebuffer();

private:
    using Items = std::vector<std::shared_ptr<GLViewTargetSelectorPair>>;

    // A non-owning pointer to this view for its own items: they live in its buffers and never
    // outlive it, and an owning one would keep the view alive through its own queue.
    std::shared_ptr<GLView> unownedSelf() { return std::shared_ptr<GLView>(std::shared_ptr<GLView>(), this); }
    void pushRepeating(std::shared_ptr<GLViewTargetSelectorPair> item);
    void record(const std::shared_ptr<GLViewTargetSelectorPair>& item);
    // True when another cycle is due at once: items were handed over or a frame was drawn.
    bool runCycle(bool onDrawThread);
    void wakeDrawThread();
    void reportContextFailure(const std::string& reason);
    void fireThread(std::shared_ptr<GLView> self);
    // Leaves the cycle and signals the pauses that waited for its end.
    void endCycle();
    void destroyThreadItems();
    void IDedTextureDelition(const std::shared_ptr<unsigned>& texture);
    bool present();
    // Leaves the frame just read back in the pending slot (draw thread); true when the slot was empty,
    // so the main thread has yet to be told.
    bool handOver(kit::Image image);
    // Shows the frame in the pending slot and empties the slot (main thread).
    void showPendingFrame();
    // Performs `performArray` in order and empties it; the items that repeat go to `repeating`
    // unperformed, for the frame.
    void performQueued(Items& repeating);
    // The frame: performs the repeating items in the order they were handed over.
    void performRepeating();
    // A buffer for the next frame's image (draw thread): one of a frame replaced in the slot, else
    // one the main thread gave back; else empty.
    std::vector<std::uint8_t> retiredFrameBuffer();
    // Gives the buffer of an image no one else holds back for a later frame (main thread).
    void giveBackFrameBuffer(kit::Image image);

    // Pause and teardown requests from other threads, with the draw thread's wait on them.
    struct ThreadRequests {
        mutable std::mutex mutex;
        std::condition_variable changed;
        bool paused = false; // guarded by mutex
        bool destroy = false; // guarded by mutex
        bool woken = true; // guarded by mutex: a push or a frame request since the last cycle start
        bool inCycle = false; // guarded by mutex: the draw thread is running a cycle
        bool running = false; // guarded by mutex: from the draw thread's start to the end of its teardown
        std::vector<std::shared_ptr<kit::Completion>> pauseAcknowledgements; // guarded by mutex
        Callback threadDestructionCallback; // guarded by mutex
    };

    const double contentsScale;
    mutable std::mutex sizeMutex; // guards `laidOutSize`: written on the view's thread, read by the draw thread
    kit::Size laidOutSize;

    GLShelf* glObjectShelf = nullptr;
    std::unique_ptr<kit::gl::GLContext> context;
    std::unique_ptr<kit::gl::RenderTarget> renderTarget;
    int backingWidth = 0;
    int backingHeight = 0;
    std::atomic<bool> presenting { true };
    std::atomic<bool> frameRequested { true };
    std::atomic<ContextState> contextStatus { ContextState::pending };
    std::unique_ptr<GLKMatrixSystem> projection;
    std::unique_ptr<GLKMatrixSystem> model;
    // The newest finished frame the main thread has not shown yet. A frame is read back into the
    // buffer its image then holds, so no read-back buffer of the frame's size stays beside the
    // images. The images' buffers come back for later frames, as a new one would cost page faults
    // every frame: a frame replaced in the slot at once, one the layer let go from the main thread.
    struct PendingFrame {
        std::mutex mutex;
        std::optional<kit::Image> image; // guarded by mutex; none once the main thread took it
        std::vector<std::uint8_t> givenBack; // guarded by mutex: a buffer the layer let go
    };
    PendingFrame pendingFrame;
    std::vector<std::uint8_t> replacedBuffer; // draw thread: the buffer of a frame replaced unshown
    FirstFrameBuffer firstFrameBuffer; // draw thread
    std::shared_ptr<kit::gl::FrameClock> frameClock;
    std::uint64_t lastBeat = 0;
    bool frameHeld = false; // draw thread: a frame was due while `holdsFrames`

    // Index 1 fills (on bottleneckQueue); index 0 is handed over to the next cycle.
    std::array<Items, 2> pushThreadBuffers;
    // The identities of the filling buffer's items that have a target (bottleneckQueue).
    std::unordered_set<GLViewTargetSelectorPair::Identity, GLViewTargetSelectorPair::IdentityHash> fillingIdentities;
    Items performArray; // the cycle's thread only
    Items repeatingArray; // the cycle's thread only
    bool firstCycleDone = false; // draw thread only

    ThreadRequests requests;
    std::stop_source stopSource; // wakes a draw thread waiting for the frame clock at teardown
    bool animating = false; // main thread
    std::jthread mainGLThread;

    // Last, so that its destruction runs the recordings still queued while the buffers exist.
    kit::SerialQueue bottleneckQueue { "bottleneckQueue" };
};
