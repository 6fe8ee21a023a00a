#pragma once

#include "app/foundation/CustomPopupView.h"
#include "app/sharing/FileServerDelegate.h"
#include "app/sharing/ServerCatalogueObserver.h"
#include "kit/foundation/Dispatch.h"
#include "kit/ui/AlertView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DocumentLibrary;
class FileManagerViewController;
class FileServer;
class ServerCatalogue;
class FMInfoView;
class ZEBItemView;
class ZEBItemsView;
namespace kit {
class Button;
}

// The file manager screen's side of network sharing: it owns the sharing controller while sharing
// runs (from `startServer` to `stopServer`, only with "wifiDriveEnabled" on and "parentMode" off),
// keeps its volume map in step with the catalogue, asks the user before a computer comes in, keeps
// the device awake while computers talk to it, shows the tool bar's copy indicator, and moves the
// panes' tiles after what computers change. The changes themselves go from the controller to the
// document library through a `ServerCatalogue`, not through the screen.
//
// Thread: main, except the sharing controller's reports, which come from the servers' threads and
// are posted to the main thread. Delayed actions and the copy indicator's state live on the main
// thread only, so nothing here is locked. Owned by the screen, which outlives it.
class FileManagerSharing final : public FileServerDelegate,
                                 public ServerCatalogueObserver,
                                 public kit::AlertViewDelegate,
                                 public CustomPopupDelegate,
                                 public std::enable_shared_from_this<FileManagerSharing> {
public:
    static constexpr int kConsentAlertTag = 1004;
    static constexpr double kIdleTimerDelay = 30;
    static constexpr double kCopyIndicatorDelay = 1;

    static std::shared_ptr<FileManagerSharing> create(FileManagerViewController& screen);
    explicit FileManagerSharing(FileManagerViewController& screen);
    ~FileManagerSharing() override;
    FileManagerSharing(const FileManagerSharing&) = delete;
    FileManagerSharing& operator=(const FileManagerSharing&) = delete;

    // Life cycle.
    void startServer();
    void stopServer();
    void fileOrDirChanged();
    void settingChanged(const std::string& name);
    FileServer* fileServer() const { return server.get(); }
    // The road of the computers' changes into the library.
    ServerCatalogue& catalogue() const { return *serverCatalogue; }

    // Keep-awake and copy indicator. Thread: main.
    void enableIdleTimer();
    void enableCopyIndicator();
    void disableCopyIndicator();
    void clearCurrentWritingFile() { currentWritingFile.clear(); }
    void onToolbarCopyIndicator(kit::Button& sender);
    const std::string& writingFile() const { return currentWritingFile; }
    const std::string& readingFile() const { return currentReadingFile; }
    const std::shared_ptr<CustomPopupView>& copyPopup() const { return copyingPopup; }
    const std::shared_ptr<FMInfoView>& copyInfoView() const { return copyingInfoView; }

    // The sharing controller's questions and reports.
    void canConnectToIp(const std::string& address, const std::string& name) override;
    // Its question goes as if never asked: the alert closes and answers nothing.
    void computerGaveUp(const std::string& address) override;
    void messageReceived(const std::string& server) override;
    void showWarningMessage(const std::string&) override { }
    void writingFileAtPath(const std::string& path) override;
    void readingFileAtPath(const std::string& path) override;

    // The library's changes made by computers, as the panes follow them. Thread: main.
    void networkFileArriving(const FileItem& file, int folderKey, int index) override;
    void networkFileArrived(const FileItem& file, int folderKey) override;
    void networkFileNoteRead(int fileKey, int folderKey, const std::string& note) override;
    void networkFileRemoved(int fileKey, int folderKey) override;
    void networkFileMoved(
        int oldKey, int sourceFolderKey, const std::optional<FileItem>& file, int destFolderKey) override;
    void networkFolderAdded(int folderKey, int parentKey) override;
    void networkFolderRemoved(int folderKey, int parentKey) override;
    void networkFolderMoved(int folderKey, int sourceFolderKey, int destFolderKey,
        const std::optional<FolderItem>& folder, const std::string& newName) override;
    void networkFileRewritten(const FileItem& file, int folderKey) override;
    void catalogueNotSaved() override;

    void alertViewDidDismissWithButtonIndex(kit::AlertView& alert, int buttonIndex) override;
    void customPopupWillClose(CustomPopupView& popup) override;

private:
    struct ConsentQuestion {
        std::weak_ptr<kit::AlertView> alert;
        std::string ip;
    };

    // The screen's folders bar, none before its views are built.
    ZEBItemsView* foldersBar() const;
    bool isShown(int folderKey) const;
    void removeTileFromOpenFolder(const std::shared_ptr<ZEBItemView>& tile);
    void transferStarted(const std::string& titleKey, const std::string& path, bool writing);
    // Runs `work` with this object on the main thread, later.
    void onMain(std::function<void(FileManagerSharing&)> work);

    FileManagerViewController& screen;
    DocumentLibrary& library;
    std::shared_ptr<ServerCatalogue> serverCatalogue;
    std::shared_ptr<FileServer> server;
    std::vector<ConsentQuestion> consentQuestions;

    kit::DispatchToken idleTimerToken;
    kit::DispatchToken enableIndicatorToken;
    kit::DispatchToken disableIndicatorToken;
    kit::DispatchToken clearWritingToken;
    std::string currentWritingFile;
    std::string currentReadingFile;
    std::string infoTitle;
    std::string infoValue;
    std::shared_ptr<CustomPopupView> copyingPopup;
    std::shared_ptr<FMInfoView> copyingInfoView;
};
