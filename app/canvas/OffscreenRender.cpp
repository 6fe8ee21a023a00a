#include "app/canvas/OffscreenRender.h"

#include "app/canvas/CanvasClaim.h"
#include "app/canvas/MainDrawCanvas.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/glview/GLShelf.h"
#include "app/glview/TextureHelpers.h"
#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/Completion.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/SerialQueue.h"
#include "kit/foundation/ThreadPool.h"
#include "kit/gl/GLContext.h"
#include "kit/ui/Device.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>

namespace {

namespace fs = std::filesystem;

// Frames a file may take: four tiles need four; a read-back that gives nothing in twice that never will.
constexpr int kFrameLimit = 8;

kit::SerialQueue& renderQueue()
{
    static kit::SerialQueue queue("offscreenRender");
    return queue;
}

// Files of a run read and decoded ahead of the one being drawn, at most this many at once, each on
// a thread of its own: where a photo's decode takes longer than its drawing (a thumbnail's small
// canvas), one reader alone would keep the render waiting. The window stays small, so a run of any
// length holds a few photos decoded for their textures (tens of megabytes each), never all of them.
constexpr std::size_t kReadAheadWindow = 3;

// A pool of its own, which waits for nothing: the render queue may wait for it whatever else
// keeps the global queue's threads waiting for renders.
kit::ThreadPool& readAheadPool()
{
    static kit::ThreadPool pool("offscreenReadAhead", kReadAheadWindow);
    return pool;
}

// The files of one run, read and decoded on the read-ahead pool in a window that moves along the
// list, and taken in the list's order whichever read finishes first. Thread: the render queue.
class ReadAhead final {
public:
    ReadAhead(const std::vector<std::string>& paths, int textureSideLimit)
        : paths(paths)
        , textureSideLimit(textureSideLimit)
    {
        fill();
    }

    bool hasNext() const { return !reads.empty(); }
    // The next file's contents, once read; the window moves on by one.
    ProjectFile::ReadProject next()
    {
        KIT_ASSERT(hasNext());
        auto contents = reads.front().get();
        reads.pop_front();
        fill();
        return contents;
    }

private:
    void fill()
    {
        while (reads.size() < kReadAheadWindow && started < paths.size())
            reads.push_back(read(paths[started++]));
    }

    std::future<ProjectFile::ReadProject> read(const std::string& path) const
    {
        auto task = std::make_shared<std::packaged_task<ProjectFile::ReadProject()>>(
            [path, side = textureSideLimit] { return ProjectFile::readProject(path, side); });
        auto contents = task->get_future();
        readAheadPool().dispatch([task] { (*task)(); });
        return contents;
    }

    const std::vector<std::string>& paths;
    const int textureSideLimit;
    std::size_t started = 0;
    std::deque<std::future<ProjectFile::ReadProject>> reads;
};

// The GL context, framebuffer and programs the render queue's hidden canvases hand on from one to
// the next, so that a run of one file each (a thumbnail) does not pay for a context, and llvmpipe's
// compiles, every time. Thread-local: the queue's one thread makes it and, at its end, releases it.
GLShelf& renderShelf()
{
    KIT_ASSERT(renderQueue().isCurrent());
    thread_local GLShelf shelf;
    return shelf;
}

// The largest render buffer side the driver takes, asked once of a context of its own (render queue).
int maxRenderBufferSize()
{
    static const int size = [] {
        GLint answer = 0;
        auto context = kit::gl::GLContext::create();
        if (context && (*context)->makeCurrent()) {
            glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &answer);
            (*context)->clearCurrent();
        }
        return static_cast<int>(answer);
    }();
    return size;
}

// Whether a canvas of `size` points at `scale` pixels per point fits the render buffer.
bool drawableSize(kit::Size size, double scale)
{
    const double limit = maxRenderBufferSize();
    const double width = size.width * scale;
    const double height = size.height * scale;
    return std::isfinite(width) && std::isfinite(height) && width >= 1 && height >= 1 && width <= limit
        && height <= limit;
}

enum class Resolution { view, high };

// One run: the hidden canvas's frame and its pixels per point, `labelScaleFactor` for the run when
// it changes, the kind of picture per file and the photo texture's largest side.
struct RunSpec {
    kit::Size frame;
    double scale = 1;
    std::optional<float> labelScale;
    Resolution resolution = Resolution::view;
    int photoTextureSide = kMaxTextureSide;
};

