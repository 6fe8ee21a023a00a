#pragma once

#include "app/capture/QLCameraView.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/SDCont.h"
#include "kit/devices/ARSession.h"
#include "kit/devices/Camera.h"
#include "kit/devices/MotionManager.h"
#include "kit/foundation/Dispatch.h"
#include "kit/host/TestHost.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Slider.h"
#include "kit/ui/Window.h"
#include "tests/support/Artefacts.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Stands in for the root controller: records what the camera view reports.
class RecordingCameraOwner final : public QLCameraViewDelegate {
public:
    void qlCameraViewPhotoTaken(
        QLCameraView&, const std::optional<kit::Image>& image, const std::optional<ARMeasureResult>& result) override
    {
        events.push_back("photo");
        photo = image;
        objects = result;
    }
    void qlCameraViewClose() override { events.push_back("close"); }

    std::vector<std::string> events;
    std::optional<kit::Image> photo;
    std::optional<ARMeasureResult> objects;
};

// A device under the test host on the manual clock, a temporary home, the camera stand-in reset
// (small stills, so shots are quick) and the camera view shown over the whole screen; without world
// tracking, so no AR hint covers the screen, unless a test says otherwise.
class CameraViewTest : public testing::Test {
protected:
    void SetUp() override { kit::ARSession::setWorldTrackingSupported(false); }

    void TearDown() override
    {
        view.reset();
        finishStills();
        kit::Camera::shared().reset();
        kit::MotionManager::clearScript();
        kit::ARSession::setWorldTrackingSupported(std::nullopt);
    }

    void start(const std::string& profile, int orientation = kit::kDeviceOrientationPortrait,
        const std::function<void(kit::Camera&)>& setUpCamera = {}, double settle = 0.1)
    {
        view.reset();
        root.reset();
        host.reset(); // one host at a time: each puts the real clocks back as it goes
        host = std::make_unique<kit::TestHost>(profile);
        FMSDCont::resetProcessValuesForTesting();
        FMSDCont::shared().setGUITheme(3);
        kit::Device::setOrientation(orientation);
        auto& camera = kit::Camera::shared();
        camera.reset();
        camera.setSensorSize(320, 240);
        if (setUpCamera)
            setUpCamera(camera);
        kit::MotionManager::clearScript();
        owner = std::make_shared<RecordingCameraOwner>();
        view = QLCameraView::create(kit::Device::screenBounds(), owner);
        // Shown inside a root view, as its owner shows it, so it can be taken away again.
        root = std::make_shared<kit::View>(kit::Device::screenBounds());
        host->show(root);
        root->addSubview(view);
        host->advance(settle);
        // The session starts on the global queue; a shot before then would find it stopped.
        if (settle > 0) {
            ASSERT_TRUE(beatUntil([&] {
                const auto& session = *view->session();
                return session.isRunning() && (session.latestFrame() || session.inputs().empty());
            }));
        }
    }

    // Steps the clock a frame at a time until `done` holds; false after 30 s of real time.
    [[nodiscard]] bool beatUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            host->advance(1.0 / 60);
        }
        return true;
    }

    // Shutter, then until the preview page shows the photo (or the owner heard of a close).
    [[nodiscard]] bool shoot()
    {
        host->tap(view->captureButton());
        return beatUntil([&] {
            return (view->imageToUse() && view->scrollView().contentOffset().x == view->bounds().size.width)
                || !owner->events.empty();
        });
    }

    // Lets every still already asked for complete, so none outlives the test.
    void finishStills()
    {
        if (!host)
            return;
        auto done = std::make_shared<bool>(false);
        kit::Camera::shared().runOnCaptureThread([done] { kit::dispatchMain([done] { *done = true; }); });
        static_cast<void>(beatUntil([&] { return *done; }));
    }

    void screenshot(const char* artefact)
    {
        const auto png = host->screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, artefact);
    }

    std::size_t recorded(const std::string& call)
    {
        const auto calls = kit::Camera::shared().records().list();
        return static_cast<std::size_t>(std::ranges::count(calls, call));
    }

    test::TempHome home;
    std::unique_ptr<kit::TestHost> host;
    std::shared_ptr<RecordingCameraOwner> owner;
    std::shared_ptr<kit::View> root;
    std::shared_ptr<QLCameraView> view;
};

// The turns of the preview for the device held upright, on its left and right sides, and upside down.
inline constexpr kit::AffineTransform kIdentity {};
inline constexpr kit::AffineTransform kLeft { 0, -1, 1, 0, 0, 0 };
inline constexpr kit::AffineTransform kRight { 0, 1, -1, 0, 0, 0 };
inline constexpr kit::AffineTransform kOver { -1, 0, 0, -1, 0, 0 };

// Whether two pictures hold the same pixels.
inline bool sameLook(const std::optional<kit::Image>& a, const std::optional<kit::Image>& b)
{
    return a && b && a->pixelWidth() == b->pixelWidth() && a->pixelHeight() == b->pixelHeight()
        && std::ranges::equal(a->pixels(), b->pixels());
}
