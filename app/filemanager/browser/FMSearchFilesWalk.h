#pragma once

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
// read for matching documents and packages only. Thread: any (the snapshot is immutable).
class FMSearchFilesWalk final {
public:
    struct Pictures {
        std::optional<kit::Image> folder; // every folder row
        std::optional<kit::Image> emptyThumbnail; // a document whose stored thumbnail cannot be read
        std::optional<kit::Image> iCloudPlaceholder; // every document of a catalogue in the cloud container
    };

    // `stopped` is asked before every element; once it answers true the walk ends.
    FMSearchFilesWalk(std::shared_ptr<const CatalogueTree> snapshot, DocumentFolders folders, bool iCloud,
        Pictures pictures, std::function<bool()> stopped);

    // The matches of `text` in the whole catalogue, in the order of the walk.
    std::vector<FMSearchFilesItem> loadFiles(const std::string& text);
    static bool titleMatches(const CatalogueElement& element, const std::string& lowerText);

private:
    void loadFilesInFolder(const CatalogueElement& folder, int key);
    void addFolder(const CatalogueElement& folder, int key, bool package);
    void addDocument(const CatalogueElement& document, const CatalogueElement& folder, int folderKey);
    std::optional<kit::Image> readThumbnail(const std::optional<std::string>& path) const;

    std::shared_ptr<const CatalogueTree> snapshot;
    DocumentFolders folders;
    bool iCloud;
    Pictures pictures;
    std::function<bool()> stopped;
    std::string lowerText;
    std::vector<FMSearchFilesItem> items;
};
