#include "app/glview/GLView.h"

#include "app/glview/GLShelf.h"
#include "app/glview/TextureHelpers.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/gl/GLError.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

namespace {

// Recording blocks and draw-thread swaps in progress, over all canvases: each canvas's blocks run
// one at a time on its own queue, so a count above one only shows two canvases working at once,
// which the canvas claim does not let happen. Were it to happen it would do no harm, since every
// canvas keeps its own buffers, so an overlap is only logged: ending the draw thread for it would
// leave the open project without frames and unable to save, its saves being draw-thread work.
std::atomic<int> queueBlockCount { 0 };

class QueueBlockScope final {
public:
    QueueBlockScope()
    {
        if (queueBlockCount.fetch_add(1) > 0)
            kit::logDebug("multiple hits!!!!!!!!!!!!!!!!!!!!!!!!!!!!!");
    }
    ~QueueBlockScope() { queueBlockCount.fetch_sub(1); }
    QueueBlockScope(const QueueBlockScope&) = delete;
    QueueBlockScope& operator=(const QueueBlockScope&) = delete;
};

// The live canvas context and its canvas.
struct MainGLRecord {
    std::mutex mutex;
    kit::gl::GLContext* context = nullptr; // guarded by mutex
    std::weak_ptr<GLView> view; // guarded by mutex
};

MainGLRecord& mainGLRecord()
{
    static MainGLRecord record;
    return record;
}

} // namespace

GLView::GLView(const kit::Rect& frame, double contentsScale)
    : kit::View(frame)
    , contentsScale(contentsScale)
    , laidOutSize(frame.size)
{
    // Set by the thread that makes the view: the main thread for a view on screen, an off-screen
    // render's own thread for a view never shown.
    layer().setContentsScale(contentsScale);
    setOpaque(true);
    pushTargetSelectorPairToMainDrawThread<&GLView::createContext>(unownedSelf());
}

GLView::~GLView()
{
    // The draw thread holds the view while it runs, so here it has ended or never started.
    if (mainGLThread.joinable())
        mainGLThread.join();
    projection.reset();
    model.reset();
    deleteBuffers();
    if (renderTarget && context && context->makeCurrent()) {
        destroyFramebuffer();
        context->clearCurrent();
    }
    {
        auto& record = mainGLRecord();
        std::lock_guard lock(record.mutex);
        if (record.context == context.get())
            record.context = nullptr;
    }
    if (glObjectShelf && context)
        glObjectShelf->putContext(std::move(context));
    context.reset();
}

// Pushing and cycles

void GLView::tryPushingTargetPair(std::shared_ptr<GLViewTargetSelectorPair> item)
{
    if (!item)
        return;
    bottleneckQueue.dispatch([this, item = std::move(item)] { record(item); });
}

void GLView::pushRepeating(std::shared_ptr<GLViewTargetSelectorPair> item)
{
    item->setRepeats(true);
    tryPushingTargetPair(std::move(item));
}

void GLView::record(const std::shared_ptr<GLViewTargetSelectorPair>& item)
{
    QueueBlockScope counted;
    // By identity: a load pushes hundreds of items, and a walk over those waiting for every push
    // made the recording quadratic.
    const auto identity = item->identity();
    if (identity.target && !fillingIdentities.insert(identity).second)
        return;
    pushThreadBuffers[1].push_back(item);
    wakeDrawThread();
}

void GLView::wakeDrawThread()
{
    {
        std::lock_guard lock(requests.mutex);
        requests.woken = true;
    }
    requests.changed.notify_all();
}

void GLView::setNeedsFrame()
{
    frameRequested.store(true);
    wakeDrawThread();
}

bool GLView::runCycle(bool onDrawThread)
{
    // An inline canvas may be cycled from one background thread after another; the context follows.
    if (!onDrawThread && context && !context->isCurrent() && !context->makeCurrent())
        kit::logDebug("the canvas context is current on another thread");
    auto& handedOver = pushThreadBuffers[0];
    const bool workPerformed = !handedOver.empty();
    performArray.insert(performArray.end(), handedOver.begin(), handedOver.end());
    handedOver.clear();
    bottleneckQueue.dispatchSync([&] {
        std::optional<QueueBlockScope> counted;
        if (onDrawThread)
            counted.emplace();
        std::swap(pushThreadBuffers[0], pushThreadBuffers[1]);
        fillingIdentities.clear();
    });
    const bool requested = frameRequested.exchange(false);
    // The work handed over runs before the frame is decided on: it may hold the frame (a load
    // whose photo follows in a later cycle). A repeating item handed over just now (the frame)
    // waits for that decision too, so a canvas that holds its frames from the start draws none.
    performQueued(repeatingArray);
    const bool wanted = requested || workPerformed || wantsFrame() || frameHeld;
    frameHeld = wanted && holdsFrames();
    const bool frame = wanted && !frameHeld;
    if (frame)
        performRepeating();
    if (onDrawThread && !firstCycleDone) {
        firstCycleDone = true;
        drawingBegan();
    }
    // The buffer handed over just now is the draw thread's until the next swap; a frame held back
    // is drawn by the next cycle once the work just performed has ended the hold.
    return frame || (frameHeld && !holdsFrames()) || !pushThreadBuffers[0].empty();
}

