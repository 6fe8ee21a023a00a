/*
 * Relays reports from the catalogue and the store operations to a list of listener pointers. A
 * report method wraps its arguments, as a rule with the origin that changeAs has set, in a lambda
 * that tell runs for one listener after another. Two methods also bring back an answer, the first
 * failure among the listeners. Subscriptions hold the list weakly and take their listener off it
 * when they end.
 */
#include "app/library/CatalogueFeed.h"

#include <algorithm>
#include <utility>

CatalogueFeed::Subscription::Subscription(std::weak_ptr<Listeners> listeners, LibraryListener& listener)
    : listeners(std::move(listeners))
    , listener(&listener)
{
}

CatalogueFeed::Subscription::~Subscription()
{
    end();
}

// The source's pointer becomes null, so its destructor finds nothing to take off and the place on
// the list passes on unchanged.
CatalogueFeed::Subscription::Subscription(Subscription&& other) noexcept
    : listeners(std::move(other.listeners))
    , listener(std::exchange(other.listener, nullptr))
{
}

CatalogueFeed::Subscription& CatalogueFeed::Subscription::operator=(Subscription&& other) noexcept
{
    // Without this test, assigning a subscription to itself would end it. Otherwise the old place
    // is given up first, since nothing else could take that listener off later.
    if (this != &other) {
        end();
        listeners = std::move(other.listeners);
        listener = std::exchange(other.listener, nullptr);
    }
    return *this;
}

void CatalogueFeed::Subscription::end()
{
    // The lock fails once the feed is gone, and the pointer is null after a move or an earlier
    // end. One entry is erased per call, so a listener subscribed twice is still told once.
    if (auto all = listeners.lock(); all && listener)
        if (const auto found = std::ranges::find(*all, listener); found != all->end())
            all->erase(found);
    listener = nullptr;
}

CatalogueFeed::Subscription CatalogueFeed::subscribe(LibraryListener& listener)
{
    listeners->push_back(&listener);
    return Subscription(listeners, listener);
}

void CatalogueFeed::changeAs(ChangeOrigin stated, const std::function<void()>& change)
{
    // exchange saves the outer origin while setting the new one, and the destructor puts it back
    // even when `change` throws. With B nested in A, the origin runs user, A, B, A, user.
    struct Restore {
        ChangeOrigin& origin;
        ChangeOrigin outer;
        ~Restore() { origin = outer; }
    } restore { origin, std::exchange(origin, stated) };
    change();
}

template <typename Report> void CatalogueFeed::tell(Report&& report)
{
    // A copy, because a listener that subscribes or leaves during its report changes the live list
    // and would break iteration over it.
    const auto subscribed = *listeners;
    // If A, B and C are subscribed and A ends C's subscription, C is still in the copy but not in
    // the live list, so it is skipped. A listener that joins meanwhile is first told of the next
    // report.
    for (auto* listener : subscribed)
        if (std::ranges::find(*listeners, listener) != listeners->end())
            report(*listener);
}

void CatalogueFeed::documentFileArrived(int fileKey, int folderKey, const std::string& documentPath)
{
    // Capturing by reference is enough, here and below, because tell runs the lambda before it
    // returns. `origin` is read afresh for each listener.
    tell([&](LibraryListener& listener) { listener.documentFileArrived(origin, fileKey, folderKey, documentPath); });
}

void CatalogueFeed::documentRewritten(int fileKey, int folderKey)
{
    tell([&](LibraryListener& listener) { listener.documentRewritten(origin, fileKey, folderKey); });
}

void CatalogueFeed::folderWithKeyChangedChildCound(int folderKey, int count)
{
    tell([&](LibraryListener& listener) { listener.folderWithKeyChangedChildCound(origin, folderKey, count); });
}

void CatalogueFeed::xmlFileWithKeyAddedToFolderWithKey(FMXml&, int fileKey, int folderKey)
{
    // The FMXml argument is not handed on; listeners get the keys alone.
    tell([&](LibraryListener& listener) { listener.xmlFileWithKeyAddedToFolderWithKey(origin, fileKey, folderKey); });
}

void CatalogueFeed::xmlFileWithNameAndKeyKoofrHashRemovedFromFolderWithKey(
    FMXml&, const std::string& fileName, int fileKey, const std::optional<std::string>& koofrHash, int folderKey)
{
    tell([&](LibraryListener& listener) {
        listener.xmlFileWithNameAndKeyKoofrHashRemovedFromFolderWithKey(
            origin, fileName, fileKey, koofrHash, folderKey);
    });
}

void CatalogueFeed::xmlFileWithKeyInFolderRenamedFromName(
    FMXml&, int fileKey, int folderKey, const std::string& oldFileName)
{
    tell([&](LibraryListener& listener) {
        listener.xmlFileWithKeyInFolderRenamedFromName(origin, fileKey, folderKey, oldFileName);
    });
}

void CatalogueFeed::xmlFileWithKeyUpdatedInFolder(FMXml&, int fileKey, int folderKey)
{
    tell([&](LibraryListener& listener) { listener.xmlFileWithKeyUpdatedInFolder(origin, fileKey, folderKey); });
}

void CatalogueFeed::xmlFolderWithKeyAdded(FMXml&, int folderKey)
{
    tell([&](LibraryListener& listener) { listener.xmlFolderWithKeyAdded(origin, folderKey); });
}

