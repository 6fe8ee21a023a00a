// Every road that writes a document's bytes on this device ends with those bytes in the cloud: the
// whole application signed in to the stand-in cloud service, each road taken as a user takes it.
#include "app/cloud/CloudSynchroniser.h"
#include "app/library/DocumentArchive.h"
#include "app/library/DocumentLibrary.h"
#include "kit/foundation/FileContents.h"
#include "kit/net/Reachability.h"
#include "tests/app/shell/LibraryPictureRoad.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Stage.h"
#include "tests/support/cloud/StandinAccounts.h"
#include "tests/support/cloud/StandinProcess.h"
#include "tests/support/cloud/SynchroniserSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Signs the whole application in to a cloud service running beside it and compares the projects on
// disk with the service's copies, byte for byte. The test takes one road after another in the same
// application, lets the synchroniser come to rest, runs one full pass and then expects
// notInCloud() to be empty. The service, its configuration and the account are members, so they
// exist before SetUp() runs. The simulated network status is global and is lifted again in the
// destructor.
class CloudDocumentBytesRoad : public test::LibraryPictureRoad {
protected:
    // The network counts as up whatever this machine's routes say: the service is on loopback.
    CloudDocumentBytesRoad() { kit::net::Reachability::simulateStatus(kit::net::Reachability::kReachableViaWiFi); }
    ~CloudDocumentBytesRoad() override { kit::net::Reachability::simulateStatus(std::nullopt); }

    void TearDown() override
    {
        // Work still under way has to finish while the application and the service both exist.
        // Without a file manager there is no synchroniser to ask.
        if (app.fileManager()) {
            EXPECT_TRUE(settled());
        }
        LibraryPictureRoad::TearDown();
    }

    CloudSynchroniser& sync() { return screen().cloudSynchroniser(); }
    std::filesystem::path documents() const { return app.home() / "Library/Application Support/Documents/Local"; }
    bool settled()
    {
        return test::settle(app.host(), [&] { return test::cloud::atRest(sync()); });
    }
    // One whole synchronisation pass from the roots, run to rest.
    bool onePass()
    {
        sync().pass.syncKoofrMountsAndActivities(true, true);
        return settled();
    }
    // The projects on disk whose bytes the cloud does not hold as they are, by name.
    std::vector<std::string> notInCloud() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(documents())) {
            const std::string name = entry.path().filename().string();
            // A project the cloud lacks gives no bytes at all, which also differs from the file's
            // contents, so missing and outdated copies are both listed. Files that exist only in
            // the cloud are not.
            if (test::cloud::fileBytes(standin, account.first, account.second, "/Quillon/" + name)
                != kit::readFileContents(entry.path().string()))
                names.push_back(name);
        }
        return names;
    }
    std::size_t projects() const
    {
        // Every entry of the folder is counted, whatever its extension, so the number is useful
        // for a before and after comparison.
        const std::filesystem::directory_iterator files(documents());
        return static_cast<std::size_t>(std::distance(begin(files), end(files)));
    }
    // Opens the project of `title`, draws a line on it and presses Done.
    void drawOn(const std::string& title)
    {
        // A failed ASSERT here returns from this helper only; the caller has to look at
        // HasFatalFailure() to stop.
        const auto project = tile(title);
        ASSERT_TRUE(project) << title;
        ASSERT_TRUE(closeRenameHint());
        // The editor does not open while a thumbnail is being drawn.
        ASSERT_TRUE(app.finishThumbnails());
        screen().openFile(project);
        ASSERT_TRUE(editorShown());
        // The line tool is set by hand for an existing project. The new project's road instead
        // waits for the editor to choose it.
        canvas().setElementMode(1);
        drawLine({ 90, 300 }, { 290, 330 });
        app.host().tap(*root().openEditorView()->doneButton());
        ASSERT_TRUE(editorGone());
    }

    // The order of these members matters: the environment variable needs the service's
    // configuration file, and the account is made by the running service.
    test::cloud::StandinProcess standin { app.home() / "standin" };
    test::ScopedEnvironment config { "QUILLON_CLOUD_CONFIG", standin.configFile.c_str() };
    std::pair<std::string, std::string> account = standin.account("ann@example.com");
};

} // namespace

TEST_F(CloudDocumentBytesRoad, EveryRoadThatWritesADocumentEndsWithItsBytesInTheCloud)
{
    ASSERT_TRUE(test::cloud::signIn(sync(), "ann@example.com", "pw",
        [&](const std::function<bool()>& done) { return test::settle(app.host(), done); }));
    ASSERT_TRUE(settled());
    // The starting point must be complete, so that a name listed later can be put down to the road
    // just taken.
    ASSERT_EQ(notInCloud(), std::vector<std::string> {});

    struct Case {
        const char* name;
        std::function<void()> road;
    };
    // The roads share one library and run in this order, so the files each one makes are still
    // there, and still compared, after the next.
    const Case cases[] = {
        { "the editor's autosave and Done", [&] { drawOn("Window-example"); } },
        { "a new project",
            [&] {
                addLandscapePhoto("IMG_0001.jpg", "2024:05:06 07:08:09");
                ASSERT_TRUE(openPicker());
                pick({ 0 });
                ASSERT_TRUE(editorShown());
                ASSERT_TRUE(beatUntil([&] { return canvas().elementMode() == 1; }));
                drawLine({ 90, 300 }, { 290, 330 });
                app.host().tap(*root().openEditorView()->doneButton());
                ASSERT_TRUE(editorGone());
            } },
        { "a duplicate",
            [&] {
                const auto source = tile("Box-example");
                ASSERT_TRUE(source);
                const auto before = projects();
                // The returned value is not needed, as the number of files before and after shows
                // whether a copy was made.
                static_cast<void>(screen().itemsViewDuplicateItem(screen().filesView(), *source));
                EXPECT_EQ(projects(), before + 1);
            } },
        { "an archive import",
            [&] {
                auto& library = screen().documentLibrary();
                // The library is exported and then imported into itself, which gives an archive
                // without a prepared file.
                const auto plan = DocumentArchive::planExport(library.catalogue(), library.store().folders());
                ASSERT_TRUE(DocumentArchive::writeArchive(plan, DocumentArchive::archivePath(), {}));
                ASSERT_TRUE(
                    DocumentArchive::extract(DocumentArchive::archivePath(), DocumentArchive::extractionFolder(), {}));
                const auto added = library.importArchive(DocumentArchive::extractionFolder());
                // An import that adds nothing would write no new bytes, and the comparison
                // afterwards would pass without proving anything.
                ASSERT_TRUE(added && *added > 0);
            } },
        { "a download, then an edit",
            [&] {
                // The bytes of Box-example go up under a name this device does not have, so the
                // pass has to download them as a new project.
                ASSERT_TRUE(test::cloud::uploadFile(
                    standin, account.first, account.second, "/Quillon", "Door.qlf", documents() / "Box-example.qlf"));
                ASSERT_TRUE(onePass());
                // drawOn() finds its project by tile, and the tile may appear later than the file.
                ASSERT_TRUE(test::settle(app.host(), [&] { return tile("Door") != nullptr; }));
                drawOn("Door");
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.road();
        // The ASSERTs inside a road leave only its lambda, so a failure there is caught here
        // before the next road starts.
        ASSERT_FALSE(HasFatalFailure());
        // Whatever the road itself set going is finished first, so the full pass starts from rest.
        ASSERT_TRUE(settled());
        ASSERT_TRUE(onePass());
        EXPECT_EQ(notInCloud(), std::vector<std::string> {});
    }
}