void GLView::performQueued(Items& repeating)
{
    // By index: an item may queue more work for this same cycle.
    for (std::size_t index = 0; index < performArray.size(); ++index) {
        const auto item = performArray[index];
        if (item->repeats())
            repeating.push_back(item);
        else
            item->perform();
    }
    performArray.clear();
}

void GLView::performRepeating()
{
    Items running = std::exchange(repeatingArray, {});
    for (const auto& item : running) {
        item->perform();
        if (item->repeats())
            repeatingArray.push_back(item);
    }
}

void GLView::performThreadCycle()
{
    runCycle(false);
}

void GLView::performThreadDestruction()
{
    destroyThreadItems();
}

// The draw thread

void GLView::startAnimation()
{
    KIT_ASSERT(kit::isMainThread());
    pushRepeatingTargetSelectorPairToMainDrawThread<&GLView::drawView>(unownedSelf());
    startMainThread();
}

void GLView::startMainThread()
{
    if (animating)
        return;
    animating = true;
    if (!frameClock)
        frameClock = kit::gl::FrameClock::display();
    {
        std::lock_guard lock(requests.mutex);
        requests.running = true;
    }
    mainGLThread = std::jthread(
        [this, self = std::static_pointer_cast<GLView>(shared_from_this())]() mutable { fireThread(std::move(self)); });
}

void GLView::fireThread(std::shared_ptr<GLView> self)
{
    kit::logInfo("start");
    bool due = true;
    for (;;) {
        {
            std::unique_lock lock(requests.mutex);
            requests.changed.wait(
                lock, [&] { return requests.destroy || (!requests.paused && (due || requests.woken)); });
            if (requests.destroy)
                break;
            requests.woken = false;
            requests.inCycle = true;
        }
        due = runCycle(true);
        endCycle();
    }
    endCycle();
    kit::logInfo("stop");
    destroyThreadItems();
    Callback callback;
    {
        std::lock_guard lock(requests.mutex);
        callback = std::move(requests.threadDestructionCallback);
    }
    if (callback)
        callback();
    {
        std::lock_guard lock(requests.mutex);
        requests.running = false;
    }
    // Let go on the main thread: if this is the last reference, the view is destroyed there and
    // joins this thread, which could not join itself.
    kit::dispatchMain([self = std::move(self)] {});
}

void GLView::stopAnimation()
{
    destroyMainDrawThreadWithCallback([] { kit::logDebug("animation stopped!"); });
}

void GLView::destroyMainDrawThreadWithCallback(Callback callback)
{
    {
        std::lock_guard lock(requests.mutex);
        requests.threadDestructionCallback = std::move(callback);
        requests.destroy = true;
    }
    requests.changed.notify_all();
    stopSource.request_stop();
}

void GLView::pauseThread()
{
    std::lock_guard lock(requests.mutex);
    requests.paused = true;
}

void GLView::pauseThread(std::shared_ptr<kit::Completion> stopped)
{
    {
        std::lock_guard lock(requests.mutex);
        requests.paused = true;
        if (requests.inCycle) {
            requests.pauseAcknowledgements.push_back(std::move(stopped));
            return;
        }
    }
    stopped->signal();
}

void GLView::endCycle()
{
    std::vector<std::shared_ptr<kit::Completion>> acknowledged;
    {
        std::lock_guard lock(requests.mutex);
        requests.inCycle = false;
        acknowledged.swap(requests.pauseAcknowledgements);
    }
    for (const auto& stopped : acknowledged)
        stopped->signal();
}

void GLView::continueThread()
{
    {
        std::lock_guard lock(requests.mutex);
        requests.paused = false;
    }
    requests.changed.notify_all();
}

bool GLView::threadPaused() const
{
    std::lock_guard lock(requests.mutex);
    return requests.paused;
}

bool GLView::drawThreadRunning() const
{
    std::lock_guard lock(requests.mutex);
    return requests.running;
}

