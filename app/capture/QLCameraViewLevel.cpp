// The camera view's spirit level and tap-to-focus marker.
#include "app/capture/QLCameraView.h"

#include "app/foundation/SDCont.h"
#include "kit/ui/Device.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Slider.h"
#include "kit/ui/Touch.h"

#include <algorithm>
#include <cmath>

namespace {

using camera_services::sd;

constexpr kit::Rect kLevelFrame { { 0, 0 }, { 117, 28 } };
// The slider runs from -0.15 to 0.15 in units of gravity, so a small tilt already moves the bubble
// far.
constexpr double kBubbleRange = 0.15;
constexpr double kBubbleLimit = 0.13; // short of the slider's ends, so the bubble never touches them
constexpr double kSmoothing = 0.85;
constexpr double kBlinkStep = 0.1;
constexpr int kBlinkCycles = 8;

// Where the bubble lies on a phone, by the level's class and the screen type (2 to 6).
struct LevelPlace {
    kit::AffineTransform transform;
    kit::Point center;
};

// Types outside 2 to 6 take the nearest row: 1 or less counts as 2, 7 or more as 6. For example,
// class 3 on type 5 reads row 3 and gives the centre (386, 320). The upright classes 1 and 2 share
// a place and differ only in the turn.
LevelPlace phoneLevelPlace(std::int64_t orientation, int screenType, double width)
{
    // Heights of the upright level by screen type 2 to 6.
    static constexpr double kUprightY[] = { 380, 449, 520, 520, 565 };
    // The sideways level's centre y and, for class 3, its x, by screen type 2 to 6.
    static constexpr double kSidewaysY[] = { 216, 244, 300, 320, 358 };
    static constexpr double kSidewaysX[] = { 292, 292, 347, 386, 347 };
    const auto row = static_cast<std::size_t>(std::clamp(screenType, 2, 6) - 2);
    switch (orientation) {
    case 1: return { kit::AffineTransform::identity(), { width / 2, kUprightY[row] } };
    case 2:
        return { QLCameraView::kTurnOver, { width / 2, kUprightY[row] } };
    case 4:
        return { QLCameraView::kTurnRight, { 28, kSidewaysY[row] } };
    default:
        return { QLCameraView::kTurnLeft, { kSidewaysX[row], kSidewaysY[row] } }; // 3, or not yet classified
    }
}

} // namespace

void QLCameraView::accelerometerReading(const kit::Acceleration& reading)
{
    const auto x = static_cast<float>(reading.x);
    const auto y = static_cast<float>(reading.y);
    std::int64_t kind = orientation;
    // An axis wins only if it carries over half of gravity and the other stays below 0.8 of it. So
    // y = -0.9 with x = 0.3 gives class 1, as 0.3 is below 0.72. Held at 45 degrees, or lying
    // flat, neither axis wins and the class is kept, which stops the level from flipping back and
    // forth near a diagonal.
    if (std::fabs(y) > 0.5f && std::fabs(x) < 0.8f * std::fabs(y))
        kind = y < 0 ? 1 : 2;
    else if (std::fabs(x) > 0.5f && std::fabs(y) < 0.8f * std::fabs(x))
        kind = x < 0 ? 4 : 3;

    // The class changes only once the bubble exists, so the first reading builds the level under
    // the class held so far. The layout is forced at once to make the turn and the value change
    // together.
    if (kind != orientation && bubble) {
        orientation = kind;
        bubble->setValue(-bubble->value());
        setNeedsLayout();
        layoutIfNeeded();
    }

    float tilt = 0;
    // Picks the axis that runs along the tube, with the sign that suits the way the tube is
    // turned. Unclassified, the tilt is 0 and the bubble drifts to the middle.
    switch (orientation) {
    case 1: tilt = -x; break;
    case 2: tilt = x; break;
    case 3: tilt = -y; break;
    case 4: tilt = y; break;
    default: break;
    }

    if (!bubble) {
        tube = kit::ImageView::withImage(sd().imageNamed("levelerTube.png"));
        tube->setFrame(kLevelFrame);
        tube->setUserInteractionEnabled(false);
        addSubview(tube);
        bubble = std::make_shared<kit::Slider>(kLevelFrame);
        bubble->setUserInteractionEnabled(false);
        bubble->setMinimumValue(-kBubbleRange);
        bubble->setMaximumValue(kBubbleRange);
        bubble->setThumbImage(sd().imageNamed("levelerBubble.png"));
        // The track is invisible: only the tube shows.
        bubble->setMinimumTrackTintColor(kit::Color::clear());
        bubble->setMaximumTrackTintColor(kit::Color::clear());
        bubble->setValue(0);
        addSubview(bubble);
        if (inARMode)
            setLevelAlpha(0); // the level has no place over the AR view
        setNeedsLayout();
        layoutIfNeeded();
    }

    // Each reading moves the bubble 15 percent of the way to the tilt, which calms a shaky hand:
    // from 0 with a tilt of 0.1 it goes to 0.015, then to about 0.028. The clamped value is what
    // the next reading starts from, so after a strong tilt the bubble leaves its limit at once.
    const double value = kSmoothing * bubble->value() + (1 - kSmoothing) * tilt;
    bubble->setValue(std::clamp(value, -kBubbleLimit, kBubbleLimit));
}

