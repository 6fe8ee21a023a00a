/*
 * Wraps libxml2 calls so that callers work with std::string and node pointers instead of xmlChar
 * and manual frees. Text is copied out and libxml2's own buffer released before a read returns.
 * Node pointers handed out still belong to their document and must not be used once it is freed.
 */
#include "app/sharing/volume/MapElement.h"

#include <libxml/xmlsave.h>

#include <charconv>
#include <memory>

namespace {

const xmlChar* xml(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

// xmlGetProp gives the caller a fresh copy that has to go back through xmlFree, which libxml2
// keeps as a replaceable function pointer; hence this wrapper as the deleter.
struct XmlFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

struct XmlBufferFree {
    void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};

} // namespace

std::string mapAttribute(const xmlNode* element, const char* name)
{
    std::unique_ptr<xmlChar, XmlFree> value(xmlGetProp(element, xml(name)));
    return value ? std::string(reinterpret_cast<const char*>(value.get())) : std::string();
}

bool hasMapAttribute(const xmlNode* element, const char* name)
{
    return xmlHasProp(element, xml(name)) != nullptr;
}

void setMapAttribute(xmlNode* element, const char* name, std::string_view value)
{
    // A string_view need not end in NUL, which libxml2 relies on, so the value is copied first.
    const std::string text(value);
    xmlSetProp(element, xml(name), xml(text.c_str()));
}

std::int64_t mapKey(const xmlNode* element)
{
    const std::string text = mapAttribute(element, "key");
    const auto start = text.find_first_not_of(" \t\n");
    if (start == std::string::npos)
        return 0;
    // from_chars leaves `key` untouched when it finds no number or one too large for 64 bits, so
    // the 0 set here is the answer then. It stops at the first non-digit: " 12ab" gives 12. It
    // also refuses a leading plus, which is therefore skipped by hand.
    std::int64_t key = 0;
    const char* first = text.data() + start;
    if (*first == '+')
        ++first;
    std::from_chars(first, text.data() + text.size(), key);
    return key;
}

bool isMapElement(const xmlNode* node, const char* name)
{
    return node && node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, xml(name)) == 0;
}

std::vector<xmlNode*> mapChildren(const xmlNode* element)
{
    std::vector<xmlNode*> children;
    // A null element gives an empty list.
    for (xmlNode* child = element ? element->children : nullptr; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            children.push_back(child);
    }
    return children;
}

xmlNode* appendMapElement(
    xmlNode* parent, const char* name, std::initializer_list<std::pair<const char*, std::string>> attributes)
{
    xmlNode* element = xmlNewChild(parent, nullptr, xml(name), nullptr);
    for (const auto& [attribute, value] : attributes)
        xmlNewProp(element, xml(attribute), xml(value.c_str()));
    return element;
}

std::string mapElementText(xmlNode* element)
{
    std::unique_ptr<xmlBuffer, XmlBufferFree> buffer(xmlBufferCreate());
    if (!buffer || xmlNodeDump(buffer.get(), element->doc, element, 0, 0) < 0)
        return {};
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
        static_cast<std::size_t>(xmlBufferLength(buffer.get())));
}
