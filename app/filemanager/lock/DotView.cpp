/*
 * Draws one dot as four stacked images and moves it between rest, taken and wrong by chained
 * animations. The flags isSelected and redRunning are the state behind the chains: a call sets
 * them before it animates, and a completion reads them before it starts the next step, so taking
 * the dot again ends a red blink under way. Completions hold the dot weakly and so do not keep it
 * alive. Because of shared_from_this, a shared_ptr must own the dot before its selection changes.
 */
#include "app/filemanager/lock/DotView.h"

#include "app/foundation/FMSDCont.h"
#include "kit/ui/Touch.h"

#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr double kTouchRadius = 40;

std::shared_ptr<kit::ImageView> picture(const char* name, kit::Rect frame, double alpha)
{
    auto view = std::make_shared<kit::ImageView>(frame);
    view->setImage(FMSDCont::shared().imageNamed(name));
    view->setAlpha(alpha);
    return view;
}

// 90 to 269 degrees, in radians: a visible turn, never a full one.
double randomTurn()
{
    static std::mt19937 generator { std::random_device {}() };
    const auto degrees = 90 + generator() % 180;
    return static_cast<double>(degrees) * std::numbers::pi / 180;
}

} // namespace

DotView::DotView(kit::Rect frame, std::string value)
    : View(frame)
    , code(std::move(value))
{
    setBackgroundColor(kit::Color::clear());
    const kit::Rect whole { {}, frame.size };
    // The rim reaches 5 points past the dot on each side: a 60 point dot gets a rim from -5 to 65,
    // 70 wide. It is added first, so the dial and the lights lie above it.
    rim = picture("passwordLockRim.png", kit::Rect::make(-5, -5, frame.size.width + 10, frame.size.height + 10), 1);
    dial = picture("passwordLock.png", whole, 1);
    greenLight = picture("passwordLockLightGreen.png", whole, 0);
    redLight = picture("passwordLockLightRed.png", whole, 0);
    for (const auto& part : { rim, dial, greenLight, redLight })
        addSubview(part);
    setUserInteractionEnabled(false); // the pattern input follows the finger, not the dots
}

bool DotView::isTouchInside(const kit::Touch& touch) const
{
    // centre() is given in the superview's coordinates, so the touch is read there too. An offset
    // of (24, 32) is exactly 40 away and already counts as outside.
    const kit::Point at = touch.locationInView(superview());
    return std::hypot(at.x - center().x, at.y - center().y) < kTouchRadius;
}

void DotView::setSelected(bool selected)
{
    isSelected = selected;
    if (!selected) {
        lightsOutAndUpright();
        return;
    }
    // Later steps of a running blink find redRunning false and stop, so a red light they left on
    // has to go out here.
    redRunning = false;
    redLight->setAlpha(0);
    std::weak_ptr<DotView> weak = std::static_pointer_cast<DotView>(shared_from_this());
    kit::View::animate(
        0.25, [this] { dial->setTransform(kit::AffineTransform::makeRotation(randomTurn())); },
        [weak](bool) {
            auto self = weak.lock();
            // The dot may have been let go or marked wrong during the quarter-second turn;
            // lighting it then would show a dot as taken that is not.
            if (self && self->isSelected && !self->redRunning)
                kit::View::animate(0.1, [&] { self->greenLight->setAlpha(1); });
        });
}

void DotView::lightsOutAndUpright()
{
    std::weak_ptr<DotView> weak = std::static_pointer_cast<DotView>(shared_from_this());
    kit::View::animate(
        0.1,
        [this] {
            greenLight->setAlpha(0);
            redLight->setAlpha(0);
        },
        [weak](bool) {
            auto self = weak.lock();
            // A dot taken again while its lights fade has a new angle by now, which this turn back
            // would undo.
            if (self && !self->isSelected)
                kit::View::animate(0.25, [&] { self->dial->setTransform(kit::AffineTransform::identity()); });
        });
}

void DotView::deselectAndShowRedLight()
{
    // Both flags are set before the first animation, because still() tests them at the end of each
    // step: red on, red off, red on again, then rest.
    isSelected = false;
    redRunning = true;
    std::weak_ptr<DotView> weak = std::static_pointer_cast<DotView>(shared_from_this());
    // Each step goes on only while the dot was not taken again meanwhile.
    const auto still = [weak]() -> std::shared_ptr<DotView> {
        auto self = weak.lock();
        return self && self->redRunning && !self->isSelected ? self : nullptr;
    };
    kit::View::animate(
        0.1,
        [this] {
            greenLight->setAlpha(0);
            redLight->setAlpha(1);
        },
        [still](bool) {
            auto self = still();
            if (!self)
                return;
            kit::View::animate(
                0.1, 0.2, kit::kViewAnimationOptionCurveEaseIn, [&] { self->redLight->setAlpha(0); },
                [still](bool) {
                    auto dot = still();
                    if (!dot)
                        return;
                    kit::View::animate(
                        0.1, 0, kit::kViewAnimationOptionCurveEaseIn, [&] { dot->redLight->setAlpha(1); },
                        [still](bool) {
                            if (auto last = still()) {
                                last->redRunning = false;
                                last->lightsOutAndUpright();
                            }
                        });
                });
        });
}
