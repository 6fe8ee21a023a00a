// New projects from the camera, through the whole application: the add menu's "Take Photo", the
// camera-access check, the camera view sliding over the screen, and the editor on the photo.
#include "app/foundation/FMPopup.h"
#include "app/foundation/FMSDCont.h"
#include "app/model/RawDataSystem.h"
#include "kit/devices/Camera.h"
#include "kit/devices/MotionManager.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "tests/app/shell/CameraRoad.h"
#include "tests/support/Files.h"
#include "tests/support/Stage.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using test::CameraRoad;
using test::projectsIn;

// Takes the camera from the add menu to a saved project, then through its other ways out: closing
// it, a failing capture and a turned device. The tests on the fixture open it with openCamera()
// and act on root().cameraView(), which goes back to null once the view has left. Whether
// openedItem() is set, and in some tests the number of projects on disk, tells if an abandoned
// camera left something behind. The permission test stands apart from the fixture and launches an
// application of its own for each case, since the device profile is given at construction.
TEST_F(CameraRoad, AShotUsedOpensTheUprightCardInTheLineToolAndComesBackAsTheFirstTile)
{
    screenshot("camera-road-1-file-manager.png");
    ASSERT_TRUE(openCamera("camera-road-2-add-menu.png"));
    // An item counts as open as soon as the camera is up, before there is a photo. The tests that
    // leave without a project check that this is undone.
    EXPECT_TRUE(screen().openedItem());
    app.host().advance(0.5);
    const double width = app.host().window().bounds().width();
    const double height = app.host().window().bounds().height();
    screenshot("camera-road-3-camera.png");
    ASSERT_TRUE(shoot());
    app.host().advance(0.5);
    screenshot("camera-road-4-preview.png");

    app.host().tap(root().cameraView()->usePhotoButton());
    ASSERT_TRUE(editorShown());
    // The editor can be on screen before its tool is chosen, so mode 1, the line tool, is waited
    // for and not checked at once.
    ASSERT_TRUE(beatUntil([&] { return canvas().elementMode() == 1; }));
    EXPECT_FALSE(root().cameraView());
    EXPECT_EQ(kit::MotionManager::activeCount(), 0);
    const kit::Image opened = screenshot("camera-road-5-editor-on-card.png");
    // Upright: the card's bars run white to blue across its upper half, the grid is dark below.
    const auto topLeft = test::pixelAt(opened, { width * 0.08, height * 0.4 }, width);
    const auto topRight = test::pixelAt(opened, { width * 0.92, height * 0.4 }, width);
    const auto bottomLeft = test::pixelAt(opened, { width * 0.08, height * 0.62 }, width);
    // The samples run blue, green, red. The white end is therefore high in indexes 2 and 1, while
    // the blue end is low in 2 and high in 0. A photo upside down would bring the dark grid to the
    // top and fail here.
    EXPECT_GT(topLeft[2], 180);
    EXPECT_GT(topLeft[1], 180);
    EXPECT_LT(topRight[2], 100);
    EXPECT_GT(topRight[0], 150);
    EXPECT_LT(bottomLeft[2], 120);
    EXPECT_LT(bottomLeft[0], 120);

    // The first save entered the project at the head of the open folder.
    auto& catalogue = screen().getXMLTree();
    const auto* folder = catalogue.getFolderByKey(folderKey());
    ASSERT_TRUE(folder);
    // The file path and title are taken from the catalogue's entry, so the later checks of the
    // file and the tile also prove that this entry leads to both.
    const auto entry = getFileFromXMLElement(folder->child(0));
    ASSERT_TRUE(entry);
    const std::string path = app.home() / "Library/Application Support/Documents/Local" / entry->filePath;
    ASSERT_TRUE(std::filesystem::exists(path));

    const kit::Point from { 90, 300 };
    const kit::Point to { 290, 330 };
    drawLine(from, to);
    app.host().advance(0.5);
    screenshot("camera-road-6-line-drawn.png");
    app.host().tap(*root().openEditorView()->doneButton());
    ASSERT_TRUE(editorGone());
    screenshot("camera-road-7-back-with-new-tile.png");
    // Counted in the file once the editor has gone, so the drawn line must have been saved and not
    // just shown.
    EXPECT_EQ(test::lineSegmentsIn(path), 1u);
    const auto made = tile(entry->title);
    ASSERT_TRUE(made);
    // Key 0 is the first place among the tiles, matching the entry's place as child 0 of the
    // folder.
    EXPECT_EQ(made->key(), 0);
    EXPECT_FALSE(screen().openedItem());
    EXPECT_EQ(kit::UserDefaults::standard()->integerForKey("numPhotosTaken"), 1);
}

