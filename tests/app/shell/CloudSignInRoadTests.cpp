// Signing in to the cloud through the whole application beside a stand-in cloud service, with a
// second device of the same account beside it: the account's folders and shares arrive, and
// changes travel between the two devices.
#include "app/cloud/CloudSynchroniser.h"
#include "app/filemanager/cloudpanels/FMKoofrLoginView.h"
#include "app/filemanager/screen/FileManagerCloudLogin.h"
#include "app/foundation/FMSDCont.h"
#include "kit/foundation/FileContents.h"
#include "kit/net/Reachability.h"
#include "kit/ui/Keyboard.h"
#include "tests/app/shell/LibraryPictureRoad.h"
#include "tests/support/LoopWaker.h"
#include "tests/support/Stage.h"
#include "tests/support/cloud/CloudHomeProcess.h"
#include "tests/support/cloud/StandinAccounts.h"
#include "tests/support/cloud/StandinProcess.h"
#include "tests/support/cloud/SynchroniserSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

class CloudSignInRoad : public test::LibraryPictureRoad {
protected:
    // The network counts as up whatever this machine's routes say: the service is on loopback.
    CloudSignInRoad()
        : LibraryPictureRoad("iphone-x")
    {
        kit::net::Reachability::simulateStatus(kit::net::Reachability::kReachableViaWiFi);
    }
    ~CloudSignInRoad() override { kit::net::Reachability::simulateStatus(std::nullopt); }

    void TearDown() override
    {
        if (app.fileManager()) {
            // A field left editing would take the keyboard down with the application.
            if (auto* panel = screen().cloudLoginSide().panel())
                for (auto* field : { &panel->email(), &panel->password() })
                    field->resignFirstResponder();
            app.host().advance(0.5);
            // The account's work ends before the service does.
            EXPECT_TRUE(test::waitFor([&] { return atRest(); }));
        }
        other.reset();
        LibraryPictureRoad::TearDown();
    }

    CloudSynchroniser& sync() { return screen().cloudSynchroniser(); }
    bool atRest() { return test::cloud::atRest(sync()); }

    std::shared_ptr<ZEBItemView> paneTile(const std::string& title)
    {
        for (const auto& item : screen().filesView().items())
            if (item->title() == title)
                return item;
        return nullptr;
    }
    std::shared_ptr<ZEBItemView> rootTile(const std::string& title)
    {
        for (const auto& item : screen().foldersView().items())
            if (item->isRoot() && item->title() == title)
                return item;
        return nullptr;
    }
    std::optional<std::string> localDocument(const std::string& pathUnderDocuments) const
    {
        return kit::readFileContents(
            (app.home() / "Library/Application Support/Documents" / pathUnderDocuments).string());
    }

    test::cloud::StandinProcess standin { app.home() / "standin" };
    test::ScopedEnvironment config { "QUILLON_CLOUD_CONFIG", standin.configFile.c_str() };
    // The second device, once started; what it does shows only in its files.
    std::unique_ptr<test::cloud::CloudHomeProcess> other;
    test::LoopWaker waker;
};

