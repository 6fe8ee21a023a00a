#pragma once

#include "kit/foundation/XmlDocument.h"

#include <cstdint>
#include <string_view>

// The volume map: the shared volumes and, under each, the folders and documents with the name
// computers see (`name`) and the name on disk (`systemName`). Lookups compare names with composed
// and decomposed Unicode forms equal, since computers send precomposed names while titles may be
// stored either way.
// Thread: the owner's; the sharing controller guards its map with its state lock.
class FileServerXML final {
public:
    // Unreadable text leaves the document empty, and every lookup then finds nothing.
    explicit FileServerXML(std::string_view text);

    xmlDoc* xmlDocument() const { return document.get(); }
    void setXmlDocument(kit::XmlDocument newDocument) { document = std::move(newDocument); }

    // The first root child named "Volume" whose key is `key`.
    xmlNode* getVolumeByKey(std::int64_t key) const;
    // The element at a volume-relative display path ("/" is the Volume); the first match by name at
    // each level, empty components skipped; none when a component is missing.
    xmlNode* getItemAtPath(std::string_view path, std::int64_t volumeKey) const;

    // The first child element whose `name` is `name`.
    static xmlNode* childNamed(const xmlNode* parent, std::string_view name);

private:
    kit::XmlDocument document;
};
