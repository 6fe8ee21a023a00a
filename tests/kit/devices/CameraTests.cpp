// The camera and motion stand-ins: access, settings under the configuration lock, live frames on
// the run loop's clock, stills with their EXIF orientation, and the simulated accelerometer.
#include "kit/devices/Camera.h"
#include "kit/devices/MotionManager.h"
#include "kit/foundation/Completion.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/host/TestHost.h"
#include "kit/ui/Device.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// What one still's completion handed over. onMainThread starts as true, so a test that expects
// false can pass only if the callback ran and wrote it.
struct StillResult {
    std::optional<std::vector<std::uint8_t>> jpeg;
    std::optional<kit::Error> error;
    bool onMainThread = true;
};

// The camera is one shared object whose settings outlive a test, so the fixture resets it before
// and after each one. Scripted motion readings are shared as well and are cleared at the start.
class CameraStandIn : public testing::Test {
protected:
    void SetUp() override
    {
        kit::Camera::shared().reset();
        kit::MotionManager::clearScript();
    }
    void TearDown() override { kit::Camera::shared().reset(); }

    // A session with the default camera and a still output, as the camera view builds it.
    std::shared_ptr<kit::CaptureSession> makeSession()
    {
        auto session = kit::CaptureSession::create();
        auto input = kit::CaptureDeviceInput::create(kit::Camera::shared().defaultVideoDevice());
        EXPECT_TRUE(input);
        // EXPECT_TRUE does not stop the test, so this check keeps a missing input from being
        // dereferenced.
        if (input)
            session->addInput(*input);
        // Kept in the fixture because still() captures through it. A test has to call
        // makeSession(), or set output itself, before it takes a still.
        output = std::make_shared<kit::StillImageOutput>();
        session->addOutput(output);
        return session;
    }

    // Takes a still and waits for its completion (deadline 30 s of real time).
    StillResult still()
    {
        // The callback holds both objects by shared pointer, so they stay alive until it has
        // finished, whichever thread runs it.
        auto result = std::make_shared<StillResult>();
        auto done = std::make_shared<kit::Completion>();
        output->captureStillImageAsynchronously(
            [result, done](std::optional<std::vector<std::uint8_t>> jpeg, std::optional<kit::Error> error) {
                result->jpeg = std::move(jpeg);
                result->error = std::move(error);
                result->onMainThread = kit::isMainThread();
                // Signalled last, so that the fields are all written before the waiting thread
                // copies the result.
                done->signal();
            });
        done->wait();
        return *result;
    }

    // The colour of the displayed still at fractions of its width and height (B, G, R bytes).
    static std::array<int, 3> colourAt(const kit::Image& upright, double fx, double fy)
    {
        // Both fractions have to lie between 0 and 1. Scaling by the size minus one makes 1 land
        // on the last pixel instead of one past it: at a width of 300, 0.95 gives 0.95 * 299 =
        // 284.05, which is column 284.
        const auto x = static_cast<std::size_t>(fx * (upright.pixelWidth() - 1));
        const auto y = static_cast<std::size_t>(fy * (upright.pixelHeight() - 1));
        const auto at = (y * static_cast<std::size_t>(upright.pixelWidth()) + x) * 4;
        const auto pixels = upright.pixels();
        // Pixels are stored as B, G, R and a fourth byte, and the order is turned round here:
        // index 0 of the result is red, 1 is green and 2 is blue.
        return { pixels[at + 2], pixels[at + 1], pixels[at] };
    }

    kit::TestHost host;
    std::shared_ptr<kit::StillImageOutput> output;
};

