/*
 * Shows a list of choices over a backdrop, either sliding up from the bottom edge or as a popover
 * beside a rectangle, and reports the answer by index. The buttons are made once in the
 * constructor; each show lays them out, then puts backdrop and sheet into the window. The backdrop
 * pointer doubles as the visible flag: it blocks a second show, and a dismissal without it does
 * nothing. Dismissing ends in finish, which takes both views out and makes the last delegate call.
 */
#include "kit/ui/ActionSheet.h"

#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/Label.h"
#include "kit/ui/PopoverArrow.h"
#include "kit/ui/Touch.h"
#include "kit/ui/Window.h"

#include <algorithm>

namespace kit {

namespace {

    constexpr double kSheetMargin = 8;
    constexpr double kRowHeight = 57;
    constexpr double kTitleHeight = 44;
    constexpr double kSlideDuration = 0.3;
    constexpr double kSheetFadeDuration = 0.2;
    constexpr double kPopoverWidth = 320;
    const Color kChoiceColor = Color::white(0.97);

    // Taps on the dimmed area around the sheet count as cancel.
    class SheetBackdrop final : public View {
    public:
        explicit SheetBackdrop(Rect frame, ActionSheet& sheet)
            : View(frame)
            , sheet(sheet)
        {
        }
        void touchesEnded(const TouchSet&, const Event&) override
        {
            // A sheet without a cancel choice answers -1 here.
            sheet.dismissWithClickedButtonIndex(sheet.cancelButtonIndex(), true);
        }

    private:
        ActionSheet& sheet; // the sheet removes this backdrop before it goes
    };

    std::shared_ptr<Button> roundedChoice(std::string title, const Color& color, bool bold)
    {
        auto button = std::make_shared<Button>();
        button->setTitle(std::move(title), kControlStateNormal);
        button->setTitleColor(color, kControlStateNormal);
        button->titleLabel().setFont(bold ? Font::boldSystemFont(20) : Font::systemFont(20));
        button->setBackgroundColor(kChoiceColor);
        button->layer().setCornerRadius(12);
        return button;
    }

} // namespace

ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
    std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
    std::vector<std::string> otherButtonTitles)
    : titleLabel(std::make_shared<Label>())
    , sheetDelegate(std::move(delegate))
{
    setBackgroundColor(Color::clear());
    titleLabel->setText(std::move(title));
    titleLabel->setFont(Font::systemFont(13));
    titleLabel->setTextColor(Color::white(0.56));
    titleLabel->setTextAlignment(TextAlignment::center);
    titleLabel->setBackgroundColor(kChoiceColor);
    // The adding order fixes the indices: a destructive choice, two others and cancel get 0, 1, 2
    // and 3. An absent destructive or cancel choice keeps -1.
    if (destructiveButtonTitle)
        destructiveIndex = addButton(std::move(*destructiveButtonTitle), Color::rgb255(255, 59, 48), false);
    for (auto& other : otherButtonTitles)
        addButton(std::move(other), Color::rgb255(0, 122, 255), false);
    if (cancelButtonTitle)
        cancelIndex = addButton(std::move(*cancelButtonTitle), Color::rgb255(0, 122, 255), true);
}

int ActionSheet::addButton(std::string title, const Color& color, bool bold)
{
    // Taken before the button is stored, the index equals its place in buttons. The action keeps
    // this number, so the list must not be reordered or shortened.
    const int index = numberOfButtons();
    auto button = roundedChoice(std::move(title), color, bold);
    // The sheet owns its buttons, so it outlives their actions.
    button->addTarget([this, index](Control&) { buttonTapped(index); }, kControlEventTouchUpInside);
    buttons.push_back(button);
    return index;
}

std::string ActionSheet::buttonTitleAtIndex(int index) const
{
    auto button = buttonAtIndex(index);
    return button ? button->titleForState(kControlStateNormal).value_or("") : std::string();
}

std::shared_ptr<Button> ActionSheet::buttonAtIndex(int index) const
{
    if (index < 0 || index >= numberOfButtons())
        return nullptr;
    return buttons[static_cast<std::size_t>(index)];
}

// Stacks the rows from the top and returns the height used: a title, two choices and cancel give
// 44 + 2 * 57.5 + 8 + 57 = 224. An empty title takes no row.
double ActionSheet::layoutChoices(double width, bool withCancel)
{
    double y = 0;
    if (!titleLabel->text().empty()) {
        titleLabel->setFrame(Rect::make(0, y, width, kTitleHeight));
        addSubview(titleLabel);
        y += kTitleHeight;
    }
    for (int index = 0; index < numberOfButtons(); ++index) {
        if (index == cancelIndex)
            continue;
        buttonAtIndex(index)->setFrame(Rect::make(0, y, width, kRowHeight));
        buttonAtIndex(index)->layer().setCornerRadius(0);
        addSubview(buttonAtIndex(index));
        // The half point between rows lets what lies behind show through as a thin line, since the
        // sheet's own background is clear.
        y += kRowHeight + 0.5;
    }
    // buttonAtIndex gives null for -1, so a sheet without a cancel choice skips this block.
    if (auto cancel = buttonAtIndex(cancelIndex); cancel && withCancel) {
        y += kSheetMargin;
        cancel->setFrame(Rect::make(0, y, width, kRowHeight));
        addSubview(cancel);
        y += kRowHeight;
    }
    layer().setCornerRadius(12);
    return y;
}

