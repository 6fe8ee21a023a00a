/*
 * Converts between XML bytes and a tree of CatalogueElement, using libxml2 for parsing and saving.
 * Reading checks the size, parses the whole document and copies elements and attributes into the
 * program's own tree, so nothing returned refers to libxml2 memory. Writing builds a temporary
 * libxml2 document from the tree and saves it as UTF-8. Text and comments between elements are not
 * carried over, so data has to live in attributes.
 */
#include "app/filemanager/store/CatalogueCodec.h"

#include "kit/foundation/Text.h"
#include "kit/foundation/XmlDocument.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <climits>
#include <mutex>

namespace {

struct XmlBufferFree {
    void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};
struct XmlCharFree {
    // Strings handed out by libxml2 must go back through xmlFree, not delete or free.
    void operator()(xmlChar* text) const { xmlFree(text); }
};
using XmlBufferHandle = std::unique_ptr<xmlBuffer, XmlBufferFree>;
using XmlTextHandle = std::unique_ptr<xmlChar, XmlCharFree>;

const char* text(const xmlChar* value)
{
    return reinterpret_cast<const char*>(value);
}

// The result points into value, so it is valid only while that string lives unchanged, and it ends
// at the first zero byte.
const xmlChar* xmlText(const std::string& value)
{
    return reinterpret_cast<const xmlChar*>(value.c_str());
}

void initialiseLibrary()
{
    // call_once lets several threads reach the codec first at the same moment; one initialises and
    // the others wait.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// Puts the prefix back in front of the local name, which libxml2 keeps apart: prefix "a" and name
// "b" give "a:b". A default namespace has no prefix and leaves the name bare.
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
    for (const xmlAttr* attribute = node.properties; attribute; attribute = attribute->next) {
        // xmlNodeGetContent returns a new string with entities resolved, which the handle frees;
        // null becomes an empty value.
        XmlTextHandle value(xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attribute)));
        element->setAttribute(qualifiedName(attribute->name, attribute->ns), value ? text(value.get()) : "");
    }
    for (const xmlNode* child = node.children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            element->appendChild(elementFromNode(*child));
    }
    return element;
}

// Names go in whole, prefix included, with no namespace object, so they are written just as
// elementFromNode composed them.
void addNode(xmlDoc& document, xmlNode* parent, const CatalogueElement& element)
{
    xmlNode* node = xmlNewDocNode(&document, nullptr, xmlText(element.name()), nullptr);
    // xmlNewProp takes the raw value; characters such as & and < are escaped on saving.
    for (const auto& attribute : element.attributes())
        xmlNewProp(node, xmlText(attribute.name), xmlText(attribute.value));
    if (parent)
        xmlAddChild(parent, node);
    else
        xmlDocSetRootElement(&document, node);
    for (std::size_t index = 0; index < element.childCount(); ++index)
        addNode(document, node, element.child(index));
}

} // namespace

kit::Expected<std::unique_ptr<CatalogueElement>> CatalogueCodec::read(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return kit::fail(kErrorDomain, 1, "the catalogue is empty");
    // The INT_MAX bound is there because libxml2 takes buffer lengths as int.
    if (bytes.size() > kLargestCatalogue || bytes.size() > INT_MAX)
        return kit::fail(kErrorDomain, 2, kit::format("the catalogue is too large (%@ bytes)", bytes.size()));
    initialiseLibrary();
    // Blank text between elements needs no parser option: only elements are taken from the tree.
    const kit::XmlDocument document
        = kit::parseXmlDocument(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
    if (!root) {
        // The library keeps only its latest error, so it is fetched right after the parse; it or
        // its message may be null.
        const xmlError* error = xmlGetLastError();
        return kit::fail(kErrorDomain, 3,
            kit::format("the catalogue is not well-formed XML: %@", error && error->message ? error->message : ""));
    }
    return elementFromNode(*root);
}

std::string CatalogueCodec::write(const CatalogueElement& root)
{
    initialiseLibrary();
    kit::XmlDocument document(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    addNode(*document, nullptr, root);
    XmlBufferHandle buffer(xmlBufferCreate());
    // XML_SAVE_NO_EMPTY writes a childless element as a start and end tag pair instead of the
    // short form.
    xmlSaveCtxt* context = xmlSaveToBuffer(buffer.get(), "UTF-8", XML_SAVE_NO_EMPTY);
    xmlSaveDoc(context, document.get());
    // Closing flushes the remaining output into the buffer and frees the context, so the buffer
    // can be read only after this.
    xmlSaveClose(context);
    std::string bytes(text(xmlBufferContent(buffer.get())), static_cast<std::size_t>(xmlBufferLength(buffer.get())));
    // The library ends the document with a line feed; the stored form has none.
    if (!bytes.empty() && bytes.back() == '\n')
        bytes.pop_back();
    return bytes;
}

std::unique_ptr<CatalogueElement> CatalogueCodec::emptyCatalogue(float version)
{
    auto root = std::make_unique<CatalogueElement>("XML");
    // Two decimals are always written, so 1.5 becomes "1.50".
    root->setAttribute("version", kit::format("%.2f", static_cast<double>(version)));
    int key = 1;
    for (const char* title : { "Local", "Shared" }) {
        auto& folder = root->appendChild(std::make_unique<CatalogueElement>("Folder"));
        // The keys follow the order of the titles: Local gets 1 and Shared gets 2.
        folder.setAttribute("key", kit::format("%d", key++));
        folder.setAttribute("title", title);
        folder.setAttribute("isRoot", "YES");
    }
    return root;
}
