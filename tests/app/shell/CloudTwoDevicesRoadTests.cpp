// Two devices of one cloud account: this home runs the whole application, the other is the
// cloud-home program beside it, both signed in with their events sockets open. What one device does
// reaches the other through the stand-in service alone: no tap, no pass started by the test here.
#include "app/cloud/CloudSynchroniser.h"
#include "app/foundation/FMSDCont.h"
#include "kit/foundation/FileContents.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/net/Reachability.h"
#include "tests/app/shell/EditorRoad.h"
#include "tests/support/ScopedEnvironment.h"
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

class CloudTwoDevicesRoad : public test::EditorRoad {
protected:
    // The network counts as up whatever this machine's routes say: the service is on loopback.
    CloudTwoDevicesRoad() { kit::net::Reachability::simulateStatus(kit::net::Reachability::kReachableViaWiFi); }
    ~CloudTwoDevicesRoad() override { kit::net::Reachability::simulateStatus(std::nullopt); }

    void TearDown() override
    {
        // Whatever the test left on its way ends before the service and the other device go.
        if (app.fileManager()) {
            EXPECT_TRUE(test::settle(app.host(), [&] { return test::cloud::atRest(sync()); }));
        }
        other.reset();
    }

    CloudSynchroniser& sync() { return screen().cloudSynchroniser(); }
    fs::path documents() const { return app.home() / "Library/Application Support/Documents/Local"; }
    std::optional<std::string> here(const std::string& name) const
    {
        return kit::readFileContents((documents() / name).string());
    }
    std::optional<std::string> inCloud(const std::string& name) const
    {
        return test::cloud::fileBytes(standin, account.first, account.second, "/Quillon/" + name);
    }

    // This home signed in through its synchroniser, its library in the cloud; then the other
    // device signed in to the same account, holding the same library.
    void startBothDevices()
    {
        ASSERT_TRUE(test::cloud::signIn(sync(), "ann@example.com", "pw",
            [&](const std::function<bool()>& done) { return test::settle(app.host(), done); }));
        ASSERT_TRUE(test::settle(app.host(), [&] {
            return test::cloud::eventsSocketsOpen(sync()) && test::cloud::atRest(sync())
                && inCloud("Window-example.qlf") == here("Window-example.qlf");
        }));

        other = std::make_unique<test::cloud::CloudHomeProcess>(app.home() / "other-device", "ann@example.com", "pw");
        ASSERT_TRUE(other->ready()) << other->log();
        ASSERT_TRUE(test::settle(app.host(), [&] {
            return other->document("Local/Window-example.qlf") == here("Window-example.qlf")
                && test::cloud::atRest(sync());
        })) << other->log();
    }

    test::cloud::StandinProcess standin { app.home() / "standin" };
    test::ScopedEnvironment config { "QUILLON_CLOUD_CONFIG", standin.configFile.c_str() };
    std::pair<std::string, std::string> account = standin.account("ann@example.com");
    std::unique_ptr<test::cloud::CloudHomeProcess> other;
};