void ActionSheet::presentOver(Window& window, const Color& dim)
{
    // shared_from_this needs the sheet to be held by a shared_ptr already. The backdrop goes in
    // first so that the sheet lies above it.
    auto keepAlive = shared_from_this();
    backdrop = std::make_shared<SheetBackdrop>(window.bounds(), *this);
    backdrop->setBackgroundColor(dim);
    window.addSubview(backdrop);
    window.addSubview(keepAlive);
}

void ActionSheet::showInView(View& view)
{
    Window* window = view.window();
    if (backdrop || !window)
        return;
    const Rect screen = window->bounds();
    const double width = screen.width() - 2 * kSheetMargin;
    const double height = layoutChoices(width, true) + kSheetMargin + Device::homeBarHeight();
    presentOver(*window, Color::rgb(0, 0, 0, 0.4));
    // The height includes the bottom margin and the home bar, so the sheet's lower edge meets the
    // window's; moved down by its own height, it starts just below that edge.
    const Rect shown = Rect::make(kSheetMargin, screen.height() - height, width, height);
    setFrame(shown.offsetBy(0, height));
    backdrop->setAlpha(0);
    View::animate(kSlideDuration, [this, shown] {
        setFrame(shown);
        backdrop->setAlpha(1);
    });
}

void ActionSheet::showFromRect(const Rect& rect, View& view, bool animated)
{
    Window* window = view.window();
    if (backdrop || !window)
        return;
    popover = true;
    const Rect screen = window->bounds();
    const Rect anchor = view.convertRectToView(rect, window);
    const double height = layoutChoices(kPopoverWidth, false);
    // Centred on the anchor and held 8 from either side: in a window 1024 wide x runs from 8 to
    // 696, so an anchor centred at 1000 gives 840 and ends at 696. std::clamp needs a window at
    // least 336 wide.
    const double x
        = std::clamp(anchor.midX() - kPopoverWidth / 2, kSheetMargin, screen.width() - kPopoverWidth - kSheetMargin);
    const double gap = PopoverArrow::kHeight;
    // Below is taken if the sheet fits there with the margin; otherwise it goes above the anchor,
    // held at the margin from the top, where a tall sheet may cover the anchor.
    const bool below = anchor.maxY() + gap + height <= screen.height() - kSheetMargin;
    const double y = below ? anchor.maxY() + gap : std::max(kSheetMargin, anchor.minY() - gap - height);
    // The clear backdrop only catches the taps outside the popover.
    presentOver(*window, Color::clear());
    setFrame(Rect::make(x, y, kPopoverWidth, height));
    // The arrow is the sheet's own subview, so it fades with the sheet.
    PopoverArrow* arrow = PopoverArrow::in(*this);
    if (!arrow) {
        auto made = std::make_shared<PopoverArrow>(kChoiceColor, Color::clear());
        addSubview(made);
        arrow = made.get();
    }
    // The anchor is moved into the sheet's own coordinates. The frame and corner radius must be
    // set by now, as both are read here.
    arrow->pointAt(anchor.offsetBy(-x, -y), bounds(), layer().cornerRadius());
    if (!animated)
        return;
    setAlpha(0);
    View::animate(kSheetFadeDuration, [this] { setAlpha(1); });
}

void ActionSheet::buttonTapped(int index)
{
    // The delegate may let go of the sheet during its call, and the dismissal still needs it.
    auto keepAlive = shared_from_this();
    if (auto listener = sheetDelegate.lock())
        listener->actionSheetClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool animated)
{
    if (!backdrop)
        return;
    auto keepAlive = shared_from_this();
    if (auto listener = sheetDelegate.lock())
        listener->actionSheetWillDismissWithButtonIndex(*this, index);
    // finish owns the sheet, so it lives through the animation and through its removal from the
    // window.
    auto finish = [keepAlive, index] {
        auto& sheet = static_cast<ActionSheet&>(*keepAlive);
        sheet.removeFromSuperview();
        if (sheet.backdrop)
            sheet.backdrop->removeFromSuperview();
        // Cleared before the last call, so the delegate finds the sheet no longer visible.
        sheet.backdrop.reset();
        if (auto listener = sheet.sheetDelegate.lock())
            listener->actionSheetDidDismissWithButtonIndex(sheet, index);
    };
    if (!animated) {
        finish();
        return;
    }
    if (popover) {
        View::animate(
            kSheetFadeDuration, [this] { setAlpha(0); }, [finish](bool) { finish(); });
        return;
    }
    // The reverse of the slide in showInView: one height of its own down puts the sheet just past
    // the window's edge.
    const Rect away = frame().offsetBy(0, frame().height());
    View::animate(
        kSlideDuration,
        [this, away] {
            setFrame(away);
            backdrop->setAlpha(0);
        },
        [finish](bool) { finish(); });
}

} // namespace kit
