#include "kit/ui/Keyboard.h"

#include "kit/foundation/RunLoop.h"
#include "kit/ui/Device.h"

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
        const Rect moved = frame();
        announce(kWillShowNotification, kDidShowNotification, moved, moved);
    });
}

Rect Keyboard::frameFor(bool shown) const
{
    const Size screen = Device::screenSize();
    const double height = Device::keyboardHeight() + accessory;
    return Rect::make(0, shown ? screen.height - height : screen.height, screen.width, height);
}

Rect Keyboard::frame() const
{
    return frameFor(true);
}

void Keyboard::show(double accessoryHeight)
{
    if (visible && accessoryHeight == accessory)
        return;
    const Rect begin = visible ? frame() : frameFor(false);
    visible = true;
    accessory = accessoryHeight;
    announce(kWillShowNotification, kDidShowNotification, begin, frame());
}

void Keyboard::hide()
{
    if (!visible)
        return;
    visible = false;
    announce(kWillHideNotification, kDidHideNotification, frame(), frameFor(false));
}

void Keyboard::announce(const char* willName, const char* didName, Rect begin, Rect end)
{
    const Value info(Value::Dictionary {
        { "beginFrame", valueFromRect(begin) },
        { "endFrame", valueFromRect(end) },
        { "animationDuration", Value(kAnimationDuration) },
    });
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

double Keyboard::animationDuration(const Notification& notification)
{
    const Value* duration = notification.userInfo.find("animationDuration");
    return duration ? duration->numberValue() : 0;
}

} // namespace kit
