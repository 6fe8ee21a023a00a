#pragma once

#include "kit/foundation/BufferPool.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Pictures of project files where no canvas is on screen: file manager thumbnails, exports of whole
// projects and the thumbnail of a closing editor. Each call makes one hidden canvas, registers it
// as the current canvas, loads the files into it one after another, runs its work-queue cycles and
// frames by hand until a frame's read-back gives the file's picture, then tears it down. The files
// are read and their photos decoded a few ahead of the one being drawn, several at once, on a pool
// of their own ("offscreenReadAhead"), and drawn in the list's order whichever read ends first; a
// run holds the photos of that small window only. The canvas's GL context, framebuffer and programs
// outlast it on the render queue (`GLShelf`) and serve the next hidden canvas: they are made once,
// not per call. Between calls they are bound to no canvas: `GLView::mainGLContext` is null as
// before, and the next canvas finds none of the previous one's textures, objects or settings.
//
// A hidden canvas takes over process-wide state: the live GL context, the drawing objects' zoom
// references, `labelScaleFactor` and the registered canvas. So:
// - hidden renders run one at a time, on one worker queue of their own ("offscreenRender"), and wait
//   for no other thread: the hidden canvas has no subviews and its loads tell the editing screen
//   nothing of their notes; the caller, on any thread, waits for its render;
// - no hidden canvas is made while another canvas lives: such a request answers no picture (an
//   empty list, no closure call, null) and is logged; the caller asks again later;
// - a run holds a render's canvas claim (`CanvasClaim::Holder::render`) from before its canvas is
//   made until after it is gone, so an editor asked for meanwhile waits for the run's end;
// - `labelScaleFactor` and the registration are put back on every way out, failures included.
//
// A file that cannot be opened or holds no photo is rendered with the error picture "err.png" as
// photo; a damaged file with the objects before the damage. Either is logged with its path, and the
// run goes on with the next file. A file that yields no picture is skipped ("no callback image on
// stack!"), so lists come back shorter. A canvas size that is empty, not finite or larger than the
// GL render buffer can be gives no picture.
//
// The other operations are exports: their canvases are drawn at the screen's scale, as the editor's
// canvas is, so a view-sized picture has the editor canvas's backing size in pixels.
//
// Thread: any, except the render queue itself (a render asked for from inside a render would wait
// for itself). The closure of `performBlockForScreenShotsForFiles` runs on the calling thread.
class OffscreenRender final {
public:
    using ImageCallback = std::function<void(const kit::Image&)>;

    // The pixel buffers of pictures their receivers have let go, handed back from any thread for
    // the next pictures of a run to be written into: a fresh buffer of a picture's size costs its
    // page faults and zeroing on the render queue, which every file of the run waits for.
    // Thread: any; locked inside.
    class PictureBuffers final {
    public:
        // Keeps the picture's buffer, unless another copy of the picture still shares it.
        void giveBack(kit::Image picture);
        // A buffer given back, or an empty one.
        std::vector<std::uint8_t> take();

    private:
        kit::BufferPool buffers;
    };

    // Thumbnails: a canvas `size.width` wide with the editor canvas's aspect (`glViewSize`; the size's
    // height is not used) and `labelScaleFactor` at `size.width` over the editor canvas's width for
    // the run; one view-sized picture per file, cut to the photo, at one pixel per point: `size` is
    // the picture's pixel size.
    static std::vector<kit::Image> createScreenShotsForFiles(const std::vector<std::string>& paths, kit::Size size);
    // A canvas of the editor canvas's size; pictures of twice its backing size, put together from
    // four tiles, when `crateHighRes` is set, else view-sized ones.
    static std::vector<kit::Image> generateScreenShotsForFiles(
        const std::vector<std::string>& paths, bool crateHighRes);
    // A canvas of twice the editor canvas's size with `labelScaleFactor` 2.0 for the run; `block`
    // gets each picture on the calling thread before the next file is loaded. Returns when all are done.
    static void performBlockForScreenShotsForFiles(
        const ImageCallback& block, const std::vector<std::string>& paths, bool crateHighRes);
    // The pictures of `performBlockForScreenShotsForFiles`, all drawn on one canvas: `each` gets every
    // file's index in `paths` with its picture (none when it gave none) on the render queue, and the
    // next file is loaded as soon as it returns, so `each` hands any lengthy work on. View-sized
    // pictures are written into buffers given back to `spare` where there are any. Returns when
    // all are drawn; calls nothing when no hidden canvas may be made.
    static void renderFilesInTurn(const std::vector<std::string>& paths, bool crateHighRes,
        const std::function<void(std::size_t index, std::optional<kit::Image> picture)>& each, PictureBuffers& spare);
    // Renders the file on a canvas of the editor canvas's size (a high-resolution snapshot of the
    // whole photo, or one view-sized frame), writes the picture atomically as PNG to `location`, which
    // must lie in the temporary folder, and answers the image read back from there; null when
    // nothing was rendered or written.
    static std::optional<kit::Image> generateScreenshotForFile(
        const std::string& path, const std::string& location, bool isHighResolution);
};
