/*
 * Implements a text piece that sizes itself to what is typed into its hidden field. Typing and
 * `setText` both end in `textDidChange`, which copies the text to the label, resizes the piece,
 * moves the cursor bar and then tells the delegate. Gaining and losing the keyboard start and stop
 * the blinking. Pieces have to come from `create`, because the subviews and handlers are set up
 * only in `build`.
 */
#include "app/filemanager/browser/FileTemplateTextFieldButton.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/ui/Animation.h"

#include <algorithm>

namespace {

constexpr double kLabelX = 18;
constexpr double kLabelHeight = 30;
constexpr double kLeastTextWidth = 10;
constexpr double kLeastWidth = 30;
constexpr double kCursorWidth = 1.5;
constexpr double kCursorHeight = 25;

kit::Font pieceFont()
{
    return popup_resources::font("HelveticaNeue-Light", 16);
}

// `begin` counts from the start of the enclosing group. The forwards fill holds the end value
// after the fade is over.
std::shared_ptr<kit::BasicAnimation> fade(double from, double to, double begin, double duration)
{
    auto animation = std::make_shared<kit::BasicAnimation>("opacity");
    animation->fromValue = from;
    animation->toValue = to;
    animation->beginTime = begin;
    animation->duration = duration;
    animation->timingFunction = kit::TimingFunction::linear();
    animation->fillMode = kit::FillMode::forwards;
    animation->removedOnCompletion = false;
    return animation;
}

} // namespace

std::shared_ptr<FileTemplateTextFieldButton> FileTemplateTextFieldButton::create(
    std::shared_ptr<kit::View> keyboardToolbar, std::weak_ptr<FileTemplateTextFieldButtonDelegate> delegate)
{
    // `build` calls `shared_from_this`, which works only once a `shared_ptr` owns the piece, so
    // this cannot be done in the constructor.
    auto piece = std::make_shared<FileTemplateTextFieldButton>();
    piece->delegate = std::move(delegate);
    piece->build(std::move(keyboardToolbar));
    return piece;
}

FileTemplateTextFieldButton::FileTemplateTextFieldButton()
    : Button(kit::Rect::make(-10, 0, 40, 40))
{
    setBackgroundColor(kit::Color::clear());
}

void FileTemplateTextFieldButton::build(std::shared_ptr<kit::View> keyboardToolbar)
{
    // The handlers hold the piece weakly: it owns the field and its own targets, and a strong
    // capture would keep it alive forever.
    std::weak_ptr<FileTemplateTextFieldButton> weak
        = std::static_pointer_cast<FileTemplateTextFieldButton>(shared_from_this());
    field = std::make_shared<kit::TextField>();
    field->setAlpha(0);
    field->setText(" ");
    field->setAutocorrectionType(kit::TextAutocorrectionType::no);
    field->setInputAccessoryView(std::move(keyboardToolbar));
    field->setDelegate(std::weak_ptr<kit::TextFieldDelegate>(weak.lock()));
    field->addTarget(
        [weak](kit::Control&) {
            if (auto self = weak.lock())
                self->textDidChange();
        },
        kit::kControlEventEditingChanged);
    addSubview(field);

    visibleText = std::make_shared<kit::Label>();
    visibleText->setFont(pieceFont());
    visibleText->setTextColor(kit::Color::white());
    visibleText->setTextAlignment(kit::TextAlignment::left);
    visibleText->setUserInteractionEnabled(false);
    addSubview(visibleText);

    cursorBar = std::make_shared<kit::View>(kit::Rect::make(0, 0, kCursorWidth, kCursorHeight));
    cursorBar->setBackgroundColor(kit::Color::white());
    cursorBar->setAlpha(0);
    cursorBar->setUserInteractionEnabled(false);
    addSubview(cursorBar);

    addTarget(
        [weak](kit::Control&) {
            if (auto self = weak.lock())
                self->activate();
        },
        kit::kControlEventTouchUpInside);
}

std::string FileTemplateTextFieldButton::text() const
{
    const std::string& hidden = field->text();
    // Drops the leading space: " ab" gives "ab" and " " gives "". The empty case is handled apart
    // because `substr(1)` throws on an empty string.
    return hidden.empty() ? std::string() : hidden.substr(1);
}