TEST_F(CameraStandIn, AccessFollowsTheStatusAndARequestFromNotDeterminedGrants)
{
    auto& camera = kit::Camera::shared();
    struct Case {
        kit::CameraAuthorizationStatus status;
        bool inputMade;
        bool granted;
    };
    // An undecided status already lets an input be made, just as an authorized one does.
    // Restricted and denied refuse the input, and a request for access does not change that: it
    // answers false.
    const Case cases[] = {
        { kit::CameraAuthorizationStatus::notDetermined, true, true },
        { kit::CameraAuthorizationStatus::restricted, false, false },
        { kit::CameraAuthorizationStatus::denied, false, false },
        { kit::CameraAuthorizationStatus::authorized, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        camera.setAuthorizationStatus(c.status);
        const auto input = kit::CaptureDeviceInput::create(camera.defaultVideoDevice());
        EXPECT_EQ(static_cast<bool>(input), c.inputMade);
        // A refused input carries an error in its place, and that error has to explain itself with
        // a message.
        if (!input) {
            EXPECT_FALSE(input.error().message.empty());
        }
        std::optional<bool> answer;
        // The callback writes to a local by reference. It runs inside runPostedWork() below, while
        // that local is still in scope.
        camera.requestAccess([&](bool granted) { answer = granted; });
        EXPECT_FALSE(answer); // later, on the main thread
        host.runPostedWork();
        EXPECT_EQ(answer, c.granted);
    }
}

TEST_F(CameraStandIn, TheDefaultDeviceIsTheBackCameraElseTheFrontOneElseNone)
{
    auto& camera = kit::Camera::shared();
    ASSERT_TRUE(camera.defaultVideoDevice());
    EXPECT_EQ(camera.defaultVideoDevice()->position(), kit::CameraPosition::back);
    EXPECT_TRUE(camera.defaultVideoDevice()->hasFlash());
    // The first flag is the back camera and the second the front one. With the back camera gone
    // the default falls to the front one, which has no flash.
    camera.setCameras(false, true);
    ASSERT_TRUE(camera.defaultVideoDevice());
    EXPECT_EQ(camera.defaultVideoDevice()->position(), kit::CameraPosition::front);
    EXPECT_FALSE(camera.defaultVideoDevice()->hasFlash());
    camera.setCameras(false, false);
    EXPECT_FALSE(camera.defaultVideoDevice());
    EXPECT_FALSE(kit::CaptureDeviceInput::create(nullptr));

    test::ScopedEnvironment cameras("QUILLON_CAMERAS", "none");
    test::ScopedEnvironment flash("QUILLON_CAMERA_FLASH", "0");
    // reset() takes up both variables, so they are set before it. The setCameras() call after it
    // brings a back camera back but leaves the flash setting alone, so this back camera has no
    // flash, unlike the one at the top of the test.
    camera.reset();
    EXPECT_FALSE(camera.defaultVideoDevice());
    camera.setCameras(true, false);
    EXPECT_FALSE(camera.defaultVideoDevice()->hasFlash());
}

TEST_F(CameraStandIn, SettingsChangeOnlyUnderAGrantedLockAndAreRecorded)
{
    auto& camera = kit::Camera::shared();
    const auto device = camera.defaultVideoDevice();
    EXPECT_EQ(device->flashMode(), kit::kCaptureFlashModeAuto);
    device->setFlashMode(kit::kCaptureFlashModeOn); // no lock: refused
    EXPECT_EQ(device->flashMode(), kit::kCaptureFlashModeAuto);

    ASSERT_TRUE(device->lockForConfiguration());
    device->setFlashMode(kit::kCaptureFlashModeOn);
    device->setFocusPointOfInterest(kit::Point { 0.25, 0.75 });
    device->setFocusMode(kit::kCaptureFocusModeAutoFocus);
    device->setExposureMode(kit::kCaptureExposureModeAutoExpose);
    device->unlockForConfiguration();
    EXPECT_EQ(device->flashMode(), kit::kCaptureFlashModeOn);
    EXPECT_EQ(device->focusPointOfInterest(), (kit::Point { 0.25, 0.75 }));
    // The records follow the order of the calls. The change refused before the lock left no entry,
    // so flashMode appears once. Modes are written as their numbers and the point as its two
    // coordinates.
    EXPECT_EQ(camera.records().list(),
        (std::vector<std::string> {
            "flashMode 1", "focusPointOfInterest 0.25 0.75", "focusMode 1", "exposureMode 1" }));

    camera.setRefusesConfigurationLock(true);
    EXPECT_FALSE(device->lockForConfiguration());
    // A refused lock must not leave the device marked as locked, or later settings would go
    // through without permission.
    EXPECT_FALSE(device->isLockedForConfiguration());

    camera.setFeatures({ .flash = false, .focusPointOfInterest = false, .autoExpose = false });
    // The features are checked on a device fetched after they were changed, not on the one held
    // from the start of the test.
    const auto plain = camera.defaultVideoDevice();
    EXPECT_FALSE(plain->isFocusPointOfInterestSupported());
    EXPECT_FALSE(plain->isExposureModeSupported(kit::kCaptureExposureModeAutoExpose));
    EXPECT_FALSE(plain->isFlashModeSupported(kit::kCaptureFlashModeAuto));
}

TEST_F(CameraStandIn, ARunningSessionDeliversThirtyFramesASecondOnTheClockUntilStopped)
{
    const auto session = makeSession();
    std::vector<kit::Image> frames;
    session->addFrameObserver([&](const kit::Image& frame) { frames.push_back(frame); });
    // Started from another thread, as the camera view does.
    std::thread([&] { session->startRunning(); }).join();
    EXPECT_TRUE(session->isRunning());
    host.runPostedWork();
    // The first frame is there as soon as the posted work has run, before the clock has moved at
    // all.
    ASSERT_EQ(frames.size(), 1u); // at once
    host.advance(1.0);
    // One frame at the start and thirty in the following second make 31. The tolerance of 1 allows
    // for a frame that falls right on the end of the second.
    EXPECT_NEAR(static_cast<double>(frames.size()), 31, 1);
    const auto& frame = frames.back();
    // The pixels stay in landscape and the tag says how to turn them, so code that shows a frame
    // has to honour the orientation.
    EXPECT_EQ(frame.orientation(), kit::ImageOrientation::right);
    EXPECT_GT(frame.pixelWidth(), frame.pixelHeight()); // the sensor's landscape pixels
    // The counter moves: frames differ.
    EXPECT_FALSE(std::ranges::equal(frames.front().pixels(), frame.pixels()));

    std::thread([&] { session->stopRunning(); }).join();
    EXPECT_FALSE(session->isRunning());
    // The stopping thread has been joined by now, so the count is final: another second on the
    // clock would bring some thirty more frames if the session were still running.
    const auto count = frames.size();
    host.advance(1.0);
    EXPECT_EQ(frames.size(), count);
}

TEST_F(CameraStandIn, AStillIsTheTestCardInLandscapePixelsTaggedAsAPortraitShot)
{
    // Set before the session starts, so that the still comes out at 400 x 300.
    kit::Camera::shared().setSensorSize(400, 300);
    const auto session = makeSession();
    session->startRunning();
    const auto result = still();
    ASSERT_TRUE(result.jpeg);
    // Unlike the answer to an access request, a still's completion comes on a thread other than
    // the main one.
    EXPECT_FALSE(result.onMainThread);
    const auto decoded = kit::Image::decode(*result.jpeg);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 400);
    EXPECT_EQ(decoded->pixelHeight(), 300);
    EXPECT_EQ(decoded->orientation(), kit::ImageOrientation::right);
    // Upright, the card's bars run white to blue from left to right across its top.
    const auto upright = decoded->upright();
    // The right tag means a quarter turn, which swaps the sides: 400 x 300 pixels become 300 x 400
    // upright.
    EXPECT_EQ(upright.pixelWidth(), 300);
    const auto left = colourAt(upright, 0.05, 0.1);
    const auto right = colourAt(upright, 0.95, 0.1);
    // White is high in red and in blue, while the blue bar is high in blue alone, so it is the red
    // value that tells the two ends apart. A card turned the wrong way or mirrored would not have
    // them in these places.
    EXPECT_GT(left[0], 200);
    EXPECT_GT(left[2], 200);
    EXPECT_LT(right[0], 60);
    EXPECT_GT(right[2], 200);
    // The bottom half is the dark grid.
    EXPECT_LT(colourAt(upright, 0.05, 0.95)[0], 120);
}

