#pragma once

#include "app/filemanager/screen/ThumbnailRequest.h"
#include "app/library/CatalogueTree.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DocumentLibrary;

// Makes one folder's picture from a snapshot of the catalogue, away from the live catalogue and the
// screen: a package folder is drawn by the editor side, any other folder is composed from the
// pictures of its first four children on disk. It stores the picture when asked and answers what it
// did and which requests follow; naming the picture in the catalogue and showing it on a tile are
// the caller's, on the main thread, from the result.
// Thread: any; it keeps no state of its own, and the library's picture storage serves any thread.
class FolderThumbnailWorker final {
public:
    // The package folder at `path` drawn `size` pixels large; none when it cannot be drawn now.
    using Renderer
        = std::function<std::optional<kit::Image>(const std::string& path, kit::Size size, bool withOverlay)>;

    struct Snapshot {
        std::shared_ptr<const CatalogueTree> catalogue;
        int folderKey = 0;
        double scale = 1;
        bool withOverlay = false;
        // Store the picture in the parent's thumbnails under the folder's picture name, or under
        // `newName` (reserved for it by the catalogue's owner) when the catalogue gives it none.
        bool store = false;
        std::string newName;
    };

    struct Result {
        int folderKey = 0;
        // Tagged at the screen's scale when composed; as drawn for a package.
        std::optional<kit::Image> picture;
        bool package = false;
        // The name the picture is stored under; none when nothing was stored.
        std::optional<std::string> storedName;
        // Requests the folder asks for once it is done: its parent's.
        std::vector<ThumbnailRequest> followUps;
    };

    // `library` must outlive the worker.
    FolderThumbnailWorker(const DocumentLibrary& library, Renderer renderer);
    FolderThumbnailWorker(const FolderThumbnailWorker&) = delete;
    FolderThumbnailWorker& operator=(const FolderThumbnailWorker&) = delete;

    // One folder request of the thumbnail worker's list, at scale 1, stored: the folder's thumbnail
    // directory is made, and its picture unless it exists and `request.overwrite` is not set. A
    // folder the snapshot lacks gets nothing.
    [[nodiscard]] Result process(const ThumbnailRequest& request, const Snapshot& snapshot) const;
    // The requests a folder request makes for the first children of the folder that lack a
    // picture, before the folder is composed (`request.maxFilesInFolder` of them, all when
    // negative; sub-folders `request.numLevels` deep). None for a package or a folder the catalogue
    // lacks.
    [[nodiscard]] std::vector<ThumbnailRequest> childRequests(
        const ThumbnailRequest& request, const CatalogueTree& catalogue, int folderKey) const;
    // The folder's picture alone. None for roots, key 0, and while a document child lacks its
    // thumbnail; stored only when `snapshot.store` says so.
    [[nodiscard]] Result compose(const Snapshot& snapshot) const;

private:
    std::optional<kit::Image> renderPackage(const FolderItem& package, const Snapshot& snapshot, double unit) const;
    std::optional<kit::Image> composeChildren(const FolderItem& folder, const Snapshot& snapshot, double unit) const;
    // Writes the picture where the folder's picture belongs: the name it is stored under.
    std::optional<std::string> store(
        const kit::Image& picture, const FolderItem& folder, const Snapshot& snapshot) const;

    const DocumentLibrary& library;
    Renderer renderer;
};