void GLView::destroyThreadItems()
{
    const bool current = context && context->makeCurrent();
    flushGLContextBindedObjects();
    Items filling;
    Items handedOver;
    bottleneckQueue.dispatchSync([&] {
        filling.swap(pushThreadBuffers[1]);
        handedOver.swap(pushThreadBuffers[0]);
        fillingIdentities.clear();
    });
    // Dropped here, with the context still current, so that what they hold is freed in it.
    filling.clear();
    handedOver.clear();
    performArray.clear();
    repeatingArray.clear();
    if (current)
        destroyFramebuffer();
    {
        auto& record = mainGLRecord();
        std::lock_guard lock(record.mutex);
        if (record.context == context.get() && context) {
            record.context = nullptr;
            record.view.reset();
        }
    }
    if (current)
        context->clearCurrent();
}

void GLView::deleteTextureWithID(unsigned texture)
{
    // On the thread where the context is current (the draw thread, also during teardown, when no
    // queued item runs any more) the texture goes at once.
    if (context && context->isCurrent()) {
        deleteCountedTexture(texture);
        return;
    }
    pushTargetSelectorPairToMainDrawThread<&GLView::IDedTextureDelition>(
        unownedSelf(), std::make_shared<unsigned>(texture));
}

void GLView::IDedTextureDelition(const std::shared_ptr<unsigned>& texture)
{
    unsigned name = *texture;
    deleteCountedTexture(name);
}

void GLView::setFrameClock(std::shared_ptr<kit::gl::FrameClock> clock)
{
    frameClock = std::move(clock);
}

// The surface

kit::gl::GLContext* GLView::mainGLContext()
{
    auto& record = mainGLRecord();
    std::lock_guard lock(record.mutex);
    return record.context;
}

void GLView::setMainGLContext(kit::gl::GLContext* context)
{
    auto& record = mainGLRecord();
    std::lock_guard lock(record.mutex);
    record.context = context;
    record.view.reset();
}

std::weak_ptr<GLView> GLView::mainGLView()
{
    auto& record = mainGLRecord();
    std::lock_guard lock(record.mutex);
    return record.view;
}

void GLView::createContext()
{
    auto made = glObjectShelf ? glObjectShelf->takeContext() : kit::gl::GLContext::create();
    if (!made)
        reportContextFailure("failed to create the GL context: " + made.error().message);
    context = made ? std::move(*made) : nullptr;
    {
        auto& record = mainGLRecord();
        std::lock_guard lock(record.mutex);
        record.context = context.get();
        record.view = std::static_pointer_cast<GLView>(weak_from_this().lock());
    }
    if (!context)
        return;
    if (!context->makeCurrent()) {
        reportContextFailure("the GL context cannot be made current");
        return;
    }
    contextStatus.store(ContextState::created);
    viewDidLoad();
}

void GLView::reportContextFailure(const std::string& reason)
{
    kit::logDebug(reason);
    contextStatus.store(ContextState::failed);
    // The view may go before the hop runs; the report then has no one to reach.
    kit::dispatchMain([weak = weak_from_this()] {
        const auto view = std::static_pointer_cast<GLView>(weak.lock());
        if (view && view->contextFailed)
            view->contextFailed();
    });
}

void GLView::layoutSubviews()
{
    std::lock_guard lock(sizeMutex);
    laidOutSize = frame().size;
}

void GLView::viewDidLoad()
{
    createFramebuffer();
}

bool GLView::createFramebuffer()
{
    kit::gl::checkGLError();
    kit::Size size;
    {
        std::lock_guard lock(sizeMutex);
        size = laidOutSize;
    }
    if (size.width == 0 || size.height == 0 || !context)
        return false;
    const int width = static_cast<int>(std::lround(size.width * contentsScale));
    const int height = static_cast<int>(std::lround(size.height * contentsScale));
    renderTarget
        = glObjectShelf ? glObjectShelf->takeRenderTarget(width, height) : kit::gl::RenderTarget::create(width, height);
    backingWidth = renderTarget->width();
    backingHeight = renderTarget->height();
    if (const auto status = renderTarget->status(); status != GL_FRAMEBUFFER_COMPLETE) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", status);
        kit::logDebug(std::string("failed to make complete framebuffer object ") + hex);
        return false;
    }
    kit::gl::checkGLError();
    // Only a canvas with a draw thread of its own presents to the frame clock; one cycled inline
    // (an off-screen render, a benchmark) may never present, and would hold the buffer for nothing.
    if (presenting && frameClock)
        firstFrameBuffer.prepare(static_cast<std::size_t>(backingWidth) * static_cast<std::size_t>(backingHeight) * 4);
    loadShaders();
    kit::gl::checkGLError();
    return true;
}

