#include "app/library/DocumentLibrary.h"

#include "app/library/StoreOperations.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"

#include <filesystem>
#include <type_traits>

DocumentLibrary::DocumentLibrary(Token, std::shared_ptr<CatalogueFeed> feed, std::unique_ptr<DocumentStore> store)
    : changes(std::move(feed))
    , documents(std::move(store))
    , storeOperations(std::make_unique<StoreOperations>(*documents, changes))
{
}

DocumentLibrary::~DocumentLibrary() = default;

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

template <typename Operation> auto DocumentLibrary::as(ChangeOrigin origin, Operation&& operation)
{
    using Result = decltype(operation());
    if constexpr (std::is_void_v<Result>) {
        changes->changeAs(origin, operation);
    } else {
        Result result {};
        changes->changeAs(origin, [&] { result = operation(); });
        return result;
    }
}

template <typename Operation> auto DocumentLibrary::asUser(Operation&& operation)
{
    return as(ChangeOrigin::user, std::forward<Operation>(operation));
}

kit::Value::Array& DocumentLibrary::clipboard()
{
    return storeOperations->clipboard();
}

int DocumentLibrary::clipboardState() const
{
    return storeOperations->clipboardState();
}

void DocumentLibrary::setClipboardState(int state)
{
    storeOperations->setClipboardState(state);
}

std::uint64_t DocumentLibrary::getRealAvailableStorageSpace() const
{
    return storeOperations->getRealAvailableStorageSpace();
}

std::uint64_t DocumentLibrary::getTotalStorageSpace() const
{
    return storeOperations->getTotalStorageSpace();
}

bool DocumentLibrary::deleteFileWithKey(int fileKey, int folderKey, ChangeOrigin origin)
{
    return as(origin, [&] { return storeOperations->deleteFileWithKey(fileKey, folderKey); });
}

bool DocumentLibrary::deleteFolderWithKey(int folderKey, ChangeOrigin origin)
{
    return as(origin, [&] { return storeOperations->deleteFolderWithKey(folderKey); });
}

bool DocumentLibrary::moveFile(
    FileItem& item, const FolderItem& fromFolder, const FolderItem& toFolder, ChangeOrigin origin)
{
    return as(origin, [&] { return storeOperations->moveFile(item, fromFolder, toFolder); });
}

int DocumentLibrary::copyFile(int fileKey, int fromFolderKey, int toFolderKey, bool ignoreSpaceLimitations)
{
    return asUser(
        [&] { return storeOperations->copyFile(fileKey, fromFolderKey, toFolderKey, ignoreSpaceLimitations); });
}

int DocumentLibrary::copyFolder(int folderKey, int toFolderKey, bool ignoreSpaceLimitations)
{
    return asUser([&] { return storeOperations->copyFolder(folderKey, toFolderKey, ignoreSpaceLimitations); });
}

std::optional<std::string> DocumentLibrary::moveSubFolder(
    const FolderItem& folder, const FolderItem& toFolder, ChangeOrigin origin)
{
    return as(origin, [&] { return storeOperations->moveSubFolder(folder, toFolder); });
}

std::optional<std::string> DocumentLibrary::moveSubFolder(
    const FolderItem& folder, const std::optional<FolderItem>& toFolder, int atFolderIndex)
{
    return asUser([&] { return storeOperations->moveSubFolder(folder, toFolder, atFolderIndex); });
}

void DocumentLibrary::pasteFromClipboardToFolder(int folderKey)
{
    asUser([&] { storeOperations->pasteFromClipboardToFolder(folderKey); });
}

