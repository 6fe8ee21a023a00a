/*
 * Gives the store tests their fixtures, a check for well-formed XML, catalogues built from nothing
 * or from given bytes, and a delegate that records what a catalogue reports. The delegate turns
 * each callback into one line of text and appends it to a shared list, so a test can compare both
 * the events and their order as plain strings.
 */
#include "tests/app/library/StoreTestSupport.h"

#include "kit/foundation/Text.h"

#include <cstdlib>

namespace test {

std::string fixture(const std::string& name)
{
    const char* source = std::getenv("QUILLON_SOURCE_DIR");
    // Without the variable the path starts at the working directory, so the tests then have to run
    // from the top of the source tree.
    return readFile(std::filesystem::path(source ? source : ".") / "tests/fixtures/store" / name);
}

bool xmllintAccepts(const std::filesystem::path& path)
{
    // The quotes keep a path with spaces together as one argument for the shell.
    const std::string command = "xmllint --noout '" + path.string() + "' 2>/dev/null";
    // A nonzero status also comes back when the shell cannot find xmllint, so false does not prove
    // that the XML is bad.
    return std::system(command.c_str()) == 0;
}

std::unique_ptr<FMXml> emptyCatalogue(const DocumentFolders& folders, std::weak_ptr<FMXmlDelegate> delegate)
{
    return FMXml::initWithData({}, folders, std::move(delegate));
}

std::unique_ptr<FMXml> catalogueFrom(
    const std::string& bytes, const DocumentFolders& folders, std::weak_ptr<FMXmlDelegate> delegate)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // The span only points at the caller's string and copies nothing, so the string must live
    // through this call.
    return FMXml::initWithData(std::span(data, bytes.size()), folders, std::move(delegate));
}

void RecordingDelegate::folderWithKeyChangedChildCound(int folderKey, int count)
{
    calls.push_back(kit::format("count %d %d", folderKey, count));
}

void RecordingDelegate::xmlFileWithKeyAddedToFolderWithKey(FMXml&, int fileKey, int folderKey)
{
    calls.push_back(kit::format("file added %d %d", fileKey, folderKey));
}

void RecordingDelegate::xmlFileWithNameAndKeyKoofrHashRemovedFromFolderWithKey(
    FMXml&, const std::string& fileName, int fileKey, const std::optional<std::string>& koofrHash, int folderKey)
{
    // A missing hash is written as "-", which keeps it apart from one that is present but empty.
    calls.push_back(kit::format("file removed %@ %d %@ %d", fileName, fileKey, koofrHash.value_or("-"), folderKey));
}

void RecordingDelegate::xmlFileWithKeyInFolderRenamedFromName(
    FMXml&, int fileKey, int folderKey, const std::string& oldName)
{
    calls.push_back(kit::format("file renamed %d %d %@", fileKey, folderKey, oldName));
}

void RecordingDelegate::xmlFileWithKeyUpdatedInFolder(FMXml&, int fileKey, int folderKey)
{
    calls.push_back(kit::format("file updated %d %d", fileKey, folderKey));
}

void RecordingDelegate::xmlFolderWithKeyAdded(FMXml&, int folderKey)
{
    calls.push_back(kit::format("folder added %d", folderKey));
}

void RecordingDelegate::xmlFolderWithKeyRenamedOldFolderName(FMXml&, int folderKey, const std::string& oldTitle)
{
    calls.push_back(kit::format("folder renamed %d %@", folderKey, oldTitle));
}

void RecordingDelegate::xmlFolderWithNameAndKeyRemovedFromFolderWithKey(
    FMXml&, const std::string& title, int folderKey, int parentKey)
{
    calls.push_back(kit::format("folder removed %@ %d %d", title, folderKey, parentKey));
}

void RecordingDelegate::xmlFolderWithKeyMovedFromFolderWithKeyOldFolderName(
    FMXml&, int folderKey, int oldParentKey, const std::string& oldTitle)
{
    // The line gives the old parent only; a test that needs the new one has to ask the catalogue.
    calls.push_back(kit::format("folder moved %d %d %@", folderKey, oldParentKey, oldTitle));
}

} // namespace test