// Exports are drawn at the screen's scale, as the editor's own canvas is, so that they carry what
// the screen shows.
RunSpec exportRun(kit::Size frame, std::optional<float> labelScale, Resolution resolution)
{
    return { frame, kit::Device::scale(), labelScale, resolution };
}

// Exports of whole projects: twice the editor canvas's size, labels drawn twice as large.
RunSpec doubleSizedRun(bool highResolution)
{
    const kit::Size editor = StaticDataContainer::shared().glViewSize();
    return exportRun(
        { 2 * editor.width, 2 * editor.height }, 2.0f, highResolution ? Resolution::high : Resolution::view);
}

// A file drawn with the error picture or only in part is logged, so a run that goes on past it
// still tells which of its pictures is not the whole project.
void reportDamage(const std::string& path, const ProjectFile::LoadResult& found)
{
    if (!found.opened)
        kit::logWarning("off-screen render: " + path + " could not be opened; the error picture stands in");
    else if (!found.photo)
        kit::logWarning("off-screen render: " + path + " holds no readable photo; the error picture stands in");
    else if (!found.whole)
        kit::logWarning("off-screen render: " + path + " is damaged; drawn with what could be read");
}

// The hidden canvas of one run, registered while it lives. Everything it changed of the process is
// put back by its destructor, so every way out of a run restores it. Thread: the render queue.
class HiddenCanvas final {
public:
    HiddenCanvas(const RunSpec& spec, std::unique_ptr<CanvasClaim> taken)
        : claim(std::move(taken))
        , previousLabelScale(StaticDataContainer::shared().labelScaleFactor())
        , previousCanvas(StaticDataContainer::shared().mainDrawView())
    {
        if (spec.labelScale)
            StaticDataContainer::shared().setLabelScaleFactor(*spec.labelScale);
        canvas = MainDrawCanvas::create(kit::Rect::make(0, 0, spec.frame.width, spec.frame.height), spec.scale,
            [handBack = handBack](MainDrawCanvas* released) {
                handBack->canvas = released;
                handBack->released.signal();
            });
        // Before its context exists, so that no hidden frame is ever read back for presenting.
        canvas->setShouldPresent(false);
        canvas->setGLShelf(&renderShelf());
        canvas->setPhotoTextureSideLimit(spec.photoTextureSide);
        StaticDataContainer::shared().setMainDrawView(canvas);
    }

    ~HiddenCanvas()
    {
        canvas->performThreadDestruction();
        StaticDataContainer::shared().setMainDrawView(previousCanvas.lock());
        canvas.reset();
        // A thread that reached the canvas through the registry may let it go after this run: it
        // is destroyed here all the same, on the queue whose shelf takes its GL objects back.
        handBack->released.wait();
        delete handBack->canvas.load();
        StaticDataContainer::shared().setLabelScaleFactor(previousLabelScale);
    }

    HiddenCanvas(const HiddenCanvas&) = delete;
    HiddenCanvas& operator=(const HiddenCanvas&) = delete;

    MainDrawCanvas& view() { return *canvas; }

    // Loads the file's contents, read for this canvas's texture limit, asks for its picture through
    // `request` and runs cycles and frames until the read-back gave it; null when it gave none.
    std::optional<kit::Image> render(
        ProjectFile::ReadProject contents, const std::function<void(MainDrawCanvas&)>& request)
    {
        const std::string path = contents.path;
        canvas->setCurrentOpenedProjectPath(path);
        reportDamage(path, canvas->loadReadScene(std::move(contents)));
        request(*canvas);
        for (int frame = 0; frame < kFrameLimit; ++frame) {
            // What the load and the request queued: the context, the photo's texture, the objects
            // and their raises.
            canvas->performThreadCycle();
            canvas->performThreadCycle();
            if (canvas->bufferWidth() == 0 || canvas->bufferHeight() == 0)
                break; // no framebuffer, so no frame can be read back
            canvas->drawView();
            if (!canvas->lowResolutionImage() && canvas->highResolutionImageStep() == 0)
                break;
        }
        // A read-back cut short leaves no request behind for the next file.
        canvas->setLowResolutionImage(false);
        canvas->setHighResolutionImageStep(0);
        auto picture = canvas->callbackImage();
        canvas->setCallbackImage(noPicture);
        if (!picture)
            kit::logDebug("no callback image on stack!");
        return picture;
    }

private:
    // The canvas as its last reference left it, wherever that was.
    struct HandBack {
        std::atomic<MainDrawCanvas*> canvas = nullptr;
        kit::Completion released;
    };

