#pragma once

#include "app/library/FMXml.h"
#include "kit/graphics/Image.h"

#include <cstdint>
#include <optional>
#include <string>

// What the search page asks of its owner, the file manager screen. Thread: main.
class FMSearchFilesViewDelegate {
public:
    virtual ~FMSearchFilesViewDelegate() = default;

    // The live catalogue; each search walks a snapshot of it taken when the text changes.
    virtual FMXml& getXMLTree() = 0;
    // The picture of a document whose stored thumbnail cannot be read.
    virtual std::optional<kit::Image> getEmptyThumbanilImage() = 0;
    // Opens a result: (-1, the folder's key) for a folder or package, (document key, its folder's
    // key) for a document, (0, folder key) for the folder holding a result. Owners that open results
    // by path instead answer NO from `opensSearchItems` and get `openSearchFile`.
    virtual bool opensSearchItems() const { return false; }
    virtual void openSearchItem(std::int64_t, std::int64_t) { }
    virtual void openSearchFile(const std::string&) { }
    // Ends editing in the owner's own search field.
    virtual void resignSearchFieldAsFirstResponder() { }
};