void FileTemplateTextFieldButton::setText(const std::string& text)
{
    field->setText(" " + text);
    textDidChange();
}

void FileTemplateTextFieldButton::activate()
{
    // The delegate may let go of the piece during the call, so a local reference keeps it alive
    // until the method returns.
    auto keepAlive = shared_from_this();
    field->becomeFirstResponder();
    if (auto owner = delegate.lock())
        owner->textFieldButtonDidBecomeActive(*this);
}

void FileTemplateTextFieldButton::textDidChange()
{
    auto keepAlive = shared_from_this();
    const std::string shown = text();
    visibleText->setText(shown);
    const double textWidth = std::max(FMSDCont::shared().sizeOfString(shown, pieceFont()).width, kLeastTextWidth);
    kit::Rect box = frame();
    // The 36 is the label's inset of 18 on both sides: a text 50 wide makes a piece of 86, and an
    // empty one, measured as 10, makes 46.
    box.size.width = std::max(textWidth + 36, kLeastWidth);
    setFrame(box);
    visibleText->setFrame(kit::Rect::make(kLabelX, (box.height() - kLabelHeight) / 2, textWidth, kLabelHeight));
    // The cursor is placed from the label's text and frame, so both must be set first. The
    // delegate comes last and sees the final width.
    placeCursor();
    if (auto owner = delegate.lock())
        owner->textFiledButtonDidChange(*this);
}

void FileTemplateTextFieldButton::layoutSubviews()
{
    Button::layoutSubviews();
    field->setFrame(kit::Rect::make(0, 0, 100, bounds().height()));
    placeCursor();
}

void FileTemplateTextFieldButton::placeCursor()
{
    const kit::Rect label = visibleText->frame();
    // With text the cursor stands at the label's right edge, for a width of 50 at 18 + 50 = 68. An
    // empty label is still 10 wide, and the cursor stands in its middle, at 23.
    const double x = visibleText->text().empty() ? label.midX() : label.maxX();
    cursorBar->setFrame(kit::Rect::make(x, (bounds().height() - kCursorHeight) / 2, kCursorWidth, kCursorHeight));
}

bool FileTemplateTextFieldButton::textFieldShouldChangeCharactersInRange(
    kit::TextField&, kit::TextRange range, const std::string&)
{
    // With " ab" in the field, backspace at the end has location 2 and is allowed. With only " "
    // it has location 0, so the space stays and the delegate hears of a delete.
    if (range.location != 0)
        return true;
    auto keepAlive = shared_from_this();
    if (auto owner = delegate.lock())
        owner->textFieldButtonDelete(*this);
    return false;
}

bool FileTemplateTextFieldButton::textFieldShouldReturn(kit::TextField& textField)
{
    textField.resignFirstResponder();
    return false;
}

void FileTemplateTextFieldButton::textFieldDidBeginEditing(kit::TextField&)
{
    animateCursor();
}

void FileTemplateTextFieldButton::textFieldDidEndEditing(kit::TextField&)
{
    stopAnimatingCursor();
}

void FileTemplateTextFieldButton::animateCursor()
{
    auto blink = std::make_shared<kit::AnimationGroup>();
    // One round lasts 1.2 seconds: fade in until 0.3, fully visible until 0.5, fade out until 0.9,
    // then dark until the next round.
    blink->animations = { fade(0, 1, 0, 0.3), fade(1, 0, 0.5, 0.4) };
    blink->duration = 1.2;
    blink->repeatCount = kit::Animation::kRepeatForever;
    blink->fillMode = kit::FillMode::forwards;
    blink->removedOnCompletion = false;
    cursorBar->layer().addAnimation(blink, kCursorAnimationKey);
}

void FileTemplateTextFieldButton::stopAnimatingCursor()
{
    cursorBar->layer().removeAnimation(kCursorAnimationKey);
    // With the animation gone the bar shows its own alpha, which must be 0 while the piece is not
    // being edited.
    cursorBar->setAlpha(0);
}