    // Held until the canvas is gone: an editor opening meanwhile finds a render's claim and waits.
    const std::unique_ptr<CanvasClaim> claim;
    const std::shared_ptr<HandBack> handBack = std::make_shared<HandBack>();
    const float previousLabelScale;
    const std::weak_ptr<MainDrawView> previousCanvas;
    // Clears the read-back's picture; named, since GCC takes an empty temporary for uninitialised.
    const std::optional<kit::Image> noPicture;
    std::shared_ptr<MainDrawCanvas> canvas;
};

void requestPicture(MainDrawCanvas& canvas, Resolution resolution)
{
    if (resolution == Resolution::high)
        canvas.startHighResolutionImageStep();
    else
        canvas.setLowResolutionImage(true);
}

// The claim a hidden canvas is made under, when one may be made now; logs the refusal.
std::unique_ptr<CanvasClaim> claimForHiddenCanvas(const RunSpec& spec)
{
    auto claim = CanvasClaim::takeAlone(CanvasClaim::Holder::render);
    if (!claim || GLView::mainGLContext() != nullptr) {
        kit::logInfo("off-screen render refused: a canvas is alive; ask again once it is gone");
        return nullptr;
    }
    if (!drawableSize(spec.frame, spec.scale)) {
        kit::logInfo("off-screen render refused: the canvas size cannot be drawn");
        return nullptr;
    }
    return claim;
}

// Runs `work` on the render queue and returns once it has run. A waiting main thread keeps serving
// what is posted to it meanwhile.
void onRenderQueue(std::function<void()> work)
{
    KIT_ASSERT(!renderQueue().isCurrent());
    auto done = std::make_shared<kit::Completion>();
    renderQueue().dispatch([work = std::move(work), done] {
        work();
        done->signal();
    });
    done->wait();
}

// Renders the files in order on one hidden canvas, handing each picture to `each` on the render
// queue; nothing when no hidden canvas may be made.
void renderFiles(const RunSpec& spec, const std::vector<std::string>& paths,
    const std::function<void(std::optional<kit::Image>)>& each, OffscreenRender::PictureBuffers* spare = nullptr)
{
    auto claim = claimForHiddenCanvas(spec);
    if (!claim)
        return;
    HiddenCanvas hidden(spec, std::move(claim));
    ReadAhead reads(paths, spec.photoTextureSide);
    while (reads.hasNext()) {
        each(hidden.render(reads.next(), [&](MainDrawCanvas& canvas) {
            if (spare)
                canvas.setSpareReadBackBuffer(spare->take());
            requestPicture(canvas, spec.resolution);
        }));
    }
}

std::vector<kit::Image> collectPictures(const RunSpec& spec, const std::vector<std::string>& paths)
{
    std::vector<kit::Image> pictures;
    onRenderQueue([&] {
        renderFiles(spec, paths, [&](std::optional<kit::Image> picture) {
            if (picture)
                pictures.push_back(std::move(*picture));
        });
    });
    return pictures;
}

// One picture passed from the render queue to the calling thread, which takes it before the render
// goes on with the next file.
struct HandOff {
    std::optional<kit::Image> picture;
    bool finished = false; // no picture follows
    kit::Completion offered;
    kit::Completion taken;
};

// Whether `location` names a file inside the temporary folder, which is made when missing.
bool inTemporaryFolder(const std::string& location)
{
    std::error_code error;
    const fs::path folder = kit::temporaryFolder();
    fs::create_directories(folder, error);
    const fs::path target = fs::weakly_canonical(fs::path(location), error);
    if (error || !target.has_filename())
        return false;
    const fs::path root = fs::weakly_canonical(folder, error);
    if (error)
        return false;
    const fs::path parent = target.parent_path();
    const auto [rootEnd, parentAt] = std::mismatch(root.begin(), root.end(), parent.begin(), parent.end());
    return rootEnd == root.end();
}

} // namespace

std::vector<kit::Image> OffscreenRender::createScreenShotsForFiles(
    const std::vector<std::string>& paths, kit::Size size)
{
    const kit::Size editor = StaticDataContainer::shared().glViewSize();
    // One pixel per point: the file manager asks for the stored thumbnail's pixel size, already
    // doubled for high-density screens. The screen's scale on top would draw four or nine times the
    // pixels only for the thumbnail to throw them away.
    const kit::Size frame { size.width, size.width * editor.height / editor.width };
    // The photo fits the canvas, so a texture twice the canvas's longer side keeps every drawn pixel
    // from at most two texels a side: the full-size texture (and its decode) would only be thrown
    // away by the minification.
    const int photoTextureSide
        = textureSideForPixelSide(static_cast<int>(std::ceil(2 * std::max(frame.width, frame.height))));
    const RunSpec spec { frame, 1, static_cast<float>(size.width / editor.width), Resolution::view, photoTextureSide };
    return collectPictures(spec, paths);
}

