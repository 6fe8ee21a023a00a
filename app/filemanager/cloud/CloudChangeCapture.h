#pragma once

#include "app/filemanager/store/FMXmlDelegate.h"

#include <optional>
#include <string>

class CloudSynchroniser;

// The cloud half of the catalogue's delegate: turns every reported edit into a cloud action and
// keeps the system search index in step. While `ignoreKoofrAction` is set an edit is not the
// user's own (the synchroniser's, a remote party's or upkeep's) and is neither queued nor, but
// for a document's update, indexed. Documents are indexed only for reports of the library's own catalogue and on
// systems from major version 9. The callbacks run inside the edit, so a flag set around an edit
// covers exactly its reports. Thread: main.
class CloudChangeCapture final : public FMXmlDelegate {
public:
    explicit CloudChangeCapture(CloudSynchroniser& owner);
    CloudChangeCapture(const CloudChangeCapture&) = delete;
    CloudChangeCapture& operator=(const CloudChangeCapture&) = delete;

    void folderWithKeyChangedChildCound(int folderKey, int count) override;
    void xmlFileWithKeyAddedToFolderWithKey(FMXml& xml, int fileKey, int folderKey) override;
    void xmlFileWithNameAndKeyKoofrHashRemovedFromFolderWithKey(FMXml& xml, const std::string& fileName, int fileKey,
        const std::optional<std::string>& koofrHash, int folderKey) override;
    void xmlFileWithKeyInFolderRenamedFromName(
        FMXml& xml, int fileKey, int folderKey, const std::string& oldFileName) override;
    void xmlFileWithKeyUpdatedInFolder(FMXml& xml, int fileKey, int folderKey) override;
    void xmlFolderWithKeyAdded(FMXml& xml, int folderKey) override;
    void xmlFolderWithKeyRenamedOldFolderName(FMXml& xml, int folderKey, const std::string& oldTitle) override;
    void xmlFolderWithNameAndKeyRemovedFromFolderWithKey(
        FMXml& xml, const std::string& title, int folderKey, int parentKey) override;
    void xmlFolderWithKeyMovedFromFolderWithKeyOldFolderName(
        FMXml& xml, int folderKey, int oldParentKey, const std::string& oldTitle) override;

private:
    // Adds or refreshes the document's search entry, for the library's catalogue on a system that
    // indexes documents.
    void indexFile(const FMXml& xml, int fileKey, int folderKey) const;
    bool indexesDocumentsOf(const FMXml& xml) const;

    CloudSynchroniser& owner;
};
