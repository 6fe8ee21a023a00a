// The camera's shot: retries, the failure alert, the photo's orientation, the preview page and the
// ways out.
#include "tests/app/capture/CameraViewFixture.h"

#include "kit/foundation/Bundle.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Stage.h"

namespace {

// Presses the shutter of a camera view on a test host and checks what follows: the photo, the
// repeated stills, the alerts and what the owner hears. A test calls start(), which builds a fresh
// host, owner and view around the shared camera, then uses shoot() or a tap and reads the view,
// the owner's events and the camera's call record. shoot() is satisfied by a photo on the preview
// page or by an owner event, so its success alone doesn't tell which of the two happened.
TEST_F(CameraViewTest, APhotoIsTaggedByTheDeviceOrientationAtTheShot)
{
    struct Case {
        const char* profile;
        int orientation;
        kit::ImageOrientation tag;
        int pixelWidth; // of the 320 × 240 sensor
    };
    // A width of 240 means the pixels themselves were turned a quarter, which swaps the sensor's
    // sides; 320 with the tag right leaves the turn to the tag.
    const Case cases[] = {
        { "iphone-8", 1, kit::ImageOrientation::right, 320 },
        { "iphone-8", 2, kit::ImageOrientation::left, 320 },
        { "iphone-8", 3, kit::ImageOrientation::up, 320 },
        { "iphone-8", 4, kit::ImageOrientation::down, 320 },
        // The tablet turns the still by the orientation it remembers, and a landscape-right
        // shot once more.
        { "ipad", 1, kit::ImageOrientation::right, 320 },
        { "ipad", 2, kit::ImageOrientation::up, 240 },
        { "ipad", 3, kit::ImageOrientation::up, 320 }, // its −90° undoes the tag's quarter turn
        { "ipad", 4, kit::ImageOrientation::right, 240 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.orientation));
        start(c.profile, c.orientation);
        ASSERT_TRUE(shoot());
        // shoot() also succeeds on a close, so the photo has to be proved before it is
        // dereferenced below.
        ASSERT_TRUE(view->imageToUse());
        EXPECT_EQ(view->imageToUse()->orientation(), c.tag);
        EXPECT_EQ(view->imageToUse()->pixelWidth(), c.pixelWidth);
        // sameLook() compares sizes and pixels but not the tag, which is why the tag has its own
        // check above.
        EXPECT_TRUE(sameLook(view->previewImageView().image(), view->imageToUse()));
        EXPECT_FALSE(view->session()->isRunning());
        EXPECT_EQ(view->wasserVaga()->alpha(), 0);
        // The photo goes to the owner on the use button, not on the shot.
        EXPECT_TRUE(owner->events.empty());
    }
}

TEST_F(CameraViewTest, EmptyStillsAreRetriedUntilTheThirdCompletion)
{
    // Stills one and two come back empty and the third holds a picture, so the attempt count ends
    // at 3 and no alert is due.
    start("iphone-8", 1, [](kit::Camera& camera) { camera.setFailingStills(2); });
    ASSERT_TRUE(shoot());
    EXPECT_TRUE(view->imageToUse());
    EXPECT_EQ(view->captureAttempts(), 3);
    EXPECT_EQ(recorded("captureStillImage"), 3u);
    EXPECT_FALSE(test::shownAlert());
}

TEST_F(CameraViewTest, ThreeEmptyStillsBringTheFailureAlertAndTheClose)
{
    start("iphone-8", 1, [](kit::Camera& camera) { camera.setFailingStills(3); });
    // No photo ever comes here; the wait ends because the owner hears the close.
    ASSERT_TRUE(shoot());
    // Comparing the whole list also rules out a photo event or a second close.
    EXPECT_EQ(owner->events, (std::vector<std::string> { "close" }));
    EXPECT_FALSE(view->imageToUse());
    EXPECT_EQ(recorded("captureStillImage"), 3u);
    auto alert = test::shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "Image capture failed.\nPlease try again.");
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    EXPECT_FALSE(view->session()->isRunning());
    EXPECT_FALSE(view->motionManager()->isAccelerometerActive());
}

TEST_F(CameraViewTest, EveryShotHasItsOwnRetriesAndIsCounted)
{
    start("iphone-8");
    kit::UserDefaults::standard()->setInteger("numPhotosTaken", 4);
    for (int shot = 0; shot < 3; ++shot) {
        ASSERT_TRUE(shoot());
        host->tap(view->retakeButton());
        ASSERT_TRUE(beatUntil([&] { return view->session()->isRunning(); }));
        // Gives the page time to slide back to the camera. shoot() looks for an offset of one page
        // width, which the last shot has left behind.
        host->advance(0.5);
    }
    kit::Camera::shared().setFailingStills(1);
    ASSERT_TRUE(shoot());
    EXPECT_TRUE(view->imageToUse());
    // One empty still and one good one make 2. A count carried over from the three earlier shots
    // would give 5.
    EXPECT_EQ(view->captureAttempts(), 2);
    EXPECT_TRUE(owner->events.empty());
    // 4 stored beforehand plus four shots is 8, although five stills were asked for: a retry is
    // not counted as a photo.
    EXPECT_EQ(kit::UserDefaults::standard()->integerForKey("numPhotosTaken"), 8);
}