std::vector<kit::Image> OffscreenRender::generateScreenShotsForFiles(
    const std::vector<std::string>& paths, bool crateHighRes)
{
    const RunSpec spec = exportRun(
        StaticDataContainer::shared().glViewSize(), std::nullopt, crateHighRes ? Resolution::high : Resolution::view);
    return collectPictures(spec, paths);
}

void OffscreenRender::performBlockForScreenShotsForFiles(
    const ImageCallback& block, const std::vector<std::string>& paths, bool crateHighRes)
{
    const RunSpec spec = doubleSizedRun(crateHighRes);
    // One hand-off per file and one for the end, made up front so both sides find them.
    std::deque<HandOff> handOffs(paths.size() + 1);
    auto done = std::make_shared<kit::Completion>();
    KIT_ASSERT(!renderQueue().isCurrent());
    renderQueue().dispatch([&, done] {
        std::size_t next = 0;
        renderFiles(spec, paths, [&](std::optional<kit::Image> picture) {
            auto& handOff = handOffs[next++];
            handOff.picture = std::move(picture);
            handOff.offered.signal();
            handOff.taken.wait();
        });
        handOffs[next].finished = true;
        handOffs[next].offered.signal();
        done->signal();
    });
    for (auto& handOff : handOffs) {
        handOff.offered.wait();
        if (handOff.finished)
            break;
        if (handOff.picture && block)
            block(*handOff.picture);
        handOff.taken.signal();
    }
    done->wait();
}

void OffscreenRender::PictureBuffers::giveBack(kit::Image picture)
{
    if (auto pixels = kit::Image::takePixels(std::move(picture)))
        buffers.give(std::move(*pixels));
}

std::vector<std::uint8_t> OffscreenRender::PictureBuffers::take()
{
    return buffers.take();
}

void OffscreenRender::renderFilesInTurn(const std::vector<std::string>& paths, bool crateHighRes,
    const std::function<void(std::size_t index, std::optional<kit::Image> picture)>& each, PictureBuffers& spare)
{
    const RunSpec spec = doubleSizedRun(crateHighRes);
    onRenderQueue([&] {
        std::size_t next = 0;
        renderFiles(
            spec, paths, [&](std::optional<kit::Image> picture) { each(next++, std::move(picture)); }, &spare);
    });
}

std::optional<kit::Image> OffscreenRender::generateScreenshotForFile(
    const std::string& path, const std::string& location, bool isHighResolution)
{
    if (!inTemporaryFolder(location)) {
        kit::logWarning("off-screen render refused: " + location + " is not in the temporary folder");
        return std::nullopt;
    }
    const RunSpec spec = exportRun(StaticDataContainer::shared().glViewSize(), std::nullopt,
        isHighResolution ? Resolution::high : Resolution::view);
    bool written = false;
    onRenderQueue([&] {
        auto claim = claimForHiddenCanvas(spec);
        if (!claim)
            return;
        HiddenCanvas hidden(spec, std::move(claim));
        hidden.view().setHighResImageExportPath(location);
        const auto picture
            = hidden.render(ProjectFile::readProject(path, spec.photoTextureSide), [&](MainDrawCanvas& canvas) {
                  if (isHighResolution) {
                      (void)canvas.performBlockForSnapshotImageCreation(nullptr, std::nullopt);
                      return;
                  }
                  // A plain render: one view-sized frame.
                  canvas.setPrintDocument(true);
                  canvas.setLowResolutionImage(true);
              });
        if (!picture)
            return;
        const auto png = picture->pngData();
        if (!png) {
            kit::logWarning("off-screen picture not encoded: " + png.error().message);
            return;
        }
        const auto stored = kit::writeFileAtomically(hidden.view().highResImageExportPath(), *png);
        if (!stored)
            kit::logWarning("off-screen picture not written: " + stored.error().message);
        written = stored.has_value();
    });
    if (!written)
        return std::nullopt;
    auto image = kit::Image::decodeFile(location);
    return image ? std::optional(std::move(*image)) : std::nullopt;
}
