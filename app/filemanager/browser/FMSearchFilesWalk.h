#pragma once

#include "app/filemanager/browser/FMSearchFilesCache.h"
#include "app/filemanager/browser/FMSearchFilesItem.h"
#include "app/library/CatalogueTree.h"
#include "app/library/DocumentFolders.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One search over a snapshot of the catalogue: depth first in document order, a folder's row before
// the rows of what it holds, a package as one row whose contents are never entered. A title matches
// when it holds the text as one run of characters, both lower-cased by the root locale's rules and
// compared literally (no accent folding, no trimming); a missing title never matches. Thumbnails are
// read for matching documents and packages only, once the walk has ended and several at once: a
// common word matches hundreds of documents, and decoding their pictures one by one took nine
// tenths of a search. The cache, shared by the searches of one page, holds the snapshot's folded
// titles and the pictures the previous search read, so a keystroke that finds the same documents
// again decodes nothing. Thread: any (the snapshot is immutable), one search at a time per cache.
class FMSearchFilesWalk final {
public:
    struct Pictures {
        std::optional<kit::Image> folder; // every folder row
        std::optional<kit::Image> emptyThumbnail; // a document whose stored thumbnail cannot be read
        std::optional<kit::Image> iCloudPlaceholder; // every document of a catalogue in the cloud container
    };

    // `stopped` is asked before every element and picture, from several threads at once while the
    // pictures are read; once it answers true the walk ends.
    FMSearchFilesWalk(std::shared_ptr<const CatalogueTree> snapshot, DocumentFolders folders, bool iCloud,
        Pictures pictures, std::function<bool()> stopped,
        std::shared_ptr<FMSearchFilesCache> cache = std::make_shared<FMSearchFilesCache>());

    // The matches of `text` in the whole catalogue, in the order of the walk.
    std::vector<FMSearchFilesItem> loadFiles(const std::string& text);

private:
    void addFolder(const CatalogueElement& folder, bool package);
    void addDocument(const CatalogueElement& document);
    // A picture still to read for `items[item]`; `fallback` when the file cannot be read.
    struct PendingThumbnail {
        std::size_t item = 0;
        std::string path;
        std::optional<kit::Image> fallback;
        std::optional<FMSearchFilesCache::FileStamp> stamp; // the file as it was read
        std::optional<kit::Image> read;
    };
    void addThumbnail(std::optional<std::string> path, std::optional<kit::Image> fallback);
    void readThumbnails();
    void readThumbnail(PendingThumbnail& pending) const;
    void keepThumbnails();

    std::shared_ptr<const CatalogueTree> snapshot;
    DocumentFolders folders;
    bool iCloud;
    Pictures pictures;
    std::function<bool()> stopped;
    std::shared_ptr<FMSearchFilesCache> cache;
    std::vector<FMSearchFilesItem> items;
    std::vector<PendingThumbnail> pendingThumbnails;
};
