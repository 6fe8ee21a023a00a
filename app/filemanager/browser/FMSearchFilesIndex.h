#pragma once

#include "app/library/CatalogueTree.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The searchable titles of one catalogue snapshot, lower-cased once, in the order a search lists its
// rows: depth first in document order, a folder before what it holds, a package as one entry whose
// contents are left out, a folder keyed 0 left out with everything in it, and untitled elements left
// out (a missing title never matches). Built once per snapshot, so a keystroke only compares text,
// without copying or lower-casing a title. Immutable once built. Thread: any.
class FMSearchFilesIndex final {
public:
    enum class Kind : std::uint8_t { folder, package, document };
    struct Entry {
        Kind kind = Kind::document;
        const CatalogueElement* element = nullptr; // in the snapshot, which the index keeps
        std::size_t titleStart = 0; // where its folded title lies in the index's text
        std::size_t titleLength = 0;
    };

    explicit FMSearchFilesIndex(std::shared_ptr<const CatalogueTree> snapshot);

    const std::shared_ptr<const CatalogueTree>& snapshot() const { return tree; }
    const std::vector<Entry>& entries() const { return list; }
    // Whether the entry's title holds `foldedText` (from `fold`) as one run of characters.
    bool matches(const Entry& entry, std::string_view foldedText) const;

    // Lower-casing by the root locale's rules, whatever the user's locale, so that a Turkish "I"
    // still finds an "i"; accents and widths are kept.
    static std::string fold(std::string_view text);

private:
    void addFolder(const CatalogueElement& folder, int key);
    void add(Kind kind, const CatalogueElement& element);

    std::shared_ptr<const CatalogueTree> tree;
    std::vector<Entry> list;
    std::string titles; // every entry's folded title, one after another
};
