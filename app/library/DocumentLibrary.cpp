#include "app/library/DocumentLibrary.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"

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