void DocumentLibrary::asOneUserOperation(const std::function<void()>& operations)
{
    {
        StoreOperations::UserOperation operation(*storeOperations);
        asUser(operations);
    }
    static_cast<void>(writeCatalogue());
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

bool DocumentLibrary::moveFileFromIndex(int fromIndex, int toIndex, int folderKey)
{
    return asUser([&] { return catalogue().moveFileFromIndex(fromIndex, toIndex, folderKey); });
}

bool DocumentLibrary::storeNote(int fileKey, int folderKey, CatalogueFileFields fields, const std::string& note)
{
    fields.modifiedDate.reset();
    fields.koofrHash.reset();
    fields.note = note;
    return asUser([&] {
        if (!catalogue().updateFileWithKey(fileKey, folderKey, fields)) {
            kit::logError(
                kit::format("the note of \"%@\" could not be stored in the catalogue", fields.title.value_or("")));
            return false;
        }
        static_cast<void>(writeCatalogue());
        return true;
    });
}

bool DocumentLibrary::nameDocumentThumbnail(int fileKey, int folderKey, const std::string& name, int curlAngle)
{
    const auto live = documents->paths().getFileFromXMLWithKey(fileKey, folderKey);
    if (!live)
        return false;
    CatalogueFileFields fields;
    fields.title = live->title;
    fields.color = live->titleBGColor;
    fields.file = live->filePath;
    fields.fileSize = live->fileSize.value_or(0);
    fields.thumbnail = name;
    fields.curlAngle = curlAngle;
    return asUser([&] { return catalogue().updateFileWithKey(fileKey, folderKey, fields); });
}

bool DocumentLibrary::nameFolderPicture(const FolderItem& folder)
{
    return asUser([&] { return catalogue().updateFolderWithKey(folder.xmlKey, CatalogueFolderFields::of(folder)); });
}

bool DocumentLibrary::applyRepair(const CatalogueRepair::Survey& survey)
{
    // Upkeep, not the user's edit: what it drops or adds locally is no deletion or new document for
    // the cloud, whose copies stay as they are.
    bool changed = false;
    changes->changeAs(ChangeOrigin::maintenance, [&] {
        changed = CatalogueRepair::apply(survey, catalogue(), documents->fileManager());
        if (changed)
            static_cast<void>(writeCatalogue());
    });
    return changed;
}

std::optional<int> DocumentLibrary::enterNewFolder(int parentKey, bool iCloud)
{
    return asUser([&]() -> std::optional<int> {
        auto& tree = catalogue();
        const auto title = tree.getAvailableFolderNameInsideFolder(parentKey, std::nullopt);
        CatalogueFolderFields fields;
        fields.title = title;
        fields.iCloud = iCloud;
        fields.password = "";
        fields.permissions = 0;
        const int key = title ? tree.insertFolderToFolder(parentKey, fields, 0) : 0;
        auto& files = documents->fileManager();
        const auto path = key ? tree.getFolderPath(key) : std::nullopt;
        const auto documentsPath = path ? std::optional("Documents/" + *path) : std::nullopt;
        const auto thumbnails = path ? std::optional("Thumbnails/" + *path) : std::nullopt;
        const bool made = documentsPath && thumbnails && files.createDirectory(*documentsPath, iCloud)
            && files.createDirectory(*thumbnails, iCloud) && writeCatalogue();
        if (made)
            return key;
        // Nothing of a folder the user cannot use stays behind.
        if (documentsPath)
            static_cast<void>(files.deleteDirectory(*documentsPath, iCloud));
        if (thumbnails)
            static_cast<void>(files.deleteDirectory(*thumbnails, iCloud));
        if (key) {
            static_cast<void>(tree.removeFolderWithKey(key));
            static_cast<void>(writeCatalogue());
        }
        changes->operationFailed(title.value_or(kit::Bundle::main().localizedString("New Folder", {}, "FileManager")));
        return std::nullopt;
    });
}

bool DocumentLibrary::moveFolderDirectories(const std::string& oldPath, const std::string& newPath)
{
    auto& files = documents->fileManager();
    const bool cloud = documents->folders().iCloud();
    const auto exists = [&](const std::string& relative) {
        const auto absolute = documents->folders().resolve(cloud, relative);
        std::error_code error;
        return absolute && std::filesystem::exists(std::filesystem::symlink_status(*absolute, error));
    };
    const std::string thumbnails = "Thumbnails/" + oldPath;
    const std::string movedThumbnails = "Thumbnails/" + newPath;
    const bool thumbnailsThere = exists(thumbnails);
    if (thumbnailsThere && !files.moveFolder(thumbnails, cloud, movedThumbnails, cloud))
        return false;
    const std::string documentsPath = "Documents/" + oldPath;
    if (!exists(documentsPath) || files.moveFolder(documentsPath, cloud, "Documents/" + newPath, cloud))
        return true;
    if (thumbnailsThere && !files.moveFolder(movedThumbnails, cloud, thumbnails, cloud))
        kit::logError(kit::format("Document library: %@ could not be moved back to %@", movedThumbnails, thumbnails));
    return false;
}

std::optional<std::string> DocumentLibrary::renameFolder(
    int folderKey, const std::string& wanted, CatalogueFolderFields fields)
{
    return asUser([&]() -> std::optional<std::string> {
        auto& tree = catalogue();
        const auto before = documents->paths().getFolderFromXMLWithKey(folderKey);
        const int parentKey = tree.getParentKey(folderKey);
        const auto oldPath = tree.getFolderPath(folderKey);
        const auto parentPath = tree.getFolderPath(parentKey);
        if (!before || !oldPath || !parentPath) {
            changes->operationFailed(before ? before->title : fields.title.value_or(wanted));
            return std::nullopt;
        }
        const auto title = wanted == before->title || before->isRoot
            ? std::optional(before->title)
            : tree.getAvailableFolderNameInsideFolder(parentKey, wanted);
        const std::string newPath = !title ? std::string() : parentPath->empty() ? *title : *parentPath + "/" + *title;
        const bool moving = title && newPath != *oldPath;
        if (!title || (moving && !moveFolderDirectories(*oldPath, newPath))) {
            changes->operationFailed(before->title);
            return std::nullopt;
        }
        fields.title = title;
        if (!tree.updateFolderWithKey(folderKey, fields)) {
            if (moving)
                static_cast<void>(moveFolderDirectories(newPath, *oldPath));
            changes->operationFailed(before->title);
            return std::nullopt;
        }
        if (!writeCatalogue()) {
            // Told by the write; the catalogue and the disk go back to what "Files.xml" still holds.
            static_cast<void>(tree.updateFolderWithKey(folderKey, CatalogueFolderFields::of(*before)));
            if (moving)
                static_cast<void>(moveFolderDirectories(newPath, *oldPath));
            return std::nullopt;
        }
        return title;
    });
}
