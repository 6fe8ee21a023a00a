/*
 * Reads catalogue elements into item values, choosing by element name: an element of another kind
 * gives none. Absent text attributes read as empty, and absent ones read through intAttribute as
 * 0.
 */
#include "app/library/CatalogueItems.h"

#include "app/library/CatalogueTree.h"

std::optional<FolderItem> getFolderFromXMLElement(const CatalogueElement& element)
{
    if (!element.isFolder())
        return std::nullopt;
    FolderItem folder;
    // A missing key reads as 0 and is not reported, so the caller cannot tell it from a stored 0.
    folder.xmlKey = element.intAttribute("key");
    folder.title = element.attribute("title");
    folder.titleBGColor = element.intAttribute("color");
    folder.thumbnailPath = element.attribute("thumbnail");
    folder.isCloud = isCloudFolder(element);
    folder.password = element.attribute("password");
    folder.passwordType = element.intAttribute("passwordType");
    // Counted from the tree at the time of the call, not read from an attribute.
    folder.numSubItems = CatalogueTree::getFileCountInFolder(element, false);
    // Only the exact text "YES" counts; "yes" or an absent attribute gives false.
    folder.isRoot = element.attribute("isRoot") == "YES";
    folder.permissions = element.intAttribute("permissions");
    return folder;
}

bool isCloudFolder(const CatalogueElement& element)
{
    return element.attribute("iCloud") == "YES";
}

std::optional<FileItem> getFileFromXMLElement(const CatalogueElement& element)
{
    if (element.name() != "File")
        return std::nullopt;
    FileItem file;
    file.xmlKey = element.intAttribute("key");
    file.title = element.attribute("title");
    file.titleBGColor = element.intAttribute("color");
    file.filePath = element.attribute("file");
    // Kept as the stored text; no date is parsed here.
    file.modifiedDate = element.attribute("modified");
    // A size that is not a number reads as 0, as in the listing records; only an absent one is unknown.
    if (element.hasAttribute("fileSize"))
        file.fileSize = element.uint64Attribute("fileSize").value_or(0);
    file.thumbnailPath = element.attribute("thumbnail");
    file.note = element.attribute("note");
    file.curlAngle = element.intAttribute("curlAngle");
    file.customData = element.attribute("customData");
    file.koofrHash = element.attribute("koofrHash");
    return file;
}
