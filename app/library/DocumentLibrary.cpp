#include "app/library/DocumentLibrary.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"

#include <type_traits>

DocumentLibrary::DocumentLibrary(Token, std::shared_ptr<CatalogueFeed> feed, std::unique_ptr<DocumentStore> store)
    : changes(std::move(feed))
    , documents(std::move(store))
{
}

kit::Expected<std::shared_ptr<DocumentLibrary>> DocumentLibrary::create(DocumentFolders folders)
{
    auto feed = std::make_shared<CatalogueFeed>();
    auto store = DocumentStore::create(std::move(folders), std::weak_ptr<FMXmlDelegate>(feed));
    if (!store)
        return kit::Unexpected(store.error());
    return std::make_shared<DocumentLibrary>(Token {}, std::move(feed), std::move(*store));
}

std::shared_ptr<DocumentLibrary> DocumentLibrary::openInHome(bool retinaDisplay)
{
    auto folders = DocumentFolders::inHome();
    folders.setRetinaDisplay(retinaDisplay);
    auto created = create(folders);
    if (!created) {
        kit::logError("Document library: " + created.error().message);
        DocumentFolders temporary(kit::temporaryFolder());
        temporary.setRetinaDisplay(retinaDisplay);
        created = create(std::move(temporary));
        KIT_ASSERT(created);
    }
    return std::move(*created);
}

std::optional<std::string> DocumentLibrary::noteOfDocument(const std::string& documentPath) const
{
    return noteReader ? noteReader(documentPath) : std::nullopt;
}

template <typename Operation> auto DocumentLibrary::asUser(Operation&& operation)
{
    using Result = decltype(operation());
    if constexpr (std::is_void_v<Result>) {
        changes->changeAs(ChangeOrigin::user, operation);
    } else {
        Result result {};
        changes->changeAs(ChangeOrigin::user, [&] { result = operation(); });
        return result;
    }
}

bool DocumentLibrary::deleteFileWithKey(int fileKey, int folderKey)
{
    return asUser([&] { return storeOperations.deleteFileWithKey(fileKey, folderKey); });
}

bool DocumentLibrary::deleteFolderWithKey(int folderKey)
{
    return asUser([&] { return storeOperations.deleteFolderWithKey(folderKey); });
}

bool DocumentLibrary::moveFile(FileItem& item, const FolderItem& fromFolder, const FolderItem& toFolder)
{
    return asUser([&] { return storeOperations.moveFile(item, fromFolder, toFolder); });
}

int DocumentLibrary::copyFile(int fileKey, int fromFolderKey, int toFolderKey, bool ignoreSpaceLimitations)
{
    return asUser(
        [&] { return storeOperations.copyFile(fileKey, fromFolderKey, toFolderKey, ignoreSpaceLimitations); });
}

int DocumentLibrary::copyFolder(int folderKey, int toFolderKey, bool ignoreSpaceLimitations)
{
    return asUser([&] { return storeOperations.copyFolder(folderKey, toFolderKey, ignoreSpaceLimitations); });
}

std::optional<std::string> DocumentLibrary::moveSubFolder(const FolderItem& folder, const FolderItem& toFolder)
{
    return asUser([&] { return storeOperations.moveSubFolder(folder, toFolder); });
}

std::optional<std::string> DocumentLibrary::moveSubFolder(
    const FolderItem& folder, const std::optional<FolderItem>& toFolder, int atFolderIndex)
{
    return asUser([&] { return storeOperations.moveSubFolder(folder, toFolder, atFolderIndex); });
}

void DocumentLibrary::pasteFromClipboardToFolder(int folderKey)
{
    asUser([&] { storeOperations.pasteFromClipboardToFolder(folderKey); });
}

void DocumentLibrary::asOneUserOperation(const std::function<void()>& operations)
{
    StoreOperations::UserOperation operation(storeOperations);
    asUser(operations);
}

kit::Expected<void> DocumentLibrary::writeCatalogue()
{
    auto written = documents->writeXmlFile();
    if (!written)
        changes->catalogueNotSaved();
    return written;
}

kit::Expected<int> DocumentLibrary::enterNewDocument(int folderKey, const CatalogueFileFields& fields)
{
    return asUser([&]() -> kit::Expected<int> {
        auto& tree = catalogue();
        const int key = tree.insertFileToFolder(folderKey, fields, 0);
        if (key == 0)
            return kit::fail(kErrorDomain, 1, kit::format("%@ not entered in the catalogue", fields.file.value_or("")));
        if (auto written = writeCatalogue(); !written) {
            // The catalogue on disk lacks the document: so does the tree.
            static_cast<void>(tree.removeFileWithKey(key, folderKey));
            return kit::Unexpected(written.error());
        }
        return key;
    });
}

kit::Expected<void> DocumentLibrary::storeCatalogueEntry(
    int fileKey, int folderKey, const CatalogueFileFields& fields, const CatalogueFileFields& before)
{
    return asUser([&]() -> kit::Expected<void> {
        auto& tree = catalogue();
        if (!tree.updateFileWithKey(fileKey, folderKey, fields))
            return kit::fail(
                kErrorDomain, 2, kit::format("the catalogue entry of %@ was not updated", before.file.value_or("")));
        if (auto written = writeCatalogue(); !written) {
            // Back to what the catalogue on disk still holds.
            static_cast<void>(tree.updateFileWithKey(fileKey, folderKey, before));
            return kit::Unexpected(written.error());
        }
        return {};
    });
}
