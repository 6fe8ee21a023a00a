/*
 * Turns XML text in memory into an owned libxml2 document.
 */
#include "kit/foundation/XmlDocument.h"

#include <libxml/parser.h>

#include <climits>

namespace kit {

XmlDocument parseXmlDocument(std::string_view xml)
{
    // xmlReadMemory takes the size as an int, so a larger one would not survive the cast.
    if (xml.size() > static_cast<size_t>(INT_MAX))
        return nullptr;
    return XmlDocument(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

} // namespace kit
