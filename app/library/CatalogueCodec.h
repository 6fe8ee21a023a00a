#pragma once

#include "app/library/CatalogueElement.h"
#include "kit/foundation/Error.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// Catalogue bytes to a tree and back, through libxml2. Reading accepts any well-formed XML (blank
// text between elements is ignored; text, comments and processing instructions are dropped) and
// loads nothing from outside: no network, no external entities. Writing gives the stored form
// other copies of the catalogue expect: the XML declaration, a line feed, the root element with
// no indentation, every element with a separate end tag, attributes in the order held, no
// trailing line break. Thread: any.
class CatalogueCodec final {
public:
    static constexpr const char* kErrorDomain = "Catalogue";
    // Bytes past this size are refused unread: a catalogue of a large library is a few megabytes.
    static constexpr std::size_t kLargestCatalogue = 256u << 20;

    // The root element of the document in `bytes`; an error for empty, oversized or malformed input.
    [[nodiscard]] static kit::Expected<std::unique_ptr<CatalogueElement>> read(std::span<const std::uint8_t> bytes);
    static std::string write(const CatalogueElement& root);

    // The catalogue of a new library: the root `XML` at `version` with the folders "Local" (key 1)
    // and "Shared" (key 2), both roots.
    static std::unique_ptr<CatalogueElement> emptyCatalogue(float version = 2.0f);
};
