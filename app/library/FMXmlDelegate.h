#pragma once

#include "kit/foundation/Error.h"

#include <optional>
#include <string>

class CatalogueElement;
class FMXml;

// What the catalogue tells its owner about each change, on the thread that made it (the main
// thread), and about each write of its file. Within one operation the child count comes first,
// then the specific callback; for a document update the rename before the update. Every callback
// is optional: the defaults do nothing.
class FMXmlDelegate {
public:
    virtual ~FMXmlDelegate() = default;

    // A folder now has `count` children (documents and folders alike).
    virtual void folderWithKeyChangedChildCound(int /*folderKey*/, int /*count*/) { }
    virtual void xmlFileWithKeyAddedToFolderWithKey(FMXml&, int /*fileKey*/, int /*folderKey*/) { }
    // `koofrHash` is none when the document carried no cloud hash.
    virtual void xmlFileWithNameAndKeyKoofrHashRemovedFromFolderWithKey(FMXml&, const std::string& /*fileName*/,
        int /*fileKey*/, const std::optional<std::string>& /*koofrHash*/, int /*folderKey*/)
    {
    }
    virtual void xmlFileWithKeyInFolderRenamedFromName(
        FMXml&, int /*fileKey*/, int /*folderKey*/, const std::string& /*oldFileName*/)
    {
    }
    virtual void xmlFileWithKeyUpdatedInFolder(FMXml&, int /*fileKey*/, int /*folderKey*/) { }
    virtual void xmlFolderWithKeyAdded(FMXml&, int /*folderKey*/) { }
    virtual void xmlFolderWithKeyRenamedOldFolderName(FMXml&, int /*folderKey*/, const std::string& /*oldTitle*/) { }
    virtual void xmlFolderWithNameAndKeyRemovedFromFolderWithKey(
        FMXml&, const std::string& /*title*/, int /*folderKey*/, int /*parentKey*/)
    {
    }
    // The same removal, right after: the folder as it left the catalogue, with everything it held.
    virtual void xmlFolderRemovedWithItems(FMXml&, const CatalogueElement& /*removed*/, int /*parentKey*/) { }
    virtual void xmlFolderWithKeyMovedFromFolderWithKeyOldFolderName(
        FMXml&, int /*folderKey*/, int /*oldParentKey*/, const std::string& /*oldTitle*/)
    {
    }
    // The catalogue as it is now is about to be written, at once or on its queue: told before its
    // bytes are taken, so that what must reach the disk ahead of those changes is written first.
    // When that could not be written the catalogue is not either: its write fails with this error,
    // and the tree, still authoritative, goes with a later write.
    [[nodiscard]] virtual kit::Expected<void> xmlFileWillBeWritten(const FMXml&) { return {}; }
};
