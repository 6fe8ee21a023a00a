#include "app/library/CatalogueCodec.h"

#include "kit/foundation/Text.h"
#include "kit/foundation/XmlDocument.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <mutex>

namespace {

struct XmlCharFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};
using XmlTextHandle = std::unique_ptr<xmlChar, XmlCharFree>;

const char* text(const xmlChar* value)
{
    return reinterpret_cast<const char*>(value);
}

void initialiseLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

std::string qualifiedName(const xmlChar* name, const xmlNs* ns)
{
    if (ns && ns->prefix)
        return std::string(text(ns->prefix)) + ":" + text(name);
    return text(name);
}

// libxml2 stops nesting at 256 levels, so the recursion here is bounded by the parser.
std::unique_ptr<CatalogueElement> elementFromNode(const xmlNode& node)
{
    auto element = std::make_unique<CatalogueElement>(qualifiedName(node.name, node.ns));
    std::size_t attributes = 0;
    for (const xmlAttr* attribute = node.properties; attribute; attribute = attribute->next)
        ++attributes;
    element->reserveAttributes(attributes);
    for (const xmlAttr* attribute = node.properties; attribute; attribute = attribute->next) {
        const xmlNode* only = attribute->children;
        if (only && !only->next && only->type == XML_TEXT_NODE) { // the usual case: no copy needed
            element->setAttribute(qualifiedName(attribute->name, attribute->ns), text(only->content));
            continue;
        }
        XmlTextHandle value(xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attribute)));
        element->setAttribute(qualifiedName(attribute->name, attribute->ns), value ? text(value.get()) : "");
    }
    for (const xmlNode* child = node.children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            element->appendChild(elementFromNode(*child));
    }
    return element;
}

// Attribute text as libxml2 writes it into a UTF-8 document: markup characters and the line
// and tab characters (which a reader would otherwise normalise to spaces) as references, all
// else (UTF-8 included) as it is.
void appendEscaped(std::string& out, std::string_view value)
{
    for (const char c : value) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\t':
            out += "&#9;";
            break;
        default:
            out += c;
        }
    }
}

// Every element with an end tag, even when empty, and no whitespace between elements.
void appendElement(std::string& out, const CatalogueElement& element)
{
    out += '<';
    out += element.name();
    for (const auto& attribute : element.attributes()) {
        out += ' ';
        out += attribute.name;
        out += "=\"";
        appendEscaped(out, attribute.value);
        out += '"';
    }
    out += '>';
    for (std::size_t index = 0; index < element.childCount(); ++index)
        appendElement(out, element.child(index));
    out += "</";
    out += element.name();
    out += '>';
}

} // namespace

kit::Expected<std::unique_ptr<CatalogueElement>> CatalogueCodec::read(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return kit::fail(kErrorDomain, 1, "the catalogue is empty");
    if (bytes.size() > kLargestCatalogue || bytes.size() > INT_MAX)
        return kit::fail(kErrorDomain, 2, kit::format("the catalogue is too large (%@ bytes)", bytes.size()));
    initialiseLibrary();
    // Blank text between elements needs no parser option: only elements are taken from the tree.
    const kit::XmlDocument document
        = kit::parseXmlDocument(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
    if (!root) {
        const xmlError* error = xmlGetLastError();
        return kit::fail(kErrorDomain, 3,
            kit::format("the catalogue is not well-formed XML: %@", error && error->message ? error->message : ""));
    }
    return elementFromNode(*root);
}

std::string CatalogueCodec::write(const CatalogueElement& root)
{
    // One growing string: the catalogue is written on every user-level change, and building a
    // library tree first (or a buffer that grows by exactly each piece) costs more than the text.
    std::string bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    appendElement(bytes, root);
    return bytes;
}

std::unique_ptr<CatalogueElement> CatalogueCodec::emptyCatalogue(float version)
{
    auto root = std::make_unique<CatalogueElement>("XML");
    root->setAttribute("version", kit::format("%.2f", static_cast<double>(version)));
    int key = 1;
    for (const char* title : { "Local", "Shared" }) {
        auto& folder = root->appendChild(std::make_unique<CatalogueElement>("Folder"));
        folder.setAttribute("key", kit::format("%d", key++));
        folder.setAttribute("title", title);
        folder.setAttribute("isRoot", "YES");
    }
    return root;
}
