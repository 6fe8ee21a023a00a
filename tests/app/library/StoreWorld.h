#pragma once

#include "app/library/DocumentStore.h"
#include "app/library/StoreOperations.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace test {

// What the file operations told their owner.
class RecordingOperationsDelegate final : public StoreOperationsDelegate {
public:
    void operationFailed(const std::string& title) override { failures.push_back(title); }
    void unableToPaste(const std::string& title) override { refusedPastes.push_back(title); }
    void catalogueNotSaved() override { ++catalogueWritesFailed; }
    void fileAdded(int fileKey, int folderKey, int sourceKey, int sourceFolderKey) override;
    void fileRemoved(int fileKey, int folderKey) override;
    void fileMoving(int fileKey, int folderKey, int oldKey, int oldFolderKey) override
    {
        if (moving)
            moving(fileKey, folderKey, oldKey, oldFolderKey);
    }

    std::vector<std::string> failures;
    std::vector<std::string> refusedPastes;
    std::vector<std::string> changes;
    int catalogueWritesFailed = 0;
    // Called as a move is told, to look at the store while the operation is under way.
    std::function<void(int fileKey, int folderKey, int oldKey, int oldFolderKey)> moving;
};

// A document store in a fresh home with real files, and its file operations.
class StoreWorld final {
public:
    StoreWorld();

    // A folder with its documents and thumbnail directories; its key.
    int addFolder(int parentKey, const std::string& title, const std::string& password = {});
    // "<title>.qlf" holding `bytes` (the title's own text when empty) and a thumbnail; its key.
    int addDocument(int folderKey, const std::string& title, std::string bytes = {}, const std::string& note = {});

    FMXml& tree() { return store->getXMLTree(); }
    FileItem file(int fileKey, int folderKey) const;
    FolderItem folder(int key) const;
    std::string bytesOf(int fileKey, int folderKey) const;
    // The titles of the folder's children in catalogue order.
    std::vector<std::string> titlesIn(int folderKey) const;
    // Whether the document's thumbnail file is on disk.
    bool hasThumbnailFile(int fileKey, int folderKey) const;
    std::filesystem::path documentsFolder() const;

    // Every document's bytes, where the catalogue says it is (unreadable ones as "<missing>").
    std::multiset<std::string> cataloguedBytes() const;
    // The paths under "Documents" the catalogue names (folders and documents), and those on disk.
    std::set<std::string> cataloguedPaths() const;
    std::set<std::string> pathsOnDisk() const;

private:
    void makeDirectories(int folderKey);

public:
    TempHome home;
    std::unique_ptr<DocumentStore> store;
    std::shared_ptr<RecordingOperationsDelegate> told = std::make_shared<RecordingOperationsDelegate>();
    std::unique_ptr<StoreOperations> operations;
    int local = 0;
};

} // namespace test
