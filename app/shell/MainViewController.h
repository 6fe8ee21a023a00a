#pragma once

#include "app/filemanager/onboarding/SetupAssistant.h"
#include "app/filemanager/screen/FileManagerViewControllerDelegate.h"
#include "app/shell/VersionMigration.h"
#include "kit/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CatalogueElement;
class FMXml;
class FileManagerViewController;

// The root of the navigation stack, made once by the application delegate and kept for the life
// of the process. Its first load writes the first-run defaults and version stamps, then shows the
// first-run setup assistant while "showSetupAsistant" is set (storing NO at once, so an assistant
// cut short by quitting is not shown again), else the file manager screen. The assistant's end
// pushes the file manager screen, releases the assistant 3 s later and registers for
// notifications, which launch left for then.
//
// Entries from outside that arrive before the file manager screen exists are parked and handed on
// once it is shown: documents 1 s later, in the order they came (the same document twice is taken
// once); the latest URL-scheme action 1 s later; the latest home-screen shortcut at once, but only
// when no document is parked (an import wins over a shortcut, which then stays parked). A search
// result tapped before then is dropped: the screen it would open does not exist yet.
// Thread: main.
class MainViewController final : public kit::ViewController,
                                 public SetupAssistantDelegate,
                                 public FileManagerViewControllerDelegate {
public:
    void viewDidLoad() override;
    // Keeps the setup assistant over the whole screen; also the file manager screen's report after
    // each of its layout passes.
    void viewDidLayoutSubviews() override;

    // The first-run defaults, written into the standard store.
    static void setDefaultSettings();
    // Makes and pushes the file manager screen, then hands it the parked entries.
    void showFileManager(bool animated);

    void importFromUrl(const std::string& url);
    void openFromShortcut(const std::string& type);
    void performUrlSchemeAction(const std::string& url);
    void openFromSpotlight(const std::string& identifier);

    // Brings data stored by an older version up to date (VersionMigration), before the file
    // manager screen reads it; parks the rebuild of the local structure it may ask for as the
    // application's own action. The steps, for a caller that runs one alone.
    void upgradeToNewVersion();
    bool upgradeTo500();
    bool upgradeTo505();
    bool upgradeFolderTo505(const CatalogueElement& folder, FMXml& xml);
    bool upgradeTo600();
    std::optional<std::string> catalogueKeptAsideBeforeStart() override;

    void setupAssistantWillEnd() override;
    // Takes the setup assistant away for good.
    void releaseStartupAssistantViews();
    // The first-run setup assistant while it is shown; none otherwise.
    const std::shared_ptr<SetupAssistant>& setupAssistant() const { return assistant; }

    // The file manager screen; none before `showFileManager`.
    const std::shared_ptr<FileManagerViewController>& fileManagerController() const { return fileManagerScreen; }

    // Answers to the file manager screen.
    std::int64_t getNumPagesFromFile(const std::string&) override { return 1; }
    // The project rendered off screen on the calling thread (ThumbnailAnswers.cpp); none while the
    // editor is open. The scale, page and overlay flag play no part.
    std::optional<kit::Image> getThumbnailImageFromFile(
        const std::string& path, kit::Size size, double scale, int pageNum, bool withOverlay) override;
    // The notes stored in the project. Thread: any.
    std::optional<std::string> getNoteFromFile(const std::string& path) override;
    // The editor does not open documents yet.
    bool OpenFile(const std::string&, const std::string&, const std::string&, bool) override { return false; }
    bool canCreateThumbnail() override { return true; }
    kit::Value::Array getPreloadedFilesList() override;
    std::optional<kit::Point> centerForFileAtIndex(
        std::int64_t index, kit::Rect pannel, int screenType, int numRows, int numCols) override;
    bool curlThumbnail() override { return true; }
    std::optional<kit::Value::Array> whatsNew(bool all) override;
    std::optional<std::string> getHelpURL(double width, double height) override;

private:
    void writeFirstRunStamps();
    void replayParkedDocuments();
    void showSetupAssistantPages();
    VersionMigration& versionMigration();

    std::shared_ptr<FileManagerViewController> fileManagerScreen;
    std::vector<std::string> importFromUrls; // parked documents, oldest first
    std::optional<std::string> urlScheme;
    bool urlSchemeIsOwn = false; // the parked action is the migration's, not one from outside
    std::unique_ptr<VersionMigration> migration;
    std::optional<std::string> openFromShortcutKey;
    std::shared_ptr<SetupAssistant> assistant;
    bool showSetupAssistant = false; // the assistant was started at this launch
};