void QLCameraView::layoutWasserwaage()
{
    if (!bubble || !tube)
        return;
    LevelPlace place;
    // Screen type 1 keeps the level upright, 150 points above the bottom, whatever the class.
    if (sd().screenType() == 1) {
        const kit::Point center = sd().screenCenter();
        place = { kit::AffineTransform::identity(), { center.x, sd().screenHeight() - 150 } };
    } else {
        place = phoneLevelPlace(orientation, sd().screenType(), bounds().size.width);
    }
    bubble->setTransform(place.transform);
    // Placed by its centre, because a frame does not describe a turned view. The tube copies both
    // values from the bubble so that the two always coincide.
    bubble->setCenter(place.center);
    tube->setTransform(bubble->transform());
    tube->setCenter(bubble->center());
}

void QLCameraView::scroolViewTouchesBegan(CustomScrollView&, const kit::TouchSet& touches, const kit::Event&)
{
    if (arMode() || touches.empty())
        return;
    const kit::Point point = touches.front()->locationInView(picture.get());
    const kit::Size size = picture->frame().size;
    // The right and bottom edges count as outside, so the fractions worked out in focus stay below
    // 1. A picture without any size refuses every tap, which also keeps a division by zero out of
    // that path.
    if (point.x < 0 || point.y < 0 || point.x >= size.width || point.y >= size.height)
        return;
    focus(point);
}

void QLCameraView::focus(kit::Point point)
{
    const kit::Size size = picture->frame().size;
    // The lock is tried last, so it is taken only when it will be used, and the block that follows
    // releases it. The point is set before the mode so that focusing starts at the tapped place.
    if (camera && camera->isFocusPointOfInterestSupported()
        && camera->isFocusModeSupported(kit::kCaptureFocusModeAutoFocus) && camera->lockForConfiguration()) {
        camera->setFocusPointOfInterest(kit::Point { point.x / size.width, point.y / size.height });
        camera->setFocusMode(kit::kCaptureFocusModeAutoFocus);
        if (camera->isExposureModeSupported(kit::kCaptureExposureModeAutoExpose))
            camera->setExposureMode(kit::kCaptureExposureModeAutoExpose);
        camera->unlockForConfiguration();
    }
    // The marker answers the tap even if the camera is absent or cannot focus on a point.
    focusBright->setCenter(point);
    focusDark->setCenter(point);
    alternateFocusRects(true);
}

void QLCameraView::alternateFocusRects(bool restart)
{
    if (restart) {
        // A tap during the blinking only sets the count back, and the running chain carries on at
        // the new place. A second chain would fight over the same alphas.
        focusCycles = 0;
        if (focusRunning)
            return;
    }
    focusRunning = true;
    std::weak_ptr<QLCameraView> weakSelf = std::static_pointer_cast<QLCameraView>(shared_from_this());
    kit::View::animate(
        kBlinkStep,
        [this] {
            focusBright->setAlpha(1);
            focusDark->setAlpha(0);
        },
        [weakSelf](bool) {
            const auto self = weakSelf.lock();
            if (!self)
                return;
            kit::View::animate(
                kBlinkStep,
                [self] {
                    self->focusBright->setAlpha(0);
                    self->focusDark->setAlpha(1);
                },
                [weakSelf](bool) {
                    const auto again = weakSelf.lock();
                    if (!again)
                        return;
                    // Eight cycles of two steps of 0.1 seconds make about 1.6 seconds. The flag
                    // stays up between cycles and falls only at the end, when both marks are
                    // hidden and a new tap may start a new chain.
                    if (++again->focusCycles < kBlinkCycles) {
                        again->alternateFocusRects(false);
                        return;
                    }
                    again->focusRunning = false;
                    again->focusBright->setAlpha(0);
                    again->focusDark->setAlpha(0);
                });
        });
}
