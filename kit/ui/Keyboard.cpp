/*
 * Keeps the on-screen keyboard's state, announces each change and moves the panel that holds the
 * keys and the accessory. show and hide update the state first, then call announce for the
 * notifications and slide for the views. The state can run ahead of the views: with no key window
 * show still announces, and keyWindowDidChange builds the panel later. The panel is held weakly,
 * so it lives as long as its window or an animation keeps it.
 */
#include "kit/ui/Keyboard.h"

#include "kit/foundation/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"
#include "kit/ui/KeyboardKeys.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {

    Value valueFromRect(const Rect& rect)
    {
        return Value(Value::Dictionary {
            { "x", Value(rect.origin.x) },
            { "y", Value(rect.origin.y) },
            { "width", Value(rect.size.width) },
            { "height", Value(rect.size.height) },
        });
    }

    // A missing dictionary gives an empty rect, and a missing entry counts as 0.
    Rect rectFromValue(const Value* value)
    {
        if (!value)
            return {};
        const auto number = [value](std::string_view key) {
            const Value* entry = value->find(key);
            return entry ? entry->numberValue() : 0.0;
        };
        return Rect::make(number("x"), number("y"), number("width"), number("height"));
    }

} // namespace

Keyboard& Keyboard::shared()
{
    static Keyboard keyboard;
    return keyboard;
}

Keyboard::Keyboard()
{
    Device::addOrientationObserver([this](int) {
        if (!visible)
            return;
        // Computed from the device's present size, so begin and end are both the new frame: the
        // panel is put there at once.
        const Rect moved = frame();
        announce(kWillShowNotification, kDidShowNotification, moved, moved);
        slide(moved, moved, false);
    });
}

// Both frames have the same height and differ only in y. With a 480-point screen, 216 points of
// keys and a 44-point accessory, the height is 260 and y is 220 when shown, 480 when hidden.
Rect Keyboard::frameFor(bool shown) const
{
    const Size screen = Device::screenSize();
    const double height = Device::keyboardHeight() + accessoryHeight;
    return Rect::make(0, shown ? screen.height - height : screen.height, screen.width, height);
}

Rect Keyboard::frame() const
{
    return frameFor(true);
}

void Keyboard::show(const std::shared_ptr<View>& accessory, KeyboardType type)
{
    layout = type;
    // Done before the early return below, so a new type reaches the keys even when the accessory
    // stays the same.
    if (auto* shownKeys = keys())
        shownKeys->setKeyboardType(type);
    if (visible && accessory == accessoryView.lock())
        return;
    // Must be read before accessoryHeight changes: a keyboard already up slides from its old frame
    // to the new one.
    const Rect begin = visible ? frame() : frameFor(false);
    visible = true;
    accessoryView = accessory;
    accessoryHeight = accessory ? accessory->frame().height() : 0;
    announce(kWillShowNotification, kDidShowNotification, begin, frame());
    slide(begin, frame(), false);
}

void Keyboard::keyWindowDidChange()
{
    if (!visible)
        return;
    // Keys asked for before any window was key (a field taking the focus while the first screen is
    // built) come up now; keys already shown move over to the new key window.
    auto shown = panel.lock();
    // Only the views move here; no notification goes out, since show has already announced this
    // keyboard.
    slide(shown ? frame() : frameFor(false), frame(), false);
}

KeyboardKeys* Keyboard::keys() const
{
    auto shown = panel.lock();
    if (!shown)
        return nullptr;
    for (const auto& part : shown->subviews()) {
        if (auto* found = dynamic_cast<KeyboardKeys*>(part.get()))
            return found;
    }
    return nullptr;
}

std::shared_ptr<View> Keyboard::key(std::string_view label) const
{
    auto* shownKeys = keys();
    return visible && shownKeys ? shownKeys->key(label) : nullptr;
}

void Keyboard::hide()
{
    if (!visible)
        return;
    // Cleared before the slide, whose completion removes the panel only while this is still false.
    visible = false;
    announce(kWillHideNotification, kDidHideNotification, frame(), frameFor(false));
    slide(frame(), frameFor(false), true);
}

void Keyboard::slide(Rect begin, Rect end, bool leaving)
{
    auto shown = panel.lock();
    auto window = Application::shared().keyWindow();
    // Without a panel there is nothing to take down, and without a key window nowhere to put one
    // up.
    if (!shown && (leaving || !window))
        return;
    if (!shown) {
        shown = std::make_shared<View>(begin);
        shown->setBackgroundColor(Color::clear());
        auto madeKeys = std::make_shared<KeyboardKeys>();
        madeKeys->setKeyboardType(layout);
        shown->addSubview(madeKeys);
        panel = shown;
    }
    if (window && shown->superview() != window.get())
        window->addSubview(shown);
    else if (window)
        window->bringSubviewToFront(*shown);
    // The accessory rides on top of the keys; an accessory of an earlier input leaves.
    auto accessory = accessoryView.lock();
    // Walks a copy, because removeFromSuperview changes the panel's own list.
    for (const auto& part : std::vector(shown->subviews())) {
        if (!dynamic_cast<KeyboardKeys*>(part.get()) && part != accessory)
            part->removeFromSuperview();
    }
    if (accessory && !leaving) {
        accessory->setFrame(Rect::make(0, 0, end.width(), accessoryHeight));
        if (accessory->superview() != shown.get())
            shown->addSubview(accessory);
    }
    // Relies on the keys being the first subview: they are added when the panel is made, and
    // accessories come after them.
    shown->subviews().front()->setFrame(Rect::make(0, accessoryHeight, end.width(), Device::keyboardHeight()));
    shown->setFrame(begin);
    std::weak_ptr<View> weakPanel = shown;
    View::animate(
        kAnimationDuration, [shown, end] { shown->setFrame(end); },
        [weakPanel, leaving, this](bool finished) {
            auto arrived = weakPanel.lock();
            // If show was called during the slide down, visible is true again and the panel has to
            // stay.
            if (arrived && leaving && finished && !visible)
                arrived->removeFromSuperview();
        });
}

void Keyboard::announce(const char* willName, const char* didName, Rect begin, Rect end)
{
    const Value info(Value::Dictionary {
        { "beginFrame", valueFromRect(begin) },
        { "endFrame", valueFromRect(end) },
        { "animationDuration", Value(kAnimationDuration) },
    });
    // Numbered before the post, so a change made by an observer during it counts as later. If show
    // takes 1 and hide takes 2 after 0.1 s, the timer of show finds 2 at 0.25 s and posts nothing;
    // did-hide follows at 0.35 s.
    const unsigned long long change = ++generation;
    NotificationCenter::defaultCenter().post(willName, this, info);
    RunLoop::main().schedule(kAnimationDuration, [this, change, didName, info] {
        if (change == generation)
            NotificationCenter::defaultCenter().post(didName, this, info);
    });
}

Rect Keyboard::beginFrame(const Notification& notification)
{
    return rectFromValue(notification.userInfo.find("beginFrame"));
}

Rect Keyboard::endFrame(const Notification& notification)
{
    return rectFromValue(notification.userInfo.find("endFrame"));
}

// Gives 0 when the notification carries no duration.
double Keyboard::animationDuration(const Notification& notification)
{
    const Value* duration = notification.userInfo.find("animationDuration");
    return duration ? duration->numberValue() : 0;
}

} // namespace kit
