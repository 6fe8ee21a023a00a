#pragma once

#include "kit/foundation/Error.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// One searchable item of the system search index.
struct SearchableItem {
    std::string uniqueIdentifier;
    // Dotted names ("1.5.9"); deleting a domain deletes its sub-domains ("1.5.9.12") too.
    std::string domainIdentifier;
    std::string contentType;
    std::string title;
    std::string contentDescription;
    std::optional<double> fileSize;
    std::string thumbnailURL; // a "file://" URL, or empty
    bool expiresNever = false; // the platform's distant future
};

// The content type of JSON data.
inline constexpr std::string_view kContentTypeJSON = "public.json";

// The system search index, from which the user picks an item (handed to the application as a
// user activity). The stand-in keeps the items in one JSON file in the home,
// "Library/SearchIndex.json" ({"items": [...]}, written atomically, mode 0600), read afresh by each
// operation, so a second process and `quillon --search` see what a running one indexed.
// Operations run in arrival order on a thread of the index; their completions (which may be empty)
// are called there, with the error when the file could not be read or written.
// Thread: any.
class SearchIndex {
public:
    using Completion = std::function<void(const std::optional<Error>&)>;

    virtual ~SearchIndex() = default;

    // Adds the items, replacing those with the same identifiers.
    virtual void indexSearchableItems(std::vector<SearchableItem> items, Completion completion) = 0;
    virtual void deleteSearchableItemsWithIdentifiers(std::vector<std::string> identifiers, Completion completion) = 0;
    virtual void deleteSearchableItemsWithDomainIdentifiers(std::vector<std::string> domains, Completion completion)
        = 0;
    // After the operations asked for so far: every item, in identifier order.
    virtual std::vector<SearchableItem> items() = 0;
    // The items whose title holds `text` (letter case ignored), in title order.
    virtual std::vector<SearchableItem> search(std::string_view text) = 0;
    // Returns when the operations asked for so far have run.
    virtual void waitUntilIdle() = 0;
};

// The process's default searchable index.
SearchIndex& searchIndex();
// Where the stand-in keeps the index of the current home.
std::string searchIndexPath();

} // namespace kit