// A project the other device adds arrives in this open pane by itself, framed and ringed, then with
// its thumbnail; a project drawn on in this editor reaches the other device with this device's
// bytes after its pass; the other device's deletion takes the tile away.
TEST_F(CloudTwoDevicesRoad, TheOpenPaneAndTheOtherDeviceFollowEachOther)
{
    startBothDevices();
    ASSERT_EQ(screen().folder()->title(), "Local");

    // A real project, so that a real thumbnail is drawn of it; its body comes slowly.
    const fs::path door = app.home() / "door.qlf";
    fs::copy_file(documents() / "Box-example.qlf", door);
    const std::string doorBytes = *kit::readFileContents(door.string());
    standin.control("fault",
        { { "match", "/api/v2/mounts/" + account.second + "/files/get" }, { "mode", "slow" }, { "pieceBytes", 512 },
            { "pauseMs", 50 } });
    ASSERT_TRUE(other->run("addfile\tLocal\tDoor.qlf\t" + door.string())) << other->log();

    const auto frame = FMSDCont::shared().imageNamedCached("fm_frameCopy.png");
    std::shared_ptr<FMFileView> arriving;
    ASSERT_TRUE(test::settle(app.host(), [&] {
        arriving = tile("Door");
        return arriving && arriving->progressViews().shown();
    }));
    EXPECT_EQ(arriving->image(), frame);
    EXPECT_TRUE(arriving->locked());
    EXPECT_TRUE(arriving->copying());
    app.host().advance(0.5); // the new tile's entrance, while its body still comes
    screenshot("road-cloud-two-devices-arriving.png");
    ASSERT_TRUE(test::settle(app.host(), [&] { return !arriving->locked() && !arriving->copying(); }));
    EXPECT_EQ(here("Door.qlf"), doorBytes);
    ASSERT_TRUE(app.finishThumbnails());
    ASSERT_TRUE(test::settle(app.host(), [&] { return arriving->image() && arriving->image() != frame; }));
    EXPECT_FALSE(arriving->progressViews().shown());
    EXPECT_EQ(tile("Door"), arriving);
    // The pane's tiles come to rest in their new places.
    app.host().advance(1);
    app.host().advance(1);
    screenshot("road-cloud-two-devices-arrived.png");

    // A line drawn on "Window-example" in the editor; its new bytes reach the cloud, then the other
    // device's pass brings them there.
    ASSERT_TRUE(test::settle(app.host(), [&] { return test::cloud::atRest(sync()); }));
    const std::string before = *here("Window-example.qlf");
    const auto window = tile("Window-example");
    ASSERT_TRUE(window);
    app.host().tap(*window);
    ASSERT_TRUE(editorShown());
    canvas().setElementMode(1);
    drawLine({ 90, 300 }, { 290, 330 });
    app.host().tap(*root().openEditorView()->doneButton());
    ASSERT_TRUE(editorGone());
    const std::string drawn = *here("Window-example.qlf");
    ASSERT_NE(drawn, before);
    ASSERT_TRUE(test::settle(
        app.host(), [&] { return test::cloud::atRest(sync()) && inCloud("Window-example.qlf") == drawn; }));
    ASSERT_TRUE(other->run("pass")) << other->log();
    EXPECT_TRUE(test::settle(app.host(), [&] { return other->document("Local/Window-example.qlf") == drawn; }))
        << other->log();

    // The other device deletes "Door": the tile leaves this pane, the file this device.
    ASSERT_TRUE(other->run("delete\tLocal\tDoor.qlf")) << other->log();
    EXPECT_TRUE(test::settle(app.host(), [&] { return !inCloud("Door.qlf"); })) << other->log();
    EXPECT_TRUE(test::settle(app.host(), [&] { return tile("Door") == nullptr; }));
    EXPECT_FALSE(fs::exists(documents() / "Door.qlf"));
    app.host().advance(1);
    screenshot("road-cloud-two-devices-deleted.png");
}

// The other device edits a project this device has open in the editor: while it is open its file
// stays the editor's, whatever this device's cloud side hears; at Done both versions are kept, this
// device's under a conflict name, on both sides of the service.
TEST_F(CloudTwoDevicesRoad, AnEditFromTheOtherDeviceLeavesTheOpenProjectToTheEditor)
{
    startBothDevices();
    const std::string before = *here("Window-example.qlf");
    const auto window = tile("Window-example");
    ASSERT_TRUE(window);
    app.host().tap(*window);
    ASSERT_TRUE(editorShown());

    const std::string fromOther = "the other device's window";
    ASSERT_TRUE(other->run("edit\tLocal\tWindow-example.qlf\t" + fromOther)) << other->log();
    ASSERT_TRUE(other->run("rest")) << other->log();
    ASSERT_EQ(inCloud("Window-example.qlf"), fromOther) << other->log();
    // This device's pass reads the feed and compares the folder while the project is open.
    sync().pass.syncKoofrMountsAndActivities(true, true);
    ASSERT_TRUE(test::settle(app.host(), [&] { return test::cloud::atRest(sync()); }));
    EXPECT_TRUE(here("Window-example.qlf") == before) << "the open project's file was replaced or removed";

    canvas().setElementMode(1);
    drawLine({ 90, 300 }, { 290, 330 });
    app.host().tap(*root().openEditorView()->doneButton());
    ASSERT_TRUE(editorGone());
    const std::string conflict = CloudConflicts::conflictName("Window-example.qlf");
    ASSERT_TRUE(test::settle(app.host(), [&] {
        return test::cloud::atRest(sync()) && here(conflict) && inCloud(conflict) == here(conflict)
            && here("Window-example.qlf") == fromOther;
    }));
    EXPECT_FALSE(here(conflict) == before) << "the editor's drawing was not kept";
    EXPECT_EQ(inCloud("Window-example.qlf"), fromOther);
    ASSERT_TRUE(other->run("pass")) << other->log();
    ASSERT_TRUE(other->run("rest")) << other->log();
    EXPECT_EQ(other->document("Local/" + conflict), here(conflict)) << other->log();
    EXPECT_EQ(other->document("Local/Window-example.qlf"), fromOther) << other->log();
}

} // namespace