TEST_F(CloudSignInRoad, SigningInBringsTheAccountsFoldersAndSharesAndChangesTravelBetweenDevices)
{
    // Ann's account keeps a project in "Plans"; Bob shares his folder "Team" with her.
    const std::string sample = FMSDCont::shared().resourcePath("Room-example.qlf");
    const auto project = kit::readFileContents(sample);
    ASSERT_TRUE(project);
    const auto [annToken, annDevice] = standin.account("ann@example.com");
    ASSERT_TRUE(test::cloud::putFile(standin, "ann@example.com", "/Quillon/Plans"));
    ASSERT_TRUE(test::cloud::uploadFile(standin, annToken, annDevice, "/Quillon/Plans", "Door.qlf", sample));
    const auto [bobToken, bobDevice] = standin.account("bob@example.com");
    ASSERT_TRUE(test::cloud::putFile(standin, "bob@example.com", "/Quillon/Team"));
    ASSERT_TRUE(test::cloud::uploadFile(standin, bobToken, bobDevice, "/Quillon/Team", "Notes.qlf", sample));
    const auto refused = test::cloud::shareFolder(standin, bobToken, bobDevice, "/Quillon/Team", "ann@example.com");
    ASSERT_FALSE(refused) << *refused;
    ASSERT_EQ(screen().folder()->title(), "Local");

    // Signed out, "Shared" opens the sign-in panel, where the keys type.
    ASSERT_TRUE(rootTile("Shared"));
    app.host().tap(*rootTile("Shared"));
    app.host().advance(0.5);
    auto* panel = screen().cloudLoginSide().panel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(screen().folder()->title(), "Local");
    ASSERT_TRUE(panel->email().isFirstResponder());
    app.host().type("ann@example.com");
    app.host().tap(panel->password());
    ASSERT_TRUE(panel->password().isFirstResponder());
    app.host().type("pw");
    app.host().advance(0.5);
    screenshot("road-cloud-signin-typed.png");
    app.host().tap(panel->login());
    ASSERT_TRUE(test::waitFor([&] { return sync().isLoggedInToKoofr(); }));
    app.host().advance(0.5);
    EXPECT_FALSE(screen().cloudLoginSide().panel()) << "the panel goes";
    EXPECT_FALSE(kit::Keyboard::shared().isVisible());

    // "Local" shows the account's "Plans"; opened, its project arrives with its thumbnail.
    ASSERT_TRUE(test::waitFor([&] { return paneTile("Plans") != nullptr; }));
    ASSERT_TRUE(test::waitFor([&] { return atRest(); }));
    app.host().advance(1);
    app.host().tap(*paneTile("Plans"));
    ASSERT_TRUE(beatUntil([&] { return screen().folder()->title() == "Plans"; }));
    ASSERT_TRUE(test::waitFor([&] { return tile("Door") && atRest(); }));
    ASSERT_TRUE(app.finishThumbnails());
    app.host().advance(1);
    const auto door = tile("Door");
    ASSERT_TRUE(door);
    EXPECT_EQ(localDocument("Local/Plans/Door.qlf"), project);
    ASSERT_TRUE(door->image());
    EXPECT_FALSE(door->image() == FMSDCont::shared().imageNamedCached("fm_frameCopy.png")) << "not the placeholder";
    EXPECT_FALSE(door->thumbnailPath().empty());
    screenshot("road-cloud-plans-arrived.png");

    // The other device, on the same account, adds a document to "Plans": it comes into the open
    // pane with no tap.
    other = std::make_unique<test::cloud::CloudHomeProcess>(app.home() / "other-device", "ann@example.com", "pw");
    ASSERT_TRUE(other->ready()) << other->log();
    ASSERT_TRUE(test::waitFor([&] { return other->document("Local/Plans/Door.qlf") == project; })) << other->log();
    const std::string gate = "a gate drawn on the other device";
    ASSERT_TRUE(other->run("add\tLocal/Plans\tGate.qlf\t" + gate)) << other->log();
    ASSERT_TRUE(test::waitFor([&] { return tile("Gate") != nullptr; })) << other->log();
    EXPECT_EQ(screen().folder()->title(), "Plans");
    ASSERT_TRUE(test::waitFor([&] { return atRest() && localDocument("Local/Plans/Gate.qlf") == gate; }));

    // A project made here from a library picture reaches the other device with the same bytes. The
    // editor opens only where no canvas lives, so the arrived document's thumbnail is made first.
    ASSERT_TRUE(app.finishThumbnails());
    addLandscapePhoto("IMG_0001.jpg", "2024:05:06 07:08:09");
    ASSERT_TRUE(openPicker());
    pick({ 0 });
    ASSERT_TRUE(editorShown());
    app.host().tap(*root().openEditorView()->doneButton());
    ASSERT_TRUE(editorGone());
    ASSERT_TRUE(closeRenameHint());
    const auto* plans = screen().getXMLTree().getFolderByKey(folderKey());
    ASSERT_TRUE(plans);
    ASSERT_GT(plans->childCount(), 0u);
    const auto made = getFileFromXMLElement(plans->child(0));
    ASSERT_TRUE(made);
    const std::string name = made->filePath;
    const auto bytes = localDocument("Local/Plans/" + name);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(test::waitFor([&] {
        return atRest() && test::cloud::fileBytes(standin, annToken, annDevice, "/Quillon/Plans/" + name) == bytes;
    }));
    ASSERT_TRUE(other->run("pass")) << other->log();
    ASSERT_TRUE(test::waitFor([&] { return other->document("Local/Plans/" + name) == bytes; })) << other->log();
    // The bytes land before the download's catalogue entry is filled in.
    ASSERT_TRUE(other->run("rest")) << other->log();
    const auto catalogue = other->catalogue();
    ASSERT_TRUE(catalogue);
    EXPECT_NE(catalogue->find("file=\"" + name + "\""), std::string::npos) << *catalogue;
    screenshot("road-cloud-plans-both-devices.png");

    // Signed in, "Shared" opens on the folder Bob shares.
    app.host().tap(*rootTile("Shared"));
    ASSERT_TRUE(beatUntil([&] { return screen().folder()->title() == "Shared"; }));
    EXPECT_FALSE(screen().cloudLoginSide().panel());
    ASSERT_TRUE(test::waitFor([&] { return paneTile("Team") != nullptr; }));
    ASSERT_TRUE(test::waitFor([&] { return atRest(); }));
    ASSERT_TRUE(app.finishThumbnails());
    app.host().advance(1);
    screenshot("road-cloud-shared.png");
}

} // namespace
