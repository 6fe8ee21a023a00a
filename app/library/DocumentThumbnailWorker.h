#pragma once

#include "app/library/FMFileManager.h"

#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"

#include <functional>
#include <optional>
#include <string>

// Makes one document's thumbnail from a snapshot of what it needs, away from the catalogue and the
// screen: renders the document, dresses the page with its curl, replaces the stored picture and
// answers what it did. Changing the catalogue and the tiles is the caller's, from the result, on
// the thread that owns them; the worker reads neither.
// Thread: any; it keeps no state of its own, and its file operations and renderer serve any thread.
class DocumentThumbnailWorker final {
public:
    // The document at `documentPath` drawn `size` pixels large, for a thumbnail `scale` times the
    // usual size; none when it cannot be drawn now (the editor holds the canvas, the file does not
    // open).
    using Renderer = std::function<std::optional<kit::Image>(
        const std::string& documentPath, kit::Size size, double scale, bool withOverlay)>;

    // The page-curl dressing: a page `size` points large at `pixelScale` pixels a point, laid on
    // `frame` (the empty document's mat) when there is one.
    struct Curl {
        kit::Size size;
        double pixelScale = 1;
        std::optional<kit::Image> frame;
    };

    struct Snapshot {
        int fileKey = 0;
        int folderKey = 0;
        std::string documentPath;
        kit::Size renderSize;
        double scale = 1;
        bool withOverlay = false;
        // The angle of the document's page curl in degrees, as the catalogue keeps it; the curl's
        // dressing, none when the rendered picture is the thumbnail as it is.
        int curlAngle = 0;
        std::optional<Curl> curl;
        // Where the picture goes, relative to the data root ("Thumbnails/<folder path>/<name>"),
        // and in which container; none when the picture is only shown, not stored.
        std::optional<std::string> thumbnail;
        bool iCloud = false;
        // The picture's file name, and whether the catalogue does not name it yet.
        std::string name;
        bool newName = false;
    };

    struct Result {
        int fileKey = 0;
        int folderKey = 0;
        // The dressed picture, tagged at scale 1 whatever its pixels; none when the document could
        // not be drawn.
        std::optional<kit::Image> picture;
        // The picture is on disk under `name`.
        bool stored = false;
        std::string name;
        bool newName = false;
        int curlAngle = 0;
    };

    // `files` must outlive the worker.
    DocumentThumbnailWorker(const FMFileManager& files, Renderer renderer);
    DocumentThumbnailWorker(const DocumentThumbnailWorker&) = delete;
    DocumentThumbnailWorker& operator=(const DocumentThumbnailWorker&) = delete;

    // Draws and dresses the document and, when the snapshot names a place, stores the picture there
    // in place of the one before. A picture that cannot be drawn or stored leaves the stored one as
    // it was.
    [[nodiscard]] Result make(const Snapshot& snapshot) const;
    // Draws and dresses the document, storing nothing.
    [[nodiscard]] std::optional<kit::Image> draw(const Snapshot& snapshot) const;
    // `page` curled at `angle` degrees as `curl` says, on its frame; the back of the page shows the
    // picture mirrored on red, shaded.
    [[nodiscard]] static kit::Image curled(const kit::Image& page, const Curl& curl, int angle);

private:
    bool store(const kit::Image& picture, const std::string& thumbnail, bool iCloud) const;

    const FMFileManager& files;
    Renderer renderer;
};
