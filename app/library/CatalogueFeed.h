#pragma once

#include "app/library/ChangeOrigin.h"
#include "app/library/FMXmlDelegate.h"
#include "app/library/LibraryListener.h"
#include "app/library/StoreOperationsDelegate.h"

#include <functional>
#include <memory>
#include <vector>

// The library's change feed: the one delegate of the catalogue and of the store operations, which
// hands every report on to each subscriber with the origin of the change it belongs to. A change states its origin by
// running inside `changeAs`; any other change is the user's own. Subscribers are told in the order they subscribed; one
// may subscribe or leave while a report is handed on. Thread: the library's (main).
class CatalogueFeed final : public FMXmlDelegate, public StoreOperationsDelegate {
public:
    // A listener's place on the feed, given up when the subscription ends; it may outlive the feed.
    class Subscription final {
    public:
        Subscription() = default;
        ~Subscription();
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;

    private:
        friend class CatalogueFeed;
        using Listeners = std::vector<LibraryListener*>;
        Subscription(std::weak_ptr<Listeners> listeners, LibraryListener& listener);
        void end();

        std::weak_ptr<Listeners> listeners;
        LibraryListener* listener = nullptr;
    };

    // `listener` is told until the subscription ends; it must outlive the subscription.
    [[nodiscard]] Subscription subscribe(LibraryListener& listener);
    // Runs `change` with every report it makes carrying `origin`. Brackets nest; the outer origin
    // holds again afterwards.
    void changeAs(ChangeOrigin origin, const std::function<void()>& change);
    // Tells the listeners that a document's file arrived in the documents folder; not a catalogue
    // change, so the catalogue never reports it.
    void documentFileArrived(int fileKey, int folderKey, const std::string& documentPath);
    // Tells the listeners that a document's content was written anew on this side of the cloud, in
    // place; its entry names it as before.
    void documentRewritten(int fileKey, int folderKey);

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
    void xmlFolderRemovedWithItems(FMXml& xml, const CatalogueElement& removed, int parentKey) override;
    void xmlFolderWithKeyMovedFromFolderWithKeyOldFolderName(
        FMXml& xml, int folderKey, int oldParentKey, const std::string& oldTitle) override;
    kit::Expected<void> xmlFileWillBeWritten(const FMXml& xml) override;
    kit::Expected<void> moveWillChangeTheDisk(
        std::span<const PlannedMove> documents, std::span<const PlannedFolderMove> folders) override;
    void diskChangeEnded() override;

    void operationFailed(const std::string& title) override;
    void unableToPaste(const std::string& title) override;
    void catalogueNotSaved() override;
    void fileAdded(int fileKey, int folderKey, int sourceKey, int sourceFolderKey) override;
    void folderAdded(int folderKey, int sourceKey) override;
    void fileMoving(int fileKey, int folderKey, int oldKey, int oldFolderKey) override;
    void fileRemoved(int fileKey, int folderKey) override;
    void folderRemoved(int folderKey) override;
    void folderThumbnailCleared(int folderKey) override;
    void thumbnailNeededForFile(int fileKey, int folderKey) override;
    void thumbnailNeededForFolder(int folderKey) override;
    void fileOrDirChanged() override;

private:
    // Hands one report to each listener subscribed now and still subscribed when its turn comes.
    template <typename Report> void tell(Report&& report);
    // Asks each listener, also after one refused: the first refusal is the answer.
    template <typename Ask> kit::Expected<void> askEach(Ask&& ask);

    std::shared_ptr<Subscription::Listeners> listeners = std::make_shared<Subscription::Listeners>();
    ChangeOrigin origin = ChangeOrigin::user;
};