TEST_F(CameraStandIn, StillsFailWithoutARunningConnectionOrWhenTold)
{
    auto& camera = kit::Camera::shared();
    camera.setSensorSize(160, 120);
    const auto session = makeSession();
    // The connection exists as soon as the session has a camera input and the output, but a still
    // also needs the session to be running.
    EXPECT_TRUE(output->hasVideoConnection());
    EXPECT_FALSE(still().jpeg); // not running
    session->startRunning();
    // The number counts down with each still: the next two fail and the third succeeds, without
    // the setting being taken back.
    camera.setFailingStills(2);
    EXPECT_FALSE(still().jpeg);
    EXPECT_FALSE(still().jpeg);
    EXPECT_TRUE(still().jpeg);

    // This session has no input, so its output has no connection and the still fails with noDevice
    // although the session is running. The fixture's output is replaced because still() captures
    // through it.
    auto bare = kit::CaptureSession::create();
    output = std::make_shared<kit::StillImageOutput>();
    bare->addOutput(output);
    bare->startRunning();
    EXPECT_FALSE(output->hasVideoConnection());
    const auto failed = still();
    EXPECT_FALSE(failed.jpeg);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->code, kit::Camera::noDevice);
}

TEST_F(CameraStandIn, AFolderGivesItsPicturesInNameOrderTheNextAfterEachStill)
{
    test::TempHome home;
    const auto folder = home.path() / "scenes";
    std::filesystem::create_directories(folder);
    // Three plain pictures: red, green, blue, written out of order.
    const std::pair<const char*, std::array<std::uint8_t, 3>> pictures[]
        = { { "b.png", { 0, 255, 0 } }, { "a.png", { 255, 0, 0 } }, { "c.png", { 0, 0, 255 } } };
    for (const auto& [name, rgb] : pictures) {
        // The table gives red, green, blue, while an image takes B, G, R, A. The colours are
        // therefore added in reverse, with 255 for an opaque pixel.
        std::vector<std::uint8_t> pixels;
        for (int i = 0; i < 90 * 120; ++i)
            pixels.insert(pixels.end(), { rgb[2], rgb[1], rgb[0], 255 });
        const auto png = kit::Image::fromPixels(90, 120, pixels).pngData();
        ASSERT_TRUE(png);
        // The unnamed stream closes at the end of the statement, so the picture is complete on
        // disk before the camera looks for it.
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
    }
    test::ScopedEnvironment scenes("QUILLON_CAMERA_FOLDER", folder.c_str());
    auto& camera = kit::Camera::shared();
    camera.setSensorSize(160, 120);
    const auto session = makeSession();
    session->startRunning();
    // Four stills are taken from three pictures. The order is a.png, b.png, c.png, whatever order
    // they were written in, and the fourth still starts over with the red a.png.
    const std::array<std::array<int, 3>, 4> expected { { { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 }, { 255, 0, 0 } } };
    for (const auto& colour : expected) {
        const auto result = still();
        ASSERT_TRUE(result.jpeg);
        const auto decoded = kit::Image::decode(*result.jpeg);
        ASSERT_TRUE(decoded);
        const auto seen = colourAt(decoded->upright(), 0.5, 0.5);
        // JPEG loses a little colour, so each channel may be off by up to 40. That is still far
        // too little to mistake one of the three pictures for another.
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(seen[c], colour[c], 40) << c;
    }
}

