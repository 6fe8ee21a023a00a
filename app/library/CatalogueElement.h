#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One element of the catalogue tree: a name, its attributes in the order they are held (the order
// they are written in), and its child elements in display order. The tree owns its children; a
// child points back to its parent. Attribute values hold only text XML 1.0 can carry: anything
// else is stripped on the way in. Thread: the owner's (the catalogue keeps its tree on the main
// thread; snapshots are separate copies).
class CatalogueElement final {
public:
    struct Attribute {
        std::string name;
        std::string value;
        bool operator==(const Attribute&) const = default;
    };

    explicit CatalogueElement(std::string name);
    CatalogueElement(const CatalogueElement&) = delete;
    CatalogueElement& operator=(const CatalogueElement&) = delete;

    // A deep copy without a parent.
    std::unique_ptr<CatalogueElement> clone() const;
    // Same names, attributes (in order) and children, recursively.
    bool sameTree(const CatalogueElement& other) const;

    const std::string& name() const { return elementName; }
    bool isFolder() const { return elementName == "Folder"; }

    const std::vector<Attribute>& attributes() const { return attributeList; }
    bool hasAttribute(std::string_view attributeName) const;
    // The value, or the empty text when the attribute is absent.
    const std::string& attribute(std::string_view attributeName) const;
    std::optional<std::string> optionalAttribute(std::string_view attributeName) const;
    // The leading decimal number of the value as a signed 32-bit integer (saturated), 0 when absent.
    int intAttribute(std::string_view attributeName) const;
    // The leading decimal digits as an unsigned 64-bit number; none when absent or not a number.
    std::optional<std::uint64_t> uint64Attribute(std::string_view attributeName) const;
    // Replaces the value in place when the attribute exists, else appends it at the end.
    void setAttribute(std::string_view attributeName, std::string_view value);
    // Removes the attribute when present.
    void removeAttribute(std::string_view attributeName);
    // Room for `count` attributes, so a reader that knows how many follow allocates once.
    void reserveAttributes(std::size_t count) { attributeList.reserve(count); }

    CatalogueElement* parent() const { return parentElement; }
    std::size_t childCount() const { return childList.size(); }
    const CatalogueElement& child(std::size_t index) const { return *childList[index]; }
    CatalogueElement& child(std::size_t index) { return *childList[index]; }
    std::optional<std::size_t> indexOfChild(const CatalogueElement& element) const;
    // Inserts at `index`, clamped to the number of children; returns the inserted element.
    CatalogueElement& insertChild(std::unique_ptr<CatalogueElement> element, std::size_t index);
    CatalogueElement& appendChild(std::unique_ptr<CatalogueElement> element);
    std::unique_ptr<CatalogueElement> removeChild(std::size_t index);
    // Whether `ancestor` is this element's parent, or its parent's parent, and so on.
    bool hasAncestor(const CatalogueElement& ancestor) const;

private:
    std::string elementName;
    std::vector<Attribute> attributeList;
    std::vector<std::unique_ptr<CatalogueElement>> childList;
    CatalogueElement* parentElement = nullptr;
};
