#pragma once

#include "app/filemanager/browser/FMSearchFilesView.h"
#include "app/library/DocumentFolders.h"
#include "app/library/FMXml.h"
#include "kit/host/TestHost.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// Stands in for the file manager screen: holds the catalogue and records what the page asks.
class RecordingSearchOwner final : public FMSearchFilesViewDelegate {
public:
    FMXml& getXMLTree() override { return *catalogue; }
    std::optional<kit::Image> getEmptyThumbanilImage() override;
    bool opensSearchItems() const override { return true; }
    void openSearchItem(std::int64_t itemKey, std::int64_t folderKey) override
    {
        opened.push_back({ itemKey, folderKey });
    }
    void resignSearchFieldAsFirstResponder() override { ++resigned; }

    std::unique_ptr<FMXml> catalogue;
    std::vector<std::pair<std::int64_t, std::int64_t>> opened;
    int resigned = 0;
};

// The fixture catalogue, retina thumbnails only ("_2x"): "Local" (1) holds "Kitchen" (3) with
// "Kitchen sink" (1, thumbnail) and "Table" (2, thumbnail missing on disk), the package
// "Plan.pages" (4, thumbnail) holding "Plan kitchen", a folder keyed 0 holding "Kitchen hidden",
// the document "Kitchen zero" keyed 0, a document without a title, "Café", and "Pantry" (7) with
// "Kitchen scale"; "Shared" (2) holds "Kitchen 2" (8).
class SearchFilesTest : public testing::Test {
protected:
    void SetUp() override;
    static void writePicture(const std::filesystem::path& path, kit::Size size);
    // The page on a device, owned by the recording owner, over the whole screen.
    void show(const std::string& profile);
    // Runs main-thread work until no search is pending (the spinner stopped), with a deadline.
    void finishSearch();
    // Waits until the search queue has run what it holds, then runs the main-thread hops.
    void drainQueue();

    test::TempHome home;
    DocumentFolders folders { (home.path() / "data").string() };
    std::unique_ptr<kit::TestHost> host;
    std::shared_ptr<RecordingSearchOwner> owner = std::make_shared<RecordingSearchOwner>();
    std::shared_ptr<FMSearchFilesView> page;
    // Wednesday 18 March 2026, noon, local time.
    kit::Date now;
};