void CatalogueFeed::xmlFolderWithKeyRenamedOldFolderName(FMXml&, int folderKey, const std::string& oldTitle)
{
    tell(
        [&](LibraryListener& listener) { listener.xmlFolderWithKeyRenamedOldFolderName(origin, folderKey, oldTitle); });
}

void CatalogueFeed::xmlFolderWithNameAndKeyRemovedFromFolderWithKey(
    FMXml&, const std::string& title, int folderKey, int parentKey)
{
    tell([&](LibraryListener& listener) {
        listener.xmlFolderWithNameAndKeyRemovedFromFolderWithKey(origin, title, folderKey, parentKey);
    });
}

void CatalogueFeed::xmlFolderRemovedWithItems(FMXml&, const CatalogueElement& removed, int parentKey)
{
    // The subtree is lent for the call. Elements cannot be copied, so a listener that needs it
    // later has to take a clone().
    tell([&](LibraryListener& listener) { listener.xmlFolderRemovedWithItems(origin, removed, parentKey); });
}

void CatalogueFeed::xmlFolderWithKeyMovedFromFolderWithKeyOldFolderName(
    FMXml&, int folderKey, int oldParentKey, const std::string& oldTitle)
{
    tell([&](LibraryListener& listener) {
        listener.xmlFolderWithKeyMovedFromFolderWithKeyOldFolderName(origin, folderKey, oldParentKey, oldTitle);
    });
}

kit::Expected<void> CatalogueFeed::xmlFileWillBeWritten(const FMXml&)
{
    // Each listener stores what it must, also after one failed; the first failure holds the write back.
    kit::Expected<void> ready;
    // If the second and third of three listeners fail, the second's error is returned. This call
    // alone passes no origin.
    tell([&](LibraryListener& listener) {
        auto stored = listener.catalogueWillBeWritten();
        if (!stored && ready)
            ready = std::move(stored);
    });
    return ready;
}

template <typename Ask> kit::Expected<void> CatalogueFeed::askEach(Ask&& ask)
{
    // Starts as success, so with no listeners the answer is yes.
    kit::Expected<void> ready;
    tell([&](LibraryListener& listener) {
        auto storable = ask(listener);
        if (!storable && ready)
            ready = std::move(storable);
    });
    return ready;
}

void CatalogueFeed::diskChangeEnded()
{
    tell([&](LibraryListener& listener) { listener.diskChangeEnded(origin); });
}

kit::Expected<void> CatalogueFeed::moveWillChangeTheDisk(
    std::span<const PlannedMove> documents, std::span<const PlannedFolderMove> folders)
{
    // The spans own nothing, so a listener that wants the plan after the call must copy it.
    return askEach(
        [&](LibraryListener& listener) { return listener.moveWillChangeTheDisk(origin, documents, folders); });
}

void CatalogueFeed::operationFailed(const std::string& title)
{
    tell([&](LibraryListener& listener) { listener.operationFailed(origin, title); });
}

void CatalogueFeed::unableToPaste(const std::string& title)
{
    tell([&](LibraryListener& listener) { listener.unableToPaste(origin, title); });
}

void CatalogueFeed::catalogueNotSaved()
{
    tell([&](LibraryListener& listener) { listener.catalogueNotSaved(origin); });
}

void CatalogueFeed::fileAdded(int fileKey, int folderKey, int sourceKey, int sourceFolderKey)
{
    tell(
        [&](LibraryListener& listener) { listener.fileAdded(origin, fileKey, folderKey, sourceKey, sourceFolderKey); });
}

void CatalogueFeed::folderAdded(int folderKey, int sourceKey)
{
    tell([&](LibraryListener& listener) { listener.folderAdded(origin, folderKey, sourceKey); });
}

void CatalogueFeed::fileMoving(int fileKey, int folderKey, int oldKey, int oldFolderKey)
{
    // New keys first, then the old ones; as all four are ints, a swapped pair would still compile.
    tell([&](LibraryListener& listener) { listener.fileMoving(origin, fileKey, folderKey, oldKey, oldFolderKey); });
}

void CatalogueFeed::fileRemoved(int fileKey, int folderKey)
{
    tell([&](LibraryListener& listener) { listener.fileRemoved(origin, fileKey, folderKey); });
}

void CatalogueFeed::folderRemoved(int folderKey)
{
    tell([&](LibraryListener& listener) { listener.folderRemoved(origin, folderKey); });
}

void CatalogueFeed::folderThumbnailCleared(int folderKey)
{
    tell([&](LibraryListener& listener) { listener.folderThumbnailCleared(origin, folderKey); });
}

void CatalogueFeed::thumbnailNeededForFile(int fileKey, int folderKey)
{
    tell([&](LibraryListener& listener) { listener.thumbnailNeededForFile(origin, fileKey, folderKey); });
}

void CatalogueFeed::thumbnailNeededForFolder(int folderKey)
{
    tell([&](LibraryListener& listener) { listener.thumbnailNeededForFolder(origin, folderKey); });
}

void CatalogueFeed::fileOrDirChanged()
{
    // Names no key, so listeners cannot tell from the report which item changed.
    tell([&](LibraryListener& listener) { listener.fileOrDirChanged(origin); });
}
