// The two timelines of the introduction: the room (a line put down and typed, then three more
// dimensions) and the box (a tool picked, then an area label settling on the box). Times count
// from the start of `showRoom` or `showBox`.
#include "app/filemanager/onboarding/IntroView.h"

#include "app/foundation/FMSDCont.h"

#include <numbers>

namespace {

constexpr double kRoomRunTime = 6;
constexpr double kBoxRunTime = 4;
constexpr double kStepStart = 0.2; // the room's steps begin this long after its start
constexpr double kKeyFlash = 0.5;

constexpr unsigned kDefaultCurve = kit::kViewAnimationOptionCurveEaseInOut;
constexpr unsigned kLinear = kit::kViewAnimationOptionCurveLinear;
constexpr unsigned kEaseIn = kit::kViewAnimationOptionCurveEaseIn;

void fade(std::initializer_list<kit::View*> views, double alpha, double duration, double delay, unsigned curve,
    std::function<void(bool)> then = {})
{
    kit::View::animate(
        duration, delay, curve,
        [&views, alpha] {
            for (auto* view : views)
                view->setAlpha(alpha);
        },
        std::move(then));
}

} // namespace

void IntroView::after(double seconds, std::function<void(IntroView&)> step)
{
    kit::dispatchAfter(seconds,
        [self = std::static_pointer_cast<IntroView>(shared_from_this()), step = std::move(step)] { step(*self); });
}

void IntroView::setArrowPicture(const char* name)
{
    arrowName = name;
    arrow->setImage(FMSDCont::shared().imageNamedCached(name, 1));
}

void IntroView::setBoxAreaPicture(const char* name)
{
    boxAreaName = name;
    boxArea->setImage(FMSDCont::shared().imageNamedCached(name, 1));
}

void IntroView::flashKey(int digit, std::function<void()> then)
{
    auto key = keys.at(static_cast<std::size_t>(digit));
    key->setBackgroundColor(FMSDCont::shared().defaultSelectionColor());
    kit::dispatchAfter(kKeyFlash, [key, then = std::move(then)] {
        key->setBackgroundColor(keyColor());
        if (then)
            then();
    });
}

void IntroView::showRoom()
{
    if (roomRunning)
        return;
    roomRunning = true;
    // R1: everything that moves starts hidden.
    for (auto* view : std::initializer_list<kit::View*> { touch1.get(), touch2.get(), arrow.get(), keypad.get() })
        view->setAlpha(0);

    after(kStepStart, [](IntroView& self) {
        // R2 to R4: the fingers touch, lift, and the line appears between them.
        auto keepAlive = std::static_pointer_cast<IntroView>(self.shared_from_this());
        fade({ self.touch1.get(), self.touch2.get() }, 0.8, 0.25, 0, kDefaultCurve, [keepAlive](bool) {
            fade({ keepAlive->touch1.get(), keepAlive->touch2.get() }, 0, 0.7, 0.6, kLinear);
            fade({ keepAlive->arrow.get() }, 1, 0.3, 0.25, kEaseIn);
        });
        self.setArrowPicture("intro_arrow306-1.png"); // R5
        fade({ self.keypad.get() }, 1, 0.2, 1.3, kLinear); // R9
        fade({ self.arrow160.get() }, 1, 0.15, 4.5, kLinear); // R13
        fade({ self.angle.get() }, 1, 0.15, 4.8, kLinear); // R14
        fade({ self.arrow215.get() }, 1, 0.15, 5.1, kLinear); // R15
    });
    // R6 to R8: the typed value grows with each key.
    after(kStepStart + 2.0, [](IntroView& self) { self.setArrowPicture("intro_arrow306-2.png"); });
    after(kStepStart + 2.6, [](IntroView& self) { self.setArrowPicture("intro_arrow306-3.png"); });
    after(kStepStart + 3.2, [](IntroView& self) { self.setArrowPicture("intro_arrow306-4.png"); });
    // R10 to R12: keys 3, 0 and 6 light up; after the last the keypad goes.
    after(kStepStart + 1.7, [](IntroView& self) { self.flashKey(3); });
    after(kStepStart + 2.3, [](IntroView& self) { self.flashKey(0); });
    after(kStepStart + 2.9, [](IntroView& self) {
        auto keepAlive = std::static_pointer_cast<IntroView>(self.shared_from_this());
        self.flashKey(6, [keepAlive] { fade({ keepAlive->keypad.get() }, 0, 0.2, 0.5, kLinear); });
    });
    after(kRoomRunTime, [](IntroView& self) { self.roomRunning = false; }); // R16
}

void IntroView::showBox()
{
    if (boxRunning)
        return;
    boxRunning = true;
    auto keepAlive = std::static_pointer_cast<IntroView>(shared_from_this());
    // B1: everything that moves starts hidden.
    for (auto* view :
        std::initializer_list<kit::View*> { toolsSelected.get(), boxTouch1.get(), boxTouch2.get(), boxToolTouch.get() })
        view->setAlpha(0);
    // B2 to B4: a finger picks the tool and the strip shows it selected.
    fade({ boxToolTouch.get() }, 1, 0.25, 0, kDefaultCurve, [keepAlive](bool) {
        fade({ keepAlive->boxToolTouch.get() }, 0, 0.7, 0.6, kLinear);
        fade({ keepAlive->toolsSelected.get() }, 1, 0.25, 0, kDefaultCurve);
    });
    // B5, B6: the first corner.
    fade({ boxTouch1.get() }, 1, 0.25, 1.3, kLinear,
        [keepAlive](bool) { fade({ keepAlive->boxTouch1.get() }, 0, 0.7, 0.6, kLinear); });
    // B7: the area label waits, unturned and still hidden, where it first appears.
    boxArea->setTransform(kit::AffineTransform::identity());
    boxArea->setFrame(kit::Rect::make(217, 290, 163, 95));
    setBoxAreaPicture("intro_boxAreaEdit.png");
    // B8 to B13: the second corner; the label appears, moves onto the box, turns and shrinks, and
    // shows its final look.
    fade({ boxTouch2.get() }, 1, 0.25, 1.9, kLinear, [keepAlive](bool) {
        fade({ keepAlive->boxTouch2.get() }, 0, 0.7, 0.6, kLinear);
        fade({ keepAlive->boxArea.get() }, 1, 0.2, 0.4, kLinear, [keepAlive](bool) {
            kit::View::animate(
                0.4, 0.2, kDefaultCurve, [&] { keepAlive->boxArea->setFrame(kit::Rect::make(151, 234, 163, 95)); },
                [keepAlive](bool) {
                    kit::View::animate(
                        0.3, 0.2, kDefaultCurve,
                        [&] {
                            keepAlive->boxArea->setTransform(
                                kit::AffineTransform::makeRotation(-std::numbers::pi / 10).scaled(0.68, 0.68));
                        },
                        [keepAlive](bool) {
                            keepAlive->after(0.5, [](IntroView& self) { self.setBoxAreaPicture("intro_boxArea.png"); });
                        });
                });
        });
    });
    after(kBoxRunTime, [](IntroView& self) { self.boxRunning = false; }); // B14
}