void GLView::destroyFramebuffer()
{
    if (glObjectShelf && renderTarget)
        glObjectShelf->putRenderTarget(std::move(renderTarget));
    renderTarget.reset();
    unloadShaders();
}

void GLView::readFramePixels(kit::gl::FrameImage& frame, const kit::Rect& pixelRect) const
{
    if (!renderTarget) {
        frame = {};
        return;
    }
    renderTarget->readPixels(frame, pixelRect);
}

unsigned GLView::mainFrameBuffer() const
{
    return renderTarget ? renderTarget->frameBuffer() : 0;
}

unsigned GLView::mainRenderBuffer() const
{
    return renderTarget ? renderTarget->renderBuffer() : 0;
}

GLKMatrixSystem& GLView::projectionMatrix()
{
    if (!projection)
        projection = std::make_unique<GLKMatrixSystem>();
    return *projection;
}

GLKMatrixSystem& GLView::modelMatrix()
{
    if (!model)
        model = std::make_unique<GLKMatrixSystem>();
    return *model;
}

void GLView::startMainBuffer()
{
    if (renderTarget)
        renderTarget->bind();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
}

void GLView::predrawScene()
{
    startMainBuffer();
}

void GLView::setupProjectionMatrix()
{
    glViewport(0, 0, backingWidth, backingHeight);
    const float ratio = static_cast<float>(backingHeight) / static_cast<float>(backingWidth);
    matrixSystemLoadOrtho(projectionMatrix(), -1, 1, -ratio, ratio, -1, 1);
}

void GLView::drawView()
{
    // Settled before the frame is drawn: a frame drawn while presenting is off (a tile of an
    // export, drawn through a camera moved onto the tile) is never shown, also when presenting is
    // turned on again while it waits for its beat; the view keeps the frame it showed.
    const bool presentable = presenting.load();
    predrawScene();
    setupProjectionMatrix();
    setMainDrawMatrix();
    drawScene();
    if (presentable && present())
        contextDidPresent();
}

bool GLView::present()
{
    if (frameClock && !frameClock->waitForBeatAfter(lastBeat, stopSource.get_token()))
        return false;
    kit::gl::checkGLError();
    if (!presenting || !renderTarget)
        return false;
    if (auto prepared = firstFrameBuffer.take())
        replacedBuffer = std::move(*prepared);
    kit::gl::FrameImage frame { .pixels = retiredFrameBuffer() };
    renderTarget->readPixels(frame);
    auto image = kit::gl::imageFromFrame(std::move(frame), contentsScale);
    if (handOver(std::move(image))) {
        // The view may go before the message runs; its slot then goes with it, unshown.
        kit::dispatchMain([weak = weak_from_this()] {
            if (const auto view = std::static_pointer_cast<GLView>(weak.lock()))
                view->showPendingFrame();
        });
    }
    return true;
}

bool GLView::handOver(kit::Image image)
{
    std::optional<kit::Image> replaced;
    {
        std::lock_guard lock(pendingFrame.mutex);
        replaced = std::exchange(pendingFrame.image, std::move(image));
    }
    if (!replaced)
        return true;
    // Never shown, so held by no one else.
    if (auto pixels = kit::Image::takePixels(std::move(*replaced)))
        replacedBuffer = std::move(*pixels);
    return false;
}

void GLView::showPendingFrame()
{
    std::optional<kit::Image> image;
    {
        std::lock_guard lock(pendingFrame.mutex);
        image = std::exchange(pendingFrame.image, std::nullopt);
    }
    // The layer shares the image's pixels; the one it showed before comes back when no one else
    // holds it.
    auto previous = layer().contents();
    layer().setContents(std::move(image));
    if (previous)
        giveBackFrameBuffer(std::move(*previous));
    if (const auto& shown = layer().contents(); framePresented && shown)
        framePresented(*shown);
}

void GLView::giveBackFrameBuffer(kit::Image image)
{
    auto pixels = kit::Image::takePixels(std::move(image));
    if (!pixels)
        return; // still shared (a compositor may hold the old frame a little longer)
    std::lock_guard lock(pendingFrame.mutex);
    pendingFrame.givenBack = std::move(*pixels);
}

std::vector<std::uint8_t> GLView::retiredFrameBuffer()
{
    if (!replacedBuffer.empty())
        return std::exchange(replacedBuffer, {});
    std::lock_guard lock(pendingFrame.mutex);
    return std::exchange(pendingFrame.givenBack, {});
}
