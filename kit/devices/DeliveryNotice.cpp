/*
 * Builds a dark card from two stacked labels and runs its short life on the key window. The
 * constructor sizes the card from its text: each label is measured at the card's width, the path
 * goes below the title, and the card's height follows from the path's lower edge. `show` then
 * places the finished card, fades it in and leaves its removal to the completion of a second,
 * delayed fade.
 */
#include "kit/devices/DeliveryNotice.h"

#include "kit/foundation/Log.h"
#include "kit/ui/Application.h"
#include "kit/ui/Label.h"
#include "kit/ui/Window.h"

#include <algorithm>

namespace kit {

namespace {

    constexpr double kMaxWidth = 520;
    constexpr double kSideMargin = 16;
    constexpr double kBottomMargin = 40;
    constexpr double kPadding = 12;
    constexpr double kLineGap = 4;

    // The label starts with no height and is measured only after font, wrapping and text are set,
    // since all three decide the height. The caller moves it down from y 0.
    std::shared_ptr<Label> makeLabel(const std::string& text, Font font, Color color, double width)
    {
        auto label = std::make_shared<Label>(Rect::make(kPadding, 0, width - 2 * kPadding, 0));
        label->setBackgroundColor(Color::clear());
        label->setFont(std::move(font));
        label->setTextColor(color);
        label->setNumberOfLines(0);
        // A path has no spaces to break at: it breaks anywhere rather than running off the card.
        label->setLineBreakMode(LineBreakMode::charWrap);
        label->setText(text);
        const Size fits = label->sizeThatFits({ width - 2 * kPadding, 0 });
        label->setFrame(Rect::make(kPadding, 0, width - 2 * kPadding, fits.height));
        return label;
    }

} // namespace

DeliveryNotice::DeliveryNotice(const std::string& titleText, const std::string& pathText, double width)
    : View(Rect::make(0, 0, width, 0))
{
    setBackgroundColor(Color::white(0, 0.85));
    layer().setCornerRadius(10);
    setUserInteractionEnabled(false);
    title = makeLabel(titleText, Font::boldSystemFont(15), Color::white(), width);
    path = makeLabel(pathText, Font::systemFont(13), Color::white(0.85), width);
    // The title moves first because the path's place is read from it. A title 18 high spans 12 to
    // 30, so the path starts at 34.
    title->setFrame(title->frame().offsetBy(0, kPadding));
    path->setFrame(path->frame().offsetBy(0, title->frame().maxY() + kLineGap));
    addSubview(title);
    addSubview(path);
    setFrame(Rect::make(0, 0, width, path->frame().maxY() + kPadding));
}

void DeliveryNotice::show(const std::string& title, const std::string& path)
{
    logInfo(title + ": " + path);
    const auto window = Application::shared().keyWindow();
    if (!window)
        return;
    const Rect area = window->bounds();
    // A window 375 wide gives a card of 343; one 1024 wide stops at 520.
    const double width = std::min(kMaxWidth, area.width() - 2 * kSideMargin);
    auto notice = std::make_shared<DeliveryNotice>(title, path, width);
    notice->setFrame(
        notice->frame().offsetBy(area.midX() - width / 2, area.maxY() - kBottomMargin - notice->frame().height()));
    notice->setAlpha(0);
    // The window holds the notice while it shows; a window that goes first takes it along.
    window->addSubview(notice);
    // Held weakly, so a notice already gone with its window is simply skipped by the completion.
    std::weak_ptr<DeliveryNotice> shown = notice;
    DeliveryNotice* faded = notice.get(); // the animation blocks run inside `animate`
    View::animate(kFadeDuration, [faded] { faded->setAlpha(1); });
    View::animate(
        kFadeDuration, kShownSeconds, 0, [faded] { faded->setAlpha(0); },
        [shown](bool) {
            if (auto held = shown.lock())
                held->removeFromSuperview();
        });
}

} // namespace kit
