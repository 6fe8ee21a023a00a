#pragma once

#include "app/capture/ARMeasureView.h"
#include "kit/devices/ARSession.h"
#include "kit/devices/Analytics.h"
#include "kit/devices/SystemSound.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/app/capture/ARMeasureFixture.h"
#include "tests/app/capture/CameraViewFixture.h"

#include <string>
#include <vector>

// The camera view with world tracking on, so it offers AR mode; steps for the AR stand-in's camera
// and the usage events the view sent.
class CameraViewARTest : public CameraViewTest {
protected:
    void SetUp() override
    {
        kit::ARSession::setWorldTrackingSupported(true);
        kit::analytics().clearRecordedHits();
        kit::systemSound().reset();
    }

    // The camera opened with "numPhotosTaken" and "cameraARHintShown" set as given beforehand; the
    // clock has not moved since it opened.
    void openWith(const std::string& profile, std::int64_t photosTaken, bool arHintShown = false)
    {
        const auto defaults = kit::UserDefaults::standard();
        defaults->setInteger("numPhotosTaken", photosTaken);
        defaults->setBool("cameraARHintShown", arHintShown);
        start(profile, kit::kDeviceOrientationPortrait, {}, 0);
    }

    kit::ARSession& session() { return *view->arMeasureView()->sceneView()->session(); }
    const kit::ARRoom& room() { return session().room(); }
    void look(const kit::Transform3D& pose) { session().setCameraTransform(pose); }
    // Nothing under the crosshair: the camera looks up over the wall.
    void lookAway() { look(lookingAt({}, { 0, 5, room().wallZ })); }

    // Steps the clock until `count` more AR frames were shown, so the frame work of the first has
    // run; false after 30 s of real time.
    [[nodiscard]] bool frames(int count = 2)
    {
        const auto& scene = *view->arMeasureView()->sceneView();
        const auto target = scene.framesPresented() + count;
        return beatUntil([&] { return scene.framesPresented() >= target; });
    }

    // Steps the clock until the crosshair's surface reaches the view ("Measure" enabled): the frame
    // that finds it hands it on after it is shown; false after the tests' patience.
    [[nodiscard]] bool surfaceFound()
    {
        return beatUntil([&] { return view->pointButton().enabled(); });
    }

    // "Measure" at a floor point, then at another, each aimed at from straight above.
    [[nodiscard]] bool measure(kit::Vec3 from, kit::Vec3 to)
    {
        look(above(from));
        if (!surfaceFound())
            return false;
        host->tap(view->pointButton());
        look(above(to));
        if (!frames())
            return false;
        host->tap(view->pointButton());
        return !view->measuring();
    }

    // The usage events sent so far, as "category action", the label being empty.
    std::vector<std::string> events(const std::string& category)
    {
        std::vector<std::string> found;
        for (const auto& hit : kit::analytics().recordedHits()) {
            if (hit.category == category)
                found.push_back(hit.category + " " + hit.action + (hit.label.empty() ? "" : " " + hit.label));
        }
        return found;
    }

    // The frame the view shows now, animations included.
    static kit::Rect shownFrame(const kit::View& shown)
    {
        const auto state = shown.layer().presentation();
        return kit::Rect::make(state.position.x - state.bounds.width() / 2,
            state.position.y - state.bounds.height() / 2, state.bounds.width(), state.bounds.height());
    }

    static double shownAlpha(const kit::View& shown) { return shown.layer().presentation().opacity; }
};