TEST_F(CameraRoad, ClosingTheCameraWritesNothingAndLeavesNoOpenItem)
{
    // Both are read before the camera opens, so the comparisons at the end cover the whole visit.
    const std::string catalogue = catalogueOnDisk();
    const std::size_t before = projectsIn(app.home());
    // Without settling, openCamera() returns at the start of the slide. Its usual 0.3 s advance
    // would already be past the 0.2 s movement measured here.
    ASSERT_TRUE(openCamera(nullptr, false));
    // This handle is kept because the view is still questioned after root() has stopped returning
    // it.
    const auto camera = root().cameraView();
    // The position is the layer's centre, so the view rests at half the height. With a height of
    // 600 it starts at 900, one screen lower, and arrives at 300.
    const double height = camera->superview()->bounds().size.height;
    // It slides up over 0.2 s from one screen below.
    EXPECT_GT(camera->layer().presentation().position.y, height / 2 + 1);
    app.host().advance(0.2);
    EXPECT_NEAR(camera->layer().presentation().position.y, height / 2, 1);
    ASSERT_TRUE(beatUntil([&] { return camera->session()->isRunning(); }));

    app.host().tap(camera->closeButton());
    // The session has to stop with the tap itself, not when the view has finished sliding away.
    EXPECT_FALSE(camera->session()->isRunning());
    app.host().advance(0.1);
    EXPECT_GT(camera->layer().presentation().position.y, height / 2);
    app.host().advance(0.2);
    EXPECT_FALSE(root().cameraView());
    EXPECT_FALSE(camera->superview());
    EXPECT_FALSE(screen().openedItem());
    EXPECT_FALSE(root().inEditMode());
    EXPECT_EQ(projectsIn(app.home()), before);
    EXPECT_TRUE(catalogueOnDisk() == catalogue);
    EXPECT_EQ(kit::MotionManager::activeCount(), 0);
}

TEST_F(CameraRoad, RepeatedFailureClosesTheCameraWithoutAProject)
{
    const std::size_t before = projectsIn(app.home());
    ASSERT_TRUE(openCamera());
    // The shutter is tapped a single time. From there the camera view has to reach the alert and
    // close with no further input.
    kit::Camera::shared().setFailingStills(3);
    app.host().tap(root().cameraView()->captureButton());
    ASSERT_TRUE(beatUntil([&] { return root().cameraView() == nullptr; }));
    ASSERT_TRUE(test::shownAlert());
    screenshot("camera-road-capture-failed.png");
    EXPECT_FALSE(screen().openedItem());
    EXPECT_EQ(projectsIn(app.home()), before);
}

TEST_F(CameraRoad, APhoneIsTurnedBackToTheFileManagersOrientation)
{
    ASSERT_TRUE(openCamera());
    app.host().advance(0.5);
    // The turn happens while the camera is up, so it is closing the camera that has to bring the
    // old orientation back.
    kit::Device::setOrientation(kit::kDeviceOrientationLandscapeLeft);
    app.host().advance(0.1);
    app.host().tap(root().cameraView()->closeButton());
    app.host().advance(0.5);
    // The next check alone would also pass if FMSDCont had itself taken on the landscape
    // orientation; this one rules that out.
    EXPECT_NE(kit::Device::orientation(), kit::kDeviceOrientationLandscapeLeft);
    EXPECT_EQ(kit::Device::orientation(), FMSDCont::shared().orientation());
}

class TabletCameraRoad : public CameraRoad {
protected:
    TabletCameraRoad()
        : CameraRoad("ipad")
    {
    }
};

