/*
 * Builds a message panel, lays it out by hand and runs its life from showing to dismissal. The
 * parts are placed from top to bottom when the alert is shown, inside a dimmed view on the key
 * window. The weak reference to that dimmed view is the sole mark of being visible, and showing
 * and dismissing both test it first. A tap passes through the clicked report to the dismissal,
 * which may fade and then ends in one step that detaches the views. These steps hold the alert
 * strongly while they call the delegate, which may drop the last outside reference.
 */
#include "kit/ui/AlertView.h"

#include "kit/graphics/Context.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Window.h"

#include <algorithm>

namespace kit {

namespace {

    constexpr double kAlertMargin = 16;
    constexpr double kButtonHeight = 44;
    constexpr double kFieldHeight = 29;
    constexpr double kCornerRadius = 12;
    constexpr double kAlertFadeDuration = 0.2;
    const Color kButtonBlue = Color::rgb255(0, 122, 255);

} // namespace

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
    std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : View(Rect::make(0, 0, kWidth, 0))
    , titleLabel(std::make_shared<Label>())
    , messageLabel(std::make_shared<Label>())
    , alertDelegate(std::move(delegate))
{
    // The view's own background stays clear so that the corners outside the rounded panel painted
    // in drawRect show the backdrop.
    setBackgroundColor(Color::clear());
    setOpaque(false);
    titleLabel->setText(std::move(title));
    titleLabel->setFont(Font::boldSystemFont(17));
    titleLabel->setTextAlignment(TextAlignment::center);
    titleLabel->setNumberOfLines(0);
    titleLabel->setLineBreakMode(LineBreakMode::wordWrap);
    messageLabel->setText(std::move(message));
    messageLabel->setFont(Font::systemFont(13));
    messageLabel->setTextAlignment(TextAlignment::center);
    messageLabel->setNumberOfLines(0);
    messageLabel->setLineBreakMode(LineBreakMode::wordWrap);
    addSubview(titleLabel);
    addSubview(messageLabel);
    if (cancelButtonTitle) {
        // Cancel is added before the others, which gives it index 0; without a cancel title
        // cancelIndex stays -1 and the others start at 0.
        cancelIndex = addButtonWithTitle(std::move(*cancelButtonTitle));
        buttons.back()->titleLabel().setFont(Font::boldSystemFont(17));
    }
    for (auto& other : otherButtonTitles)
        addButtonWithTitle(std::move(other));
}

AlertView::~AlertView() = default;

const std::string& AlertView::title() const
{
    return titleLabel->text();
}

const std::string& AlertView::message() const
{
    return messageLabel->text();
}

void AlertView::setAlertViewStyle(AlertViewStyle style)
{
    inputStyle = style;
    // A style change discards the old inputs together with their text, even when the new style has
    // as many. The new ones get their real positions in placeParts.
    for (const auto& field : fields)
        field->removeFromSuperview();
    fields.clear();
    const int count = style == AlertViewStyle::standard ? 0 : (style == AlertViewStyle::loginAndPasswordInput ? 2 : 1);
    for (int i = 0; i < count; ++i) {
        auto field = std::make_shared<TextField>(Rect::make(0, 0, kWidth - 2 * kAlertMargin, kFieldHeight));
        field->setBorderStyle(TextBorderStyle::line);
        field->setBackgroundColor(Color::white());
        field->setFont(Font::systemFont(13));
        // In the login style only the second input, the password, hides its text.
        field->setSecureTextEntry(style == AlertViewStyle::secureTextInput || i == 1);
        field->addTarget([this](Control&) { updateFirstOtherButton(); }, kControlEventEditingChanged);
        addSubview(field);
        fields.push_back(field);
    }
}

std::shared_ptr<TextField> AlertView::textFieldAtIndex(int index) const
{
    if (index < 0 || index >= static_cast<int>(fields.size()))
        return nullptr;
    return fields[static_cast<std::size_t>(index)];
}

int AlertView::addButtonWithTitle(std::string title)
{
    // The count before the push is the new button's position in the list. The action captures this
    // number, so buttons must not be reordered or removed later.
    const int index = numberOfButtons();
    auto button = std::make_shared<Button>();
    button->setTitle(std::move(title), kControlStateNormal);
    button->setTitleColor(kButtonBlue, kControlStateNormal);
    button->setTitleColor(Color::white(0.6), kControlStateDisabled);
    button->titleLabel().setFont(Font::systemFont(17));
    // The alert owns its buttons, so it outlives their actions (and may not be shared yet here).
    button->addTarget([this, index](Control&) { buttonTapped(index); }, kControlEventTouchUpInside);
    buttons.push_back(button);
    addSubview(button);
    return index;
}

std::string AlertView::buttonTitleAtIndex(int index) const
{
    auto button = buttonAtIndex(index);
    return button ? button->titleForState(kControlStateNormal).value_or("") : std::string();
}

std::shared_ptr<Button> AlertView::buttonAtIndex(int index) const
{
    if (index < 0 || index >= numberOfButtons())
        return nullptr;
    return buttons[static_cast<std::size_t>(index)];
}

// With cancel at 0 and two others this gives 1, without a cancel button 0, and with cancel alone
// -1, which buttonAtIndex turns into null.
int AlertView::firstOtherButtonIndex() const
{
    for (int index = 0; index < numberOfButtons(); ++index) {
        if (index != cancelIndex)
            return index;
    }
    return -1;
}

bool AlertView::sideBySide() const
{
    return numberOfButtons() == 2;
}

// Moves y down the panel as parts are placed and makes its final value the panel's height. With a
// title 20 high, a message 16 high, no inputs and two buttons, y goes from 20 to 44 and 64, the
// margin makes it 80, and the button row ends the panel at 124.
void AlertView::placeParts()
{
    const double textWidth = kWidth - 2 * kAlertMargin;
    double y = kAlertMargin + 4;
    for (const auto& label : { titleLabel, messageLabel }) {
        // An empty text gets a frame of no height and adds no gap, so the next part moves up into
        // its place.
        if (label->text().empty()) {
            label->setFrame(Rect::make(kAlertMargin, y, textWidth, 0));
            continue;
        }
        const Size size = label->sizeThatFits({ textWidth, 0 });
        label->setFrame(Rect::make(kAlertMargin, y, textWidth, size.height));
        y += size.height + 4;
    }
    for (const auto& field : fields) {
        y += 6;
        field->setFrame(Rect::make(kAlertMargin, y, textWidth, kFieldHeight));
        y += kFieldHeight;
    }
    y += kAlertMargin;
    // Stacked buttons list the others first and cancel last, as the eye reads down to leave.
    std::vector<int> order;
    for (int index = 0; index < numberOfButtons(); ++index) {
        if (index != cancelIndex)
            order.push_back(index);
    }
    // The order holds button indices, not positions. Cancel 0 with one other gives 0, 1, so cancel
    // stands on the left; cancel 0 with two others gives 1, 2, 0 from top to bottom.
    if (cancelIndex >= 0 && sideBySide())
        order.insert(order.begin(), cancelIndex);
    else if (cancelIndex >= 0)
        order.push_back(cancelIndex);
    if (sideBySide()) {
        // Each of the two takes half the width: the first starts at x 0, the second at 142.
        for (std::size_t i = 0; i < order.size(); ++i)
            buttons[static_cast<std::size_t>(order[i])]->setFrame(
                Rect::make(i * kWidth / 2, y, kWidth / 2, kButtonHeight));
        y += kButtonHeight;
    } else {
        for (int index : order) {
            buttons[static_cast<std::size_t>(index)]->setFrame(Rect::make(0, y, kWidth, kButtonHeight));
            y += kButtonHeight;
        }
    }
    setBounds(Rect::make(0, 0, kWidth, y));
}

void AlertView::updateFirstOtherButton()
{
    auto button = buttonAtIndex(firstOtherButtonIndex());
    // Without inputs the delegate is not asked and the button keeps its state. With inputs but no
    // delegate the button is enabled.
    if (!button || fields.empty())
        return;
    auto listener = alertDelegate.lock();
    button->setEnabled(!listener || listener->alertViewShouldEnableFirstOtherButton(*this));
}

void AlertView::show()
{
    if (isVisible())
        return;
    auto window = Application::shared().keyWindow();
    // Without a key window nothing is shown and the delegate hears nothing.
    if (!window)
        return;
    auto keepAlive = shared_from_this();
    // This report comes before the layout, so buttons or inputs the delegate adds in it are still
    // placed and counted in the height.
    if (auto listener = alertDelegate.lock())
        listener->willPresentAlertView(*this);
    placeParts();
    setNeedsLayout();
    const Rect screen = window->bounds();
    auto dimmed = std::make_shared<View>(screen);
    dimmed->setBackgroundColor(Color::rgb(0, 0, 0, 0.4));
    window->addSubview(dimmed);
    dimmed->addSubview(keepAlive);
    // From here on isVisible is true. The reference is weak because the backdrop holds the alert,
    // and a strong one back would form a cycle.
    backdrop = dimmed;
    // With inputs the alert is centred in the space above the keyboard: on a screen 480 high with
    // a keyboard of 216 the centre lies at y 132 instead of 240.
    const double keyboardTop = fields.empty() ? screen.height() : screen.height() - Device::keyboardHeight();
    setCenter({ screen.midX(), keyboardTop / 2 });
    // The delegate is asked once before any edit, so the button starts in the right state for the
    // initial text.
    updateFirstOtherButton();
    if (!fields.empty())
        fields.front()->becomeFirstResponder();
    dimmed->setAlpha(0);
    // The completion holds the alert weakly: if it was dismissed and released during the fade, no
    // did-present report follows.
    std::weak_ptr<View> weakSelf = keepAlive;
    View::animate(
        kAlertFadeDuration, [dimmed] { dimmed->setAlpha(1); },
        [weakSelf](bool) {
            if (auto self = weakSelf.lock())
                if (auto listener = static_cast<AlertView&>(*self).alertDelegate.lock())
                    listener->didPresentAlertView(static_cast<AlertView&>(*self));
        });
}

void AlertView::buttonTapped(int index)
{
    auto keepAlive = shared_from_this();
    if (auto listener = alertDelegate.lock())
        listener->alertViewClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool animated)
{
    // An alert that is not showing has no backdrop, so the call ends here without reports.
    auto dimmed = backdrop.lock();
    if (!dimmed)
        return;
    auto keepAlive = shared_from_this();
    if (auto listener = alertDelegate.lock())
        listener->alertViewWillDismissWithButtonIndex(*this, index);
    for (const auto& field : fields)
        field->resignFirstResponder();
    if (!animated) {
        finishDismiss(index);
        return;
    }
    // The completion holds the alert strongly, so the last step and its report still happen when
    // the owner lets go during the fade.
    View::animate(
        kAlertFadeDuration, [dimmed] { dimmed->setAlpha(0); },
        [keepAlive, index](bool) { static_cast<AlertView&>(*keepAlive).finishDismiss(index); });
}

void AlertView::finishDismiss(int index)
{
    // The first call to get here clears the backdrop, so a second dismissal that was already
    // fading stops at this test and did-dismiss is reported once.
    auto dimmed = backdrop.lock();
    if (!dimmed)
        return;
    auto keepAlive = shared_from_this();
    removeFromSuperview();
    dimmed->removeFromSuperview();
    // Cleared before the report, so the delegate sees the alert as no longer visible and may show
    // it again from there.
    backdrop.reset();
    if (auto listener = alertDelegate.lock())
        listener->alertViewDidDismissWithButtonIndex(*this, index);
}

void AlertView::drawRect(Context& context, const Rect&)
{
    const Rect box = bounds();
    const Path panel = Path::roundedRect(box, kCornerRadius);
    context.setFillColor(Color::white(0.97));
    context.fillPath(panel);
    context.setStrokeColor(Color::white(0.8));
    context.setLineWidth(0.5);
    // Returning here also protects the search below, which would dereference the end of an empty
    // list.
    if (buttons.empty())
        return;
    const double top = std::min_element(buttons.begin(), buttons.end(),
        [](const auto& a, const auto& b) { return a->frame().minY() < b->frame().minY(); })
                           ->get()
                           ->frame()
                           .minY();
    // A line runs along the top edge of each button. For a pair these join into one line across
    // the panel, and the upright line below starts from that same height.
    for (const auto& button : buttons)
        context.strokeLine(
            { button->frame().minX(), button->frame().minY() }, { button->frame().maxX(), button->frame().minY() });
    if (sideBySide())
        context.strokeLine({ box.midX(), top }, { box.midX(), box.maxY() });
}

} // namespace kit
