#pragma once

#include "app/capture/ARMeasureView.h"
#include "app/capture/ArrowLengthText.h"
#include "app/foundation/FMSDCont.h"
#include "kit/devices/ARSession.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/host/TestHost.h"
#include "kit/ui/Device.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Stands in for the camera view: records every event and answers lengths with the label rules.
class RecordingARDelegate final : public ARMeasureViewDelegate {
public:
    void trackingStateDidChange(unsigned state) override { events.push_back("tracking " + std::to_string(state)); }
    void canMeasureDidChange(bool can) override { events.push_back(can ? "canMeasure 1" : "canMeasure 0"); }
    void trackingWasInterrupted() override { events.push_back("interrupted"); }
    void trackingInterruptionEnded() override { events.push_back("interruption ended"); }
    void trackingDidFailWithError(const kit::Error& error) override { events.push_back("failed " + error.message); }
    void didSelectArrow() override { events.push_back("select"); }
    void didDeselectArrow() override { events.push_back("deselect"); }
    std::string getStringForLength(double length) override { return arrowLengthText(length); }

    // The events of one kind, in order.
    std::vector<std::string> only(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const auto& event : events)
            if (event.starts_with(prefix))
                found.push_back(event);
        return found;
    }

    std::vector<std::string> events;
};

inline kit::Transform3D lookingAt(kit::Vec3 eye, kit::Vec3 target, kit::Vec3 up = { 0, 1, 0 })
{
    return kit::ar::inOrder({ kit::ar::lookRotation(target - eye, up), kit::ar::translation(eye) });
}

// Straight down onto a floor point from `height` above it, the top of the picture towards −z.
inline kit::Transform3D above(kit::Vec3 floorPoint, float height = 1.0f)
{
    return lookingAt(floorPoint + kit::Vec3 { 0, height, 0 }, floorPoint);
}

// The AR measuring view over a device's screen under the test host on the manual clock, with a
// recording delegate and world tracking on.
class ARMeasureTest : public testing::Test {
protected:
    void TearDown() override
    {
        view.reset();
        host.reset();
        kit::ARSession::setWorldTrackingSupported(std::nullopt);
    }

    void start(
        const std::string& profile = "iphone-8", int orientation = kit::kDeviceOrientationPortrait, bool run = true)
    {
        view.reset();
        host.reset();
        host = std::make_unique<kit::TestHost>(profile);
        FMSDCont::resetProcessValuesForTesting();
        kit::ARSession::setWorldTrackingSupported(true);
        kit::Device::setOrientation(orientation);
        kit::UserDefaults::standard()->setInteger("defaultQLArrowMetricIndex", 1);
        recorder = std::make_shared<RecordingARDelegate>();
        view = ARMeasureView::create(kit::Device::screenBounds());
        view->setDelegate(recorder);
        host->show(view);
        if (view->sceneView())
            look(above(room().rulerStart));
        if (run)
            view->start();
    }

    const kit::ARRoom& room() { return view->sceneView()->session()->room(); }
    void look(const kit::Transform3D& camera) { view->sceneView()->session()->setCameraTransform(camera); }

    // Steps the clock until `count` more frames were shown, so the frame work of the first of them
    // has run; false after 30 s of real time.
    [[nodiscard]] bool frames(int count = 2)
    {
        const auto target = view->sceneView()->framesPresented() + count;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (view->sceneView()->framesPresented() < target) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            host->advance(1.0 / 60);
        }
        return true;
    }

    // A line from one floor point to another, aimed at from straight above.
    void measure(kit::Vec3 from, kit::Vec3 to)
    {
        look(above(from));
        ASSERT_TRUE(frames());
        view->putArrowPoint();
        look(above(to));
        ASSERT_TRUE(frames());
        view->putArrowPoint();
    }

    test::TempHome home;
    std::unique_ptr<kit::TestHost> host;
    std::shared_ptr<RecordingARDelegate> recorder;
    std::shared_ptr<ARMeasureView> view;
};
