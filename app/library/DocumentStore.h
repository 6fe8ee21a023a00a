#pragma once

#include "app/library/DocumentFolders.h"
#include "app/library/FMFileManager.h"
#include "app/library/FMXml.h"
#include "app/library/StorePaths.h"
#include "kit/foundation/Error.h"

#include <memory>
#include <optional>
#include <string>

// The document store of one home: its folders, the catalogue read from them, the disk operations
// and the paths over the live catalogue. The file manager screen owns one for the life of the
// process; it builds its item views from the records `paths()` gives and writes the catalogue once
// per user-level operation. Background work reads `getXMLTree().snapshot()` through its own
// StorePaths. Thread: main.
class DocumentStore final {
public:
    // Creates the user-data folder with "Documents" and "Thumbnails" where missing and reads the
    // catalogue (an unreadable one is kept aside: see `damagedCatalogueCopy`).
    [[nodiscard]] static kit::Expected<std::unique_ptr<DocumentStore>> create(
        DocumentFolders folders, std::weak_ptr<FMXmlDelegate> delegate);
    DocumentStore(const DocumentStore&) = delete;
    DocumentStore& operator=(const DocumentStore&) = delete;

    const DocumentFolders& folders() const { return documentFolders; }
    FMXml& getXMLTree() { return *catalogue; }
    const FMXml& getXMLTree() const { return *catalogue; }
    const FMFileManager& fileManager() const { return files; }
    FMFileManager& fileManager() { return files; }
    // Lookups and paths over the live catalogue.
    StorePaths paths() const { return StorePaths(documentFolders, *catalogue); }
    // Where an unreadable catalogue was kept at start: the screen tells the user and rebuilds the
    // library from the documents on disk.
    const std::optional<std::string>& damagedCatalogueCopy() const { return damagedCopy; }
    // Writes the catalogue; a failure is logged and returned, never taken as done.
    [[nodiscard]] kit::Expected<void> writeXmlFile() const { return catalogue->writeXmlFile(); }

private:
    struct Token { };

public:
    DocumentStore(Token, DocumentFolders folders);

private:
    DocumentFolders documentFolders;
    FMFileManager files { documentFolders };
    std::unique_ptr<FMXml> catalogue;
    std::optional<std::string> damagedCopy;
};
