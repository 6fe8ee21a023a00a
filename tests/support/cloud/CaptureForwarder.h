#pragma once

// The catalogue's reports handed on to a synchroniser's change capture, as the file manager screen
// hands them on: for tests and test programs that run a synchroniser with a store and no screen.
#include "app/filemanager/cloud/CloudChangeCapture.h"
#include "app/filemanager/store/FMXmlDelegate.h"

#include <optional>
#include <string>

namespace test::cloud {

class CaptureForwarder : public FMXmlDelegate {
public:
    // Set once the synchroniser exists: the store is made before it.
    CloudChangeCapture* capture = nullptr;

    void folderWithKeyChangedChildCound(int folder, int count) override
    {
        capture->folderWithKeyChangedChildCound(folder, count);
    }
    void xmlFileWithKeyAddedToFolderWithKey(FMXml& xml, int file, int folder) override
    {
        capture->xmlFileWithKeyAddedToFolderWithKey(xml, file, folder);
    }
    void xmlFileWithNameAndKeyKoofrHashRemovedFromFolderWithKey(FMXml& xml, const std::string& name, int file,
        const std::optional<std::string>& hash, int folder) override
    {
        capture->xmlFileWithNameAndKeyKoofrHashRemovedFromFolderWithKey(xml, name, file, hash, folder);
    }
    void xmlFileWithKeyInFolderRenamedFromName(FMXml& xml, int file, int folder, const std::string& old) override
    {
        capture->xmlFileWithKeyInFolderRenamedFromName(xml, file, folder, old);
    }
    void xmlFileWithKeyUpdatedInFolder(FMXml& xml, int file, int folder) override
    {
        capture->xmlFileWithKeyUpdatedInFolder(xml, file, folder);
    }
    void xmlFolderWithKeyAdded(FMXml& xml, int folder) override { capture->xmlFolderWithKeyAdded(xml, folder); }
    void xmlFolderWithKeyRenamedOldFolderName(FMXml& xml, int folder, const std::string& old) override
    {
        capture->xmlFolderWithKeyRenamedOldFolderName(xml, folder, old);
    }
    void xmlFolderWithNameAndKeyRemovedFromFolderWithKey(
        FMXml& xml, const std::string& title, int folder, int parent) override
    {
        capture->xmlFolderWithNameAndKeyRemovedFromFolderWithKey(xml, title, folder, parent);
    }
    void xmlFolderWithKeyMovedFromFolderWithKeyOldFolderName(
        FMXml& xml, int folder, int oldParent, const std::string& old) override
    {
        capture->xmlFolderWithKeyMovedFromFolderWithKeyOldFolderName(xml, folder, oldParent, old);
    }
};

} // namespace test::cloud