TEST_F(CameraViewTest, RetakeStartsTheCameraAgainAndUseHandsThePhotoOver)
{
    start("iphone-8");
    ASSERT_TRUE(shoot());
    host->advance(0.5);
    host->tap(view->retakeButton());
    host->advance(0.5);
    EXPECT_EQ(view->scrollView().contentOffset().x, 0);
    // The session starts on another queue, so its state is waited for rather than read straight
    // after the tap.
    ASSERT_TRUE(beatUntil([&] { return view->session()->isRunning(); }));
    EXPECT_EQ(view->wasserVaga()->alpha(), 1);
    EXPECT_EQ(view->wasserVagaBg()->alpha(), 1);
    EXPECT_TRUE(view->motionManager()->isAccelerometerActive());

    ASSERT_TRUE(shoot());
    host->advance(0.5);
    // Copied before the tap, so the comparison doesn't depend on what the view keeps once the
    // photo is handed over.
    const auto taken = view->imageToUse();
    host->tap(view->usePhotoButton());
    EXPECT_EQ(owner->events, (std::vector<std::string> { "photo" }));
    EXPECT_TRUE(sameLook(owner->photo, taken));
    EXPECT_FALSE(owner->objects); // a photo-mode shot has no result dictionary
    EXPECT_FALSE(view->motionManager()->isAccelerometerActive());
    EXPECT_FALSE(view->session()->isRunning());
}

TEST_F(CameraViewTest, UseWithoutAShotHandsOverNothing)
{
    start("iphone-8");
    // Called directly because the button sits on the preview page, which is out of sight until a
    // shot scrolls to it.
    view->usePhotoButtonAction();
    EXPECT_EQ(owner->events, (std::vector<std::string> { "photo" }));
    // The owner still gets its event, but with an empty optional, so an owner must check the image
    // before using it.
    EXPECT_FALSE(owner->photo);
    EXPECT_FALSE(view->motionManager()->isAccelerometerActive());
}

TEST_F(CameraViewTest, CloseStopsTheCameraAndTheLevel)
{
    start("iphone-8");
    ASSERT_TRUE(beatUntil([&] { return view->session()->isRunning(); })); // started on the global queue
    host->tap(view->closeButton());
    EXPECT_EQ(owner->events, (std::vector<std::string> { "close" }));
    EXPECT_FALSE(view->session()->isRunning());
    EXPECT_FALSE(view->motionManager()->isAccelerometerActive());
    EXPECT_EQ(kit::MotionManager::activeCount(), 0);
}

TEST_F(CameraViewTest, AStillArrivingAfterTheViewWentIsDropped)
{
    start("iphone-8");
    // A weak pointer watches the view without keeping it alive; it can expire only when the last
    // owner lets go.
    const std::weak_ptr<QLCameraView> gone = view;
    host->tap(view->captureButton());
    // Closes while the still is on its way: nothing here has waited for its completion.
    view->closeButtonAction();
    view->removeFromSuperview(); // as the owner does
    view.reset();
    host->advance(0.5); // the shutter flash ends and lets go of the view
    // Sends a marker through the capture thread and back to the main queue, so the still's
    // completion has had its turn before the checks. Without this the test could end too early to
    // notice a late photo event.
    finishStills();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(owner->events, (std::vector<std::string> { "close" }));
}

TEST_F(CameraViewTest, WithoutCameraAccessTheShutterShowsTheAlertWhichStillOpensTheSettingsLater)
{
    struct Case {
        const char* profile;
        std::vector<std::string> buttons;
    };
    const Case cases[] = {
        { "iphone-5s", { "OK" } }, // system 7
        { "iphone-8", { "Cancel", "Settings" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        start(c.profile, 1,
            [](kit::Camera& camera) { camera.setAuthorizationStatus(kit::CameraAuthorizationStatus::denied); });
        host->tap(view->captureButton());
        EXPECT_EQ(owner->events, (std::vector<std::string> { "close" }));
        EXPECT_EQ(recorded("captureStillImage"), 0u);
        auto alert = test::shownAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->tag(), QLCameraView::kCameraAccessAlertTag);
        EXPECT_EQ(alert->title(), "");
        EXPECT_NE(alert->message().find(kit::Bundle::main().infoString("CFBundleName")), std::string::npos);
        std::vector<std::string> titles;
        for (int i = 0; i < alert->numberOfButtons(); ++i)
            titles.push_back(alert->buttonTitleAtIndex(i));
        EXPECT_EQ(titles, c.buttons);
        // The owner lets the view go; the alert answers on its own.
        view->removeFromSuperview();
        view.reset();
        host->advance(0.5);
        // The list belongs to the shared application and may hold a URL from an earlier case, so
        // only its growth is compared.
        const auto opened = kit::Application::shared().openedURLs().size();
        // The last button is Settings where there are two and OK where there is one, so the same
        // tap covers both outcomes.
        host->tap(*alert->buttonAtIndex(alert->numberOfButtons() - 1));
        host->advance(0.5);
        const auto& urls = kit::Application::shared().openedURLs();
        if (c.buttons.size() == 2) {
            ASSERT_EQ(urls.size(), opened + 1);
            EXPECT_EQ(urls.back(), "app-settings:");
        } else {
            EXPECT_EQ(urls.size(), opened);
        }
    }
}

TEST_F(CameraViewTest, WithoutACameraTheShutterFailsAtOnce)
{
    // Must exist before start(), since the message is logged while the view is being set up.
    test::LogCapture log;
    start("iphone-8", 1, [](kit::Camera& camera) { camera.setCameras(false, false); });
    EXPECT_TRUE(log.contains("ERROR: trying to open camera: "));
    EXPECT_FALSE(view->flashButton());
    host->tap(view->captureButton());
    // Checked straight after the tap, with no beatUntil(): without a camera no still is asked for,
    // so there are no retries to wait out.
    EXPECT_EQ(owner->events, (std::vector<std::string> { "close" }));
    auto alert = test::shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "Image capture failed.\nPlease try again.");
    EXPECT_EQ(recorded("captureStillImage"), 0u);
}

} // namespace