TEST_F(TabletCameraRoad, ATabletIsNotTurnedBackAndItsCameraIsKept)
{
    ASSERT_TRUE(openCamera());
    app.host().advance(0.5);
    screenshot("camera-road-tablet-camera.png");
    ASSERT_TRUE(shoot());
    app.host().advance(0.5);
    screenshot("camera-road-tablet-preview.png");
    // Turned on the preview page, after a shot, so the photo's page goes through the new layout as
    // well.
    kit::Device::setOrientation(kit::kDeviceOrientationLandscapeLeft);
    app.host().advance(0.5);
    // The file manager's layout pass after the turn fits the camera view to its parent.
    root().viewDidLayoutSubviews();
    EXPECT_EQ(root().cameraView()->frame().size, root().cameraView()->superview()->bounds().size);
    app.host().advance(0.5);
    app.host().tap(root().cameraView()->retakeButton());
    app.host().advance(0.5);
    app.host().tap(root().cameraView()->closeButton());
    ASSERT_TRUE(beatUntil([&] { return root().cameraView() == nullptr; }));
    // Here the turn made under the camera outlives it, where a phone goes back to the file
    // manager's orientation.
    EXPECT_EQ(kit::Device::orientation(), kit::kDeviceOrientationLandscapeLeft);
    EXPECT_FALSE(screen().openedItem());
}

// The camera-access check before the camera opens, by system version and access status.
TEST(CameraRoadPermission, DeniedAccessFromSystemSevenOnShowsTheAlertInsteadOfTheCamera)
{
    struct Case {
        const char* name;
        const char* profile;
        kit::CameraAuthorizationStatus status;
        std::vector<std::string> buttons; // empty: the camera opens
    };
    // Of the statuses tried, only denied keeps the camera shut, and only from system 7 on. On the
    // same iphone-x, notDetermined and restricted let it open.
    const Case cases[] = {
        { "system 6 asks nothing", "iphone-3gs", kit::CameraAuthorizationStatus::denied, {} },
        { "system 7: Ok alone", "iphone-5s", kit::CameraAuthorizationStatus::denied, { "OK" } },
        { "system 12: Cancel and Settings", "iphone-x", kit::CameraAuthorizationStatus::denied,
            { "Cancel", "Settings" } },
        { "not determined", "iphone-x", kit::CameraAuthorizationStatus::notDetermined, {} },
        { "restricted", "iphone-x", kit::CameraAuthorizationStatus::restricted, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::Camera::shared().reset();
        test::LaunchedApplication app(c.profile);
        app.launch();
        app.host().advance(1);
        ASSERT_TRUE(app.fileManager());
        kit::Camera::shared().setAuthorizationStatus(c.status);
        auto& screen = *app.fileManager();
        // The choice is handed to the screen directly, without opening the menu. The cases with no
        // buttons show that 9 is the one that leads to the camera.
        screen.addMenuChoice(9);
        app.host().advance(0.5);
        auto alert = test::shownAlert();
        if (c.buttons.empty()) {
            EXPECT_FALSE(alert);
            ASSERT_TRUE(app.rootController().cameraView());
            EXPECT_TRUE(screen.openedItem());
            // The camera is closed before this case's application goes out of scope at the end of
            // the loop body.
            app.rootController().cameraView()->closeButtonAction();
            app.host().advance(0.5);
            continue;
        }
        EXPECT_FALSE(app.rootController().cameraView());
        EXPECT_FALSE(screen.openedItem());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->tag(), 1001);
        std::vector<std::string> titles;
        for (int i = 0; i < alert->numberOfButtons(); ++i)
            titles.push_back(alert->buttonTitleAtIndex(i));
        EXPECT_EQ(titles, c.buttons);
        // The list of opened URLs belongs to the shared application object and may hold entries
        // from earlier cases, so only its growth is compared.
        const auto opened = kit::Application::shared().openedURLs().size();
        // The last button is "OK" at index 0 when it stands alone and "Settings" at index 1 when
        // there are two. Only the second may open a URL.
        app.host().tap(*alert->buttonAtIndex(alert->numberOfButtons() - 1));
        app.host().advance(0.5);
        const auto& urls = kit::Application::shared().openedURLs();
        ASSERT_EQ(urls.size(), opened + (c.buttons.size() == 2 ? 1 : 0));
        if (c.buttons.size() == 2) {
            EXPECT_EQ(urls.back(), "app-settings:");
        }
    }
    // A plain TEST has no TearDown() to do this, and the last status would otherwise stay for the
    // next user of the shared camera.
    kit::Camera::shared().reset();
}

} // namespace
