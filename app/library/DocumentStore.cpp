/*
 * Builds the store in a fixed order, the folders on disk before the catalogue that is read from
 * them; when the layout fails, its error is returned and no store is made.
 */
#include "app/library/DocumentStore.h"

DocumentStore::DocumentStore(Token, DocumentFolders folders)
    : documentFolders(std::move(folders))
{
}

kit::Expected<std::unique_ptr<DocumentStore>> DocumentStore::create(
    DocumentFolders folders, std::weak_ptr<FMXmlDelegate> delegate)
{
    if (auto created = folders.createLayout(); !created)
        return kit::Unexpected(created.error());
    auto store = std::make_unique<DocumentStore>(Token {}, std::move(folders));
    // Goes through the store's own folders, since `folders` was moved from above.
    auto loaded = FMXml::init(store->documentFolders, false, std::move(delegate));
    store->catalogue = std::move(loaded.catalogue);
    store->damagedCopy = std::move(loaded.damagedCopy);
    return store;
}
