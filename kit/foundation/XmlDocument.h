#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string_view>

namespace kit {

// The one owner type of a libxml2 document.
struct XmlDocumentFree {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocumentFree>;

// Parses `xml` with network access, entity expansion and DTD loading off; null when malformed.
// Thread: any.
XmlDocument parseXmlDocument(std::string_view xml);

} // namespace kit