TEST_F(CameraStandIn, AFolderPictureGivesStillsAndLiveFramesEachAtTheirOwnSizeUpright)
{
    test::TempHome home;
    const auto folder = home.path() / "scenes";
    std::filesystem::create_directories(folder);
    // A portrait picture already at the frame's 3:4, red over blue, so up is known.
    std::vector<std::uint8_t> pixels;
    // Rows 0 to 59 are red and rows 60 to 119 are blue, again in B, G, R, A order.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 90; ++x)
            pixels.insert(pixels.end(),
                y < 60 ? std::initializer_list<std::uint8_t> { 0, 0, 255, 255 }
                       : std::initializer_list<std::uint8_t> { 255, 0, 0, 255 });
    const auto png = kit::Image::fromPixels(90, 120, pixels).pngData();
    ASSERT_TRUE(png);
    std::ofstream(folder / "scene.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), png->size());
    test::ScopedEnvironment scenes("QUILLON_CAMERA_FOLDER", folder.c_str());
    kit::Camera::shared().setSensorSize(160, 120);
    const auto session = makeSession();
    std::vector<kit::Image> frames;
    session->addFrameObserver([&](const kit::Image& frame) { frames.push_back(frame); });
    session->startRunning();
    // At thirty frames a second this brings about three live frames, so the picture has already
    // been used at the live size before the first still asks for it.
    host.advance(0.1);
    // Live frames and stills alternate: each keeps its own size and shows the picture upright.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto result = still();
        ASSERT_TRUE(result.jpeg);
        const auto decoded = kit::Image::decode(*result.jpeg);
        ASSERT_TRUE(decoded);
        // The still has the sensor's 160 x 120 and the live frame its own 480 x 360. Both come
        // from the same picture, and the second round shows that making one size does not spoil
        // the other.
        EXPECT_EQ(decoded->pixelWidth(), 160);
        EXPECT_EQ(decoded->pixelHeight(), 120);
        host.advance(0.1);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back().pixelWidth(), 480);
        EXPECT_EQ(frames.back().pixelHeight(), 360);
        for (const auto& upright : { decoded->upright(), frames.back().upright() }) {
            // Red has to be near the top and blue near the bottom. A picture shown upside down
            // would fail both checks.
            EXPECT_GT(colourAt(upright, 0.5, 0.1)[0], 200);
            EXPECT_GT(colourAt(upright, 0.5, 0.9)[2], 200);
        }
    }
}

