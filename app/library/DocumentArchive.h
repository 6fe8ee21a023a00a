#pragma once

#include "app/library/CatalogueTree.h"
#include "app/library/DocumentFolders.h"
#include "app/library/PackagerDelegate.h"
#include "kit/foundation/Error.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class FMFileManager;
class FMXml;

// The whole library as one zip file, to move it between devices or applications: "Files.xml"
// first, then every document under its catalogue folder path ("Local/Kitchen/Plan.qlf"), depth
// first in catalogue order, dated by its modification time; no thumbnails.
//
// The archived catalogue carries no secret: folder passcodes are emptied and cloud hashes left
// out, in a copy of the tree (the live catalogue is untouched). An import re-creates the archive's
// folders below "Local" and inserts its documents in front of what each folder holds, under free
// names; it reads only inside its extraction folder, takes only names the catalogue accepts, and
// catalogues only documents that arrived on disk, so a hostile archive can neither write outside
// the store nor leave an entry without its file.
//
// Export: `planExport` on the catalogue's thread, `writeArchive` on any. Import: `extract` on any
// thread, `importExtracted` on the catalogue's thread (the main thread).
class DocumentArchive final {
public:
    static constexpr const char* kErrorDomain = "DocumentArchive";
    static constexpr const char* kArchiveFileName = "transfer.pelloraArchive";
    static constexpr const char* kExtractionFolderName = "Archive";
    static constexpr const char* kCatalogueEntryName = "Files.xml";

    struct Document {
        std::string source; // absolute path of the document file
        std::string entryName; // folder path + "/" + disk name

        bool operator==(const Document&) const = default;
    };

    struct ExportPlan {
        std::string catalogue; // the stored form of the catalogue without secrets
        std::vector<Document> documents; // in catalogue order, depth first
        int unnamed = 0; // documents whose catalogue names cannot make a path: not exported
    };

    struct ExportResult {
        // Documents left out: unreadable, links, or named so that no path can be made.
        int missing = 0;
    };

    // Where an export is written and an import extracted: the application's temporary folder.
    static std::string archivePath();
    static std::string extractionFolder();

    // The catalogue copy and the documents to write, read from the catalogue now.
    static ExportPlan planExport(const CatalogueTree& catalogue, const DocumentFolders& folders);
    // Writes the archive at `path`, replacing any file there. `progress(written, count)` follows
    // every document. An error (the archive could not be made or finished) leaves no file behind.
    [[nodiscard]] static kit::Expected<ExportResult> writeArchive(
        const ExportPlan& plan, const std::string& path, const std::function<void(int, int)>& progress);

    // Empties `folder`, extracts every entry of the archive at `path` into it, then deletes the
    // received file (a file that is no archive stays). `listener` hears the entry count and each
    // entry. An error when the archive is missing or unreadable or an entry was refused: nothing
    // is then left in `folder`.
    [[nodiscard]] static kit::Expected<void> extract(
        const std::string& path, const std::string& folder, std::shared_ptr<PackagerDelegate> listener);
    // Adds the documents of the catalogue extracted into `folder` to `catalogue`, below its
    // "Local" root, moving each file into the store; the number of documents added. An error when
    // the folder holds no readable catalogue. Nothing is written: the caller writes the catalogue.
    [[nodiscard]] static kit::Expected<int> importExtracted(
        const std::string& folder, FMXml& catalogue, const FMFileManager& files);
};
