/*
 * Keeps a tree of named elements that own their children through unique_ptr and point back to
 * their parent. Each change of parent goes through insertChild or removeChild, so link and
 * ownership change together; clone and appendChild end in insertChild too. Attributes are a vector
 * searched from the front, which keeps their order, and setAttribute passes each value through
 * xmlSafeText before storing it.
 */
#include "app/library/CatalogueElement.h"

#include "app/library/StoreNames.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"

#include <algorithm>
#include <charconv>

CatalogueElement::CatalogueElement(std::string name)
    : elementName(std::move(name))
{
}

std::unique_ptr<CatalogueElement> CatalogueElement::clone() const
{
    auto copy = std::make_unique<CatalogueElement>(elementName);
    // The values were filtered when they were first set, so the list is copied whole, without
    // another pass through setAttribute.
    copy->attributeList = attributeList;
    copy->childList.reserve(childList.size());
    for (const auto& element : childList)
        copy->appendChild(element->clone());
    return copy;
}

bool CatalogueElement::sameTree(const CatalogueElement& other) const
{
    // Comparing the child counts first also keeps the loop's index valid for the other element.
    if (elementName != other.elementName || attributeList != other.attributeList
        || childList.size() != other.childList.size())
        return false;
    for (std::size_t index = 0; index < childList.size(); ++index) {
        if (!childList[index]->sameTree(*other.childList[index]))
            return false;
    }
    return true;
}

bool CatalogueElement::hasAttribute(std::string_view attributeName) const
{
    return std::any_of(attributeList.begin(), attributeList.end(),
        [&](const Attribute& attribute) { return attribute.name == attributeName; });
}

const std::string& CatalogueElement::attribute(std::string_view attributeName) const
{
    // Static, because the method returns a reference that must stay valid after the call.
    static const std::string empty;
    for (const auto& attribute : attributeList) {
        if (attribute.name == attributeName)
            return attribute.value;
    }
    return empty;
}

std::optional<std::string> CatalogueElement::optionalAttribute(std::string_view attributeName) const
{
    if (!hasAttribute(attributeName))
        return std::nullopt;
    return attribute(attributeName);
}

int CatalogueElement::intAttribute(std::string_view attributeName) const
{
    return kit::intValue(attribute(attributeName));
}

std::optional<std::uint64_t> CatalogueElement::uint64Attribute(std::string_view attributeName) const
{
    if (!hasAttribute(attributeName))
        return std::nullopt;
    // Always decimal: the writer writes decimal, and "010" is ten bytes, not eight.
    std::string_view text = attribute(attributeName);
    // from_chars skips no blanks itself. For all-blank text the search gives npos, which min cuts
    // to the text's size; the view is then empty and the parse fails.
    text.remove_prefix(std::min(text.size(), text.find_first_not_of(" \t\r\n")));
    std::uint64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // "12ab" gives 12, while "-5" and 18446744073709551616, one past the largest value, give none.
    if (result.ec != std::errc())
        return std::nullopt;
    return value;
}

void CatalogueElement::setAttribute(std::string_view attributeName, std::string_view value)
{
    std::string safeValue = xmlSafeText(value);
    if (safeValue != value)
        kit::logWarning(
            kit::format("Catalogue: stripped characters XML cannot hold from %@ of %@", attributeName, elementName));
    for (auto& attribute : attributeList) {
        if (attribute.name == attributeName) {
            attribute.value = std::move(safeValue);
            return;
        }
    }
    attributeList.push_back({ std::string(attributeName), std::move(safeValue) });
}

void CatalogueElement::removeAttribute(std::string_view attributeName)
{
    std::erase_if(attributeList, [&](const Attribute& attribute) { return attribute.name == attributeName; });
}

std::optional<std::size_t> CatalogueElement::indexOfChild(const CatalogueElement& element) const
{
    for (std::size_t index = 0; index < childList.size(); ++index) {
        // Compares addresses, not content, so of two equal siblings the right one is found.
        if (childList[index].get() == &element)
            return index;
    }
    return std::nullopt;
}

CatalogueElement& CatalogueElement::insertChild(std::unique_ptr<CatalogueElement> element, std::size_t index)
{
    // Has to come before the move below, which leaves `element` null; a null argument is not
    // allowed.
    element->parentElement = this;
    const auto at = childList.begin() + static_cast<std::ptrdiff_t>(std::min(index, childList.size()));
    return **childList.insert(at, std::move(element));
}

CatalogueElement& CatalogueElement::appendChild(std::unique_ptr<CatalogueElement> element)
{
    return insertChild(std::move(element), childList.size());
}

std::unique_ptr<CatalogueElement> CatalogueElement::removeChild(std::size_t index)
{
    // at() throws for a bad index before anything has changed; after the move the slot holds null
    // until erase takes it out.
    auto element = std::move(childList.at(index));
    childList.erase(childList.begin() + static_cast<std::ptrdiff_t>(index));
    element->parentElement = nullptr;
    return element;
}

bool CatalogueElement::hasAncestor(const CatalogueElement& ancestor) const
{
    // Starts at the parent, so an element is not its own ancestor.
    for (const auto* element = parentElement; element; element = element->parentElement) {
        if (element == &ancestor)
            return true;
    }
    return false;
}