TEST(MotionStandIn, GravityFollowsTheDeviceUnlessReadingsAreScripted)
{
    kit::TestHost host("iphone-8");
    // This test does not use the fixture, so it clears the script itself. The script belongs to
    // the class, not to one manager, and leftover readings would take the place of gravity.
    kit::MotionManager::clearScript();
    // Gravity is one unit long and given in the device's own axes: held upright it pulls along
    // negative y, and with the device on its side it pulls along x.
    const std::pair<int, kit::Acceleration> gravity[] = {
        { kit::kDeviceOrientationPortrait, { 0, -1, 0 } },
        { kit::kDeviceOrientationPortraitUpsideDown, { 0, 1, 0 } },
        { kit::kDeviceOrientationLandscapeLeft, { -1, 0, 0 } },
        { kit::kDeviceOrientationLandscapeRight, { 1, 0, 0 } },
    };
    auto motion = kit::MotionManager::create();
    motion->setAccelerometerUpdateInterval(0.05);
    std::vector<kit::Acceleration> readings;
    motion->startAccelerometerUpdates([&](const kit::Acceleration& reading) { readings.push_back(reading); });
    EXPECT_EQ(kit::MotionManager::activeCount(), 1);
    EXPECT_TRUE(readings.empty()); // the first comes one interval later
    for (const auto& [orientation, expected] : gravity) {
        SCOPED_TRACE(orientation);
        kit::Device::setOrientation(orientation);
        // A little more than one interval of 0.05 s, so an update falls due in each round and is
        // not missed by a rounding error. The orientation is set first, because the reading has to
        // show the new one.
        host.advance(0.0501);
        ASSERT_FALSE(readings.empty());
        EXPECT_EQ(readings.back(), expected);
    }
    kit::Device::setOrientation(kit::kDeviceOrientationPortrait);
    kit::MotionManager::scriptReadings({ { 0.1, -0.9, 0 }, { 0.2, -0.8, 0 } });
    readings.clear();
    // Four rounds have taken the clock to 4 * 0.0501 = 0.2004 s. Going on to 0.3514 s passes the
    // updates at 0.25, 0.30 and 0.35 s: two scripted readings and one more.
    host.advance(0.151);
    ASSERT_EQ(readings.size(), 3u);
    EXPECT_EQ(readings[0], (kit::Acceleration { 0.1, -0.9, 0 }));
    EXPECT_EQ(readings[1], (kit::Acceleration { 0.2, -0.8, 0 }));
    EXPECT_EQ(readings[2], (kit::Acceleration { 0, -1, 0 })); // the script ran out: gravity again
    motion->stopAccelerometerUpdates();
    EXPECT_EQ(kit::MotionManager::activeCount(), 0);
    readings.clear();
    // A running manager would deliver about twenty readings in this second.
    host.advance(1);
    EXPECT_TRUE(readings.empty());
}

} // namespace
