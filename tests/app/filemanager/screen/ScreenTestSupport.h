#pragma once

#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"
#include "app/sharing/connections/SharingSettings.h"
#include "kit/foundation/Completion.h"
#include "kit/host/TestHost.h"
#include "tests/support/TempHome.h"

#include <array>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Stands in for the root controller: answers the required questions, lists the samples it is
// given and places grid items in plain cells of the pane.
class TestScreenDelegate final : public FileManagerViewControllerDelegate {
public:
    std::int64_t getNumPagesFromFile(const std::string&) override { return 1; }
    // A flat picture of the asked size in `renderColour` when set, else none; every call counted.
    std::optional<kit::Image> getThumbnailImageFromFile(
        const std::string& path, kit::Size size, double, int, bool) override;
    // Records the path handed to the editor; the editor never opens here.
    bool OpenFile(const std::string& path, const std::string&, const std::string&, bool) override
    {
        openedPaths.push_back(path);
        return false;
    }
    void viewDidLayoutSubviews() override { ++layoutPasses; }
    bool canCreateThumbnail() override { return !editorOpen; }
    bool curlThumbnail() override { return true; }
    // Takes the camera road, as the root controller does.
    bool createFileTakePhoto(const std::string& path, const std::string&) override
    {
        newDocumentPaths.push_back(path);
        roads.push_back("camera");
        return true;
    }
    bool createFileLoadPhotoFromLibrary(const std::string& path, const std::string&) override
    {
        newDocumentPaths.push_back(path);
        roads.push_back("library");
        return true;
    }
    // Takes received files that are no projects when `takesImports` is set.
    bool createFileFromImportedFile(const std::string& path, const std::string& title, const std::string&) override
    {
        if (!takesImports)
            return false;
        newDocumentPaths.push_back(path);
        roads.push_back("imported " + title);
        return true;
    }
    // Records each share request as "<operation> <count>" with its items.
    void sharePrint(const kit::Value::Array& items, kit::Rect) override { share("sharePrint", items); }
    void shareSaveToPhotoLibrary(const kit::Value::Array& items) override { share("shareSaveToPhotoLibrary", items); }
    void shareMailPdf(const kit::Value::Array& items) override { share("shareMailPdf", items); }
    void shareMailImages(const kit::Value::Array& items) override { share("shareMailImages", items); }
    void shareMailProject(const kit::Value::Array& items) override { share("shareMailProject", items); }
    void copyToClipboard(const kit::Value::Array& items) override { share("copyToClipboard", items); }
    void shareSMSImages(const kit::Value::Array& items) override { share("shareSMSImages", items); }
    void openInPdfFromRect(kit::Rect rect, const std::string& path, const std::string& title) override
    {
        openIn("openInPdfFromRect", rect, path, title);
    }
    void openInImageFromRect(kit::Rect rect, const std::string& path, const std::string& title) override
    {
        openIn("openInImageFromRect", rect, path, title);
    }
    kit::Value::Array getPreloadedFilesList() override
    {
        ++samplesAsked;
        return samples;
    }
    std::optional<kit::Point> centerForFileAtIndex(
        std::int64_t index, kit::Rect pannel, int, int numRows, int numCols) override;

    // The file names rendered so far, in order.
    std::vector<std::string> rendered() const;

    kit::Value::Array samples;
    std::vector<std::string> shares;
    kit::Value::Array sharedItems;
    std::vector<std::string> openedPaths;
    std::vector<std::string> newDocumentPaths;
    std::vector<std::string> roads; // "camera", "library", "imported <title>"
    bool takesImports = true;
    int samplesAsked = 0;
    int layoutPasses = 0;
    std::atomic<bool> editorOpen = false;
    std::optional<kit::Color> renderColour;
    // When set, every render waits for it (deadline 30 s) before answering.
    std::shared_ptr<kit::Completion> holdRenders;
    // When set, called on the rendering thread as each render starts.
    std::function<void()> onRender;
    // The most renders seen running at once.
    std::atomic<int> mostAtOnce = 0;

private:
    mutable std::mutex mutex; // guards renders
    std::vector<std::string> renders;
    std::atomic<int> running = 0;

