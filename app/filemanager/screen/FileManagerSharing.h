#pragma once

#include "app/filemanager/sharing/FileServerDelegate.h"
#include "app/foundation/CustomPopupView.h"
#include "kit/foundation/Dispatch.h"
#include "kit/ui/AlertView.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class FileManagerViewController;
class FileServer;
class FMInfoView;
namespace kit {
class Button;
}

// The file manager screen's side of network sharing: it owns the sharing controller while sharing
// runs (from `startServer` to `stopServer`, only with "wifiDriveEnabled" on and "parentMode" off),
// keeps its volume map in step with the catalogue, asks the user before a computer comes in, keeps
// the device awake while computers talk to it, shows the tool bar's copy indicator, and applies
// what computers create, finish, remove and move to the catalogue, the disk and the panes.
//
// Thread: main, except the sharing controller's calls, which may come from AFP session threads:
// those that change the catalogue run on the main thread while the caller waits (the main thread
// never waits for a session thread, so this cannot deadlock); the rest post to the main thread.
// Delayed actions and the copy indicator's state live on the main thread only, so nothing here is
// locked. Owned by the screen, which outlives it.
class FileManagerSharing final : public FileServerDelegate,
                                 public kit::AlertViewDelegate,
                                 public CustomPopupDelegate,
                                 public std::enable_shared_from_this<FileManagerSharing> {
public:
    static constexpr int kConsentAlertTag = 1004;
    static constexpr double kIdleTimerDelay = 30;
    static constexpr double kCopyIndicatorDelay = 1;

    // What each catalogue-changing hook takes to the main thread and brings back.
    struct CreateFile {
        std::string name; // the display name, with extension
        int folderKey = 0;
        std::string systemName; // out: the disk name
        int resultKey = 0; // out
    };
    struct FileInFolder {
        int fileKey = 0;
        int folderKey = 0;
    };
    struct CreateFolder {
        std::string name;
        int folderKey = 0;
        std::string title; // out: the title the catalogue chose, also the directory name
        int returnKey = 0; // out
    };
    struct MoveFile {
        int itemKey = 0;
        int sourceFolderKey = 0;
        int destFolderKey = 0;
        std::string newFileName;
        int returnKey = 0; // out
    };
    struct MoveFolder {
        int folderKey = 0;
        int sourceFolderKey = 0;
        int destFolderKey = 0;
        std::string newFolderName;
    };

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
    // Files a computer is still writing, as "folder<key>,file<key>".
    const std::set<std::string>& fsNewFiles() const { return newFiles; }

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
    void messageReceived(const std::string& server) override;
    bool hasAvailableSpace() override { return true; }
    std::uint64_t getRealAvailableStorageSpace() override;
    std::uint64_t getTotalStorageSpace() override;
    void showWarningMessage(const std::string&) override { }
    int fileServerCreateFileStart(const std::string& fileName, int folderKey, std::string& systemName) override;
    void fileServerCreateFileComplete(int fileKey, int folderKey) override;
    void fileServerRemoveFile(int fileKey, int folderKey) override;
    int fileServerCreateFolderStart(const std::string& folderName, int parentKey, std::string& systemName) override;
    void fileServerRemoveFolder(int folderKey) override;
    int fileServerMoveFile(int fileKey, int fromFolderKey, int toFolderKey, const std::string& newFileName) override;
    void fileServerMoveFolder(
        int folderKey, int fromFolderKey, int toFolderKey, const std::string& newFolderName) override;
    void writingFileAtPath(const std::string& path) override;
    void readingFileAtPath(const std::string& path) override;
    bool canCreateFile(const std::string& path) override;
    bool canMoveFile(const std::string& fromPath, const std::string& toPath) override;
    bool canAccessVolumeWithKey(std::int64_t) override { return true; }
    void fileServerUpdateThumbnailForFile(int fileKey, int folderKey) override;

    // The main-thread halves. Thread: main.
    void fileServerCreateFileStart(CreateFile& request);
    void fileServerCreateFileComplete(const FileInFolder& request);
    void fileServerRemoveFile(const FileInFolder& request);
    void fileServerCreateFolderStart(CreateFolder& request);
    void fileServerRemoveFolderOnMain(int folderKey);
    void fileServerMoveFile(MoveFile& request);
    void fileServerMoveFolder(const MoveFolder& request);

    void alertViewDidDismissWithButtonIndex(kit::AlertView& alert, int buttonIndex) override;
    void customPopupWillClose(CustomPopupView& popup) override;

private:
    struct ConsentQuestion {
        std::weak_ptr<kit::AlertView> alert;
        std::string ip;
    };

    // Folder key 0 stands for the "Local" root.
    int folderOrLocalRoot(int folderKey) const;
    bool isShown(int folderKey) const;
    void saveCatalogue();
    void transferStarted(const std::string& titleKey, const std::string& path, bool writing);
    // Runs `work` with this object on the main thread, waiting for it; its catalogue changes carry the
    // network origin.
    template <typename Work> void onMainWaiting(Work&& work);

    FileManagerViewController& screen;
    std::shared_ptr<FileServer> server;
    std::set<std::string> newFiles;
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
