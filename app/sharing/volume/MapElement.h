#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reading and changing the elements of the volume map (libxml2 nodes). Thread: the map's owner.

// The attribute's value; empty when absent.
std::string mapAttribute(const xmlNode* element, const char* name);
bool hasMapAttribute(const xmlNode* element, const char* name);
// Replaces the value, or adds the attribute at the end.
void setMapAttribute(xmlNode* element, const char* name, std::string_view value);
// The leading decimal number of the `key` attribute; 0 when absent or no number.
std::int64_t mapKey(const xmlNode* element);
bool isMapElement(const xmlNode* node, const char* name);
// The element children, in document order.
std::vector<xmlNode*> mapChildren(const xmlNode* element);
// Appends a new element with the attributes in the order given.
xmlNode* appendMapElement(
    xmlNode* parent, const char* name, std::initializer_list<std::pair<const char*, std::string>> attributes);
// The element as XML text: no declaration, no indentation.
std::string mapElementText(xmlNode* element);