    void share(const std::string& operation, const kit::Value::Array& items)
    {
        shares.push_back(operation + " " + std::to_string(items.size()));
        sharedItems = items;
    }
    void openIn(const std::string& operation, kit::Rect rect, const std::string& path, const std::string& title)
    {
        shares.push_back(operation + " " + std::to_string(static_cast<int>(rect.origin.x)) + ","
            + std::to_string(static_cast<int>(rect.origin.y)) + " " + title);
        sharedItems = { kit::Value(path) };
    }
};

// A fresh home on a device profile under the test host (manual clock); `open` makes the screen and
// shows it as the window's root.
class ScreenTest : public testing::Test {
protected:
    void SetUp() override { useDevice("iphone-x"); }
    // Lets the thumbnail worker finish what it was asked, so no pass outlives the test.
    void TearDown() override { finishThumbnails(); }

    // Runs the main thread until the thumbnail worker of every screen the test opened is idle.
    void finishThumbnails();
    void useDevice(const std::string& profile);
    std::shared_ptr<FileManagerViewController> open();
    // The document library of the current home, opened as the shell opens it before the screen.
    static std::shared_ptr<DocumentLibrary> homeLibrary();
    const std::filesystem::path& userData() const { return supportFolder; }
    // Writes "Files.xml" into the user-data folder.
    void writeCatalogue(const std::string& xml);
    // Writes a small PNG at the path (folders made).
    static void writePicture(const std::filesystem::path& path, kit::Color color = kit::Color::rgb255(200, 40, 40));

    test::TempHome home;
    std::filesystem::path supportFolder;
    std::unique_ptr<kit::TestHost> host;
    std::shared_ptr<TestScreenDelegate> delegate = std::make_shared<TestScreenDelegate>();
    std::shared_ptr<FileManagerViewController> screen;
    std::vector<std::weak_ptr<FileManagerViewController>> openedScreens;
};

// The colour (premultiplied RGBA) at a point of the window in a PNG screenshot of it.
std::array<int, 4> colorAt(const std::vector<std::uint8_t>& png, kit::Size window, kit::Point point);
// A catalogue whose "Local" holds `extraFolders` (catalogue XML) and the documents "Plan 1" to
// "Plan <count>" (keys 1 to count), beside an empty "Shared".
std::string catalogueWithDocuments(int count, const std::string& extraFolders = {});
// Checks that the pane shows what sorting it afresh shows (as opening the folder again does): the
// same order, each tile keyed by its place and standing in its slot.
void expectPaneInItsOrder(FileManagerViewController& screen);
// Whether a colour from `colorAt` is near white: the light theme's backgrounds.
bool isLight(const std::array<int, 4>& color);

// The file manager's shared settings and state, which most cases read or set.
inline FMSDCont& sd()
{
    return FMSDCont::shared();
}

// File sharing on the loopback address only, on free ports unless the SMB port is given.
SharingSettings loopbackSettings(std::uint16_t smbPort = 0);

// A small library to walk through: "Local" (1) holds "Kitchen" (3, with "Drawers" (5) and a
// document), the empty "Walls" (4), the package "Deck.pages" (6) and `documents` documents keyed
// from 1 (their files on disk); "Shared" (2) holds the mount "Team" (7) with the read-only "Docs"
// (8), which holds "Old" (9). The installation signed in to the cloud once: a sign-in is stored,
// so "Shared" opens as a folder rather than offering the sign-in.
class BrowsingTest : public ScreenTest {
protected:
    void openLibrary(const std::string& device = "iphone-x", int documents = 3);
    static void storeCloudSignIn();
    // The tile of the pane or the bar with the catalogue key; folders and documents apart.
    std::shared_ptr<ZEBItemView> paneFolder(std::int64_t key);
    std::shared_ptr<ZEBItemView> paneDocument(std::int64_t key);
    std::shared_ptr<ZEBItemView> barTile(std::int64_t key);
    // Opens the folder as a tap would (on the bar, else in the pane), else as a search result; then
    // lets every animation end.
    void openFolderByKey(std::int64_t key);
};
