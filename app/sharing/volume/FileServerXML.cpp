/*
 * Finds elements by walking the parsed map, a volume by its key and then one child per path
 * component, with null when a step finds nothing.
 */
#include "app/sharing/volume/FileServerXML.h"

#include "app/library/StoreNames.h"
#include "app/sharing/volume/MapElement.h"
#include "app/sharing/volume/VolumePaths.h"

FileServerXML::FileServerXML(std::string_view text)
    : document(kit::parseXmlDocument(text))
{
}

xmlNode* FileServerXML::getVolumeByKey(std::int64_t key) const
{
    if (!document)
        return nullptr;
    for (xmlNode* child : mapChildren(xmlDocGetRootElement(document.get()))) {
        if (isMapElement(child, "Volume") && mapKey(child) == key)
            return child;
    }
    return nullptr;
}

xmlNode* FileServerXML::getItemAtPath(std::string_view path, std::int64_t volumeKey) const
{
    xmlNode* current = getVolumeByKey(volumeKey);
    for (const auto component : volumePathComponents(path)) {
        // Stops for an unknown volume or a component missed on the turn before; a miss on the last
        // one leaves the loop as null.
        if (!current)
            return nullptr;
        current = childNamed(current, component);
    }
    return current;
}

xmlNode* FileServerXML::childNamed(const xmlNode* parent, std::string_view name)
{
    // Composed once ahead of the loop, while each stored name is composed only for the comparison.
    const std::string wanted = composedText(name);
    for (xmlNode* child : mapChildren(parent)) {
        if (composedText(mapAttribute(child, "name")) == wanted)
            return child;
    }
    return nullptr;
}
