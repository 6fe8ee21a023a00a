/*
 * Turns the catalogue tree into the XML text of the volume map. `fileServerXmlText` makes a
 * temporary document with one Volume and lets `createFileServerXml` fill it by recursion, folder
 * by folder. The result is a snapshot: later catalogue changes do not reach it.
 */
#include "app/sharing/volume/VolumeMapBuilder.h"

#include "app/foundation/FMSDCont.h"
#include "app/library/CatalogueTree.h"
#include "app/sharing/volume/MapElement.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/XmlDocument.h"

std::string mapDisplayName(const CatalogueElement& item)
{
    const std::string& title = item.attribute("title");
    // A document titled "Plan" whose disk name is "17.jpg" shows as "Plan.jpg".
    return item.isFolder() ? title : title + "." + kit::pathExtension(item.attribute("file"));
}

void createFileServerXml(xmlNode* mapElement, const CatalogueElement& fileManagerNode)
{
    for (std::size_t index = 0; index < fileManagerNode.childCount(); ++index) {
        const CatalogueElement& item = fileManagerNode.child(index);
        const std::string key = std::to_string(item.intAttribute("key"));
        const std::string& title = item.attribute("title");
        if (item.isFolder()) {
            xmlNode* folder = appendMapElement(
                mapElement, "Folder", { { "key", key }, { "name", title }, { "systemName", title } });
            // The new folder element becomes the parent of the next level, so the nesting of the
            // calls is the nesting of the XML.
            createFileServerXml(folder, item);
        } else {
            appendMapElement(mapElement, "File",
                { { "key", key }, { "name", mapDisplayName(item) }, { "systemName", item.attribute("file") } });
        }
    }
}

std::string fileServerXmlText(const CatalogueTree& catalogue)
{
    kit::XmlDocument document = kit::parseXmlDocument("<XML></XML>");
    xmlNode* root = xmlDocGetRootElement(document.get());
    auto& library = FMSDCont::shared();
    xmlNode* volume = appendMapElement(root, "Volume",
        { { "key", "1" }, { "volumeName", library.fileServerDriveName() },
            { "fullPath", library.userDataPath("Documents/Local") }, { "useXmlForFileStrucure", "YES" } });
    // Key 0 stands for no local root, so this test has to come before the dereference.
    if (catalogue.getLocalRootKey() != 0)
        createFileServerXml(volume, *catalogue.getLocalRoot());
    // The text is copied out before `document` frees every node on return.
    return mapElementText(root);
}
