#include "kit/ui/Keyboard.h"

#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Context.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {

    // The picture of the keys: three rows of letters and a row with the space bar, on the
    // platform's light grey.
    class KeysView final : public View {
    public:
        KeysView() { setBackgroundColor(Color::rgb255(209, 212, 217)); }
        bool drawsContent() const override { return true; }
        void drawRect(Context& context, const Rect&) override
        {
            static const char* rows[] = { "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM" };
            const Rect box = bounds();
            const double gap = 6;
            const double keyWidth = (box.width() - gap * 11) / 10;
            const double keyHeight = std::min(42.0, (box.height() - gap * 5) / 4);
            TextStyle style;
            style.font = Font::systemFont(std::min(22.0, keyHeight * 0.5));
            style.alignment = TextAlignment::center;
            style.numberOfLines = 1;
            for (int row = 0; row < 4; ++row) {
                const double y = gap + row * (keyHeight + gap * 1.5);
                if (row == 3) {
                    drawKey(
                        context, Rect::make(box.midX() - keyWidth * 2.5, y, keyWidth * 5, keyHeight), "space", style);
                    continue;
                }
                const std::string letters = rows[row];
                const double rowWidth = letters.size() * keyWidth + (letters.size() - 1) * gap;
                double x = box.midX() - rowWidth / 2;
                for (char letter : letters) {
                    drawKey(context, Rect::make(x, y, keyWidth, keyHeight), std::string(1, letter), style);
                    x += keyWidth + gap;
                }
            }
        }

    private:
        static void drawKey(Context& context, const Rect& key, const std::string& label, const TextStyle& style)
        {
            context.setFillColor(Color::rgb255(137, 140, 145));
            context.fillPath(Path::roundedRect(key.offsetBy(0, 1), 5));
            context.setFillColor(Color::white());
            context.fillPath(Path::roundedRect(key, 5));
            const double lineHeight = style.font.lineHeight();
            context.drawText(
                label, Rect::make(key.minX(), key.midY() - lineHeight / 2, key.width(), lineHeight), style);
        }
    };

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
        slide(moved, moved, false);
    });
}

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

void Keyboard::show(const std::shared_ptr<View>& accessory)
{
    if (visible && accessory == accessoryView.lock())
        return;
    const Rect begin = visible ? frame() : frameFor(false);
    visible = true;
    accessoryView = accessory;
    accessoryHeight = accessory ? accessory->frame().height() : 0;
    announce(kWillShowNotification, kDidShowNotification, begin, frame());
    slide(begin, frame(), false);
}

void Keyboard::hide()
{
    if (!visible)
        return;
    visible = false;
    announce(kWillHideNotification, kDidHideNotification, frame(), frameFor(false));
    slide(frame(), frameFor(false), true);
}

void Keyboard::slide(Rect begin, Rect end, bool leaving)
{
    auto shown = panel.lock();
    auto window = Application::shared().keyWindow();
    if (!shown && (leaving || !window))
        return;
    if (!shown) {
        shown = std::make_shared<View>(begin);
        shown->setBackgroundColor(Color::clear());
        shown->addSubview(std::make_shared<KeysView>());
        panel = shown;
    }
    if (window && shown->superview() != window.get())
        window->addSubview(shown);
    else if (window)
        window->bringSubviewToFront(*shown);
    // The accessory rides on top of the keys; an accessory of an earlier input leaves.
    auto accessory = accessoryView.lock();
    for (const auto& part : std::vector(shown->subviews())) {
        if (!dynamic_cast<KeysView*>(part.get()) && part != accessory)
            part->removeFromSuperview();
    }
    if (accessory && !leaving) {
        accessory->setFrame(Rect::make(0, 0, end.width(), accessoryHeight));
        if (accessory->superview() != shown.get())
            shown->addSubview(accessory);
    }
    shown->subviews().front()->setFrame(Rect::make(0, accessoryHeight, end.width(), Device::keyboardHeight()));
    shown->setFrame(begin);
    std::weak_ptr<View> weakPanel = shown;
    View::animate(
        kAnimationDuration, [shown, end] { shown->setFrame(end); },
        [weakPanel, leaving, this](bool finished) {
            auto arrived = weakPanel.lock();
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
