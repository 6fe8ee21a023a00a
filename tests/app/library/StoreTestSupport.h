/*
 * Declares helpers that give a test its catalogue, either empty or built from bytes, and a
 * delegate that turns catalogue callbacks into lines of text. The caller owns the returned
 * catalogue. The delegate is handed over as a weak pointer, so the test has to hold a shared
 * pointer of its own for as long as it wants callbacks recorded.
 */
#pragma once

#include "app/library/DocumentFolders.h"
#include "app/library/FMXml.h"
#include "tests/support/Files.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace test {

std::string fixture(const std::string& name);
// Whether `xmllint --noout` accepts the file.
bool xmllintAccepts(const std::filesystem::path& path);

// A new empty catalogue over `folders`.
std::unique_ptr<FMXml> emptyCatalogue(const DocumentFolders& folders, std::weak_ptr<FMXmlDelegate> delegate = {});
std::unique_ptr<FMXml> catalogueFrom(
    const std::string& bytes, const DocumentFolders& folders, std::weak_ptr<FMXmlDelegate> delegate = {});

// Records every catalogue callback as one line, in order.
class RecordingDelegate final : public FMXmlDelegate {
public:
    void folderWithKeyChangedChildCound(int folderKey, int count) override;
    void xmlFileWithKeyAddedToFolderWithKey(FMXml&, int fileKey, int folderKey) override;
    void xmlFileWithNameAndKeyKoofrHashRemovedFromFolderWithKey(FMXml&, const std::string& fileName, int fileKey,
        const std::optional<std::string>& koofrHash, int folderKey) override;
    void xmlFileWithKeyInFolderRenamedFromName(FMXml&, int fileKey, int folderKey, const std::string& oldName) override;
    void xmlFileWithKeyUpdatedInFolder(FMXml&, int fileKey, int folderKey) override;
    void xmlFolderWithKeyAdded(FMXml&, int folderKey) override;
    void xmlFolderWithKeyRenamedOldFolderName(FMXml&, int folderKey, const std::string& oldTitle) override;
    void xmlFolderWithNameAndKeyRemovedFromFolderWithKey(
        FMXml&, const std::string& title, int folderKey, int parentKey) override;
    // Old parent and old title arrive together, so one callback can describe a move that also
    // changes the folder's name.
    void xmlFolderWithKeyMovedFromFolderWithKeyOldFolderName(
        FMXml&, int folderKey, int oldParentKey, const std::string& oldTitle) override;

    // Comparing the whole list in a test checks the order and number of the callbacks as well as
    // their content.
    std::vector<std::string> calls;
};

} // namespace test
