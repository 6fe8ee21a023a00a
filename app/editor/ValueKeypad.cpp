/*
 * Builds a grid of twelve keys and turns each tap into an edit of the value that the subject
 * source currently supplies. Every key goes through keyButtonPressed, which fetches the subject,
 * changes a copy of its value, stores it back and then has the label and the two special keys
 * follow. Holding backspace feeds the same path from a timer that shortens its own delay.
 * Callbacks hold the keypad weakly, since the keypad owns the keys and the timer token that hold
 * them.
 */
#include "app/editor/ValueKeypad.h"

#include "app/foundation/PopupResources.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/ui/ControlEvents.h"
#include "kit/ui/LongPressGestureRecognizer.h"

namespace {

constexpr const char* kKeyFont = "HelveticaNeue-Light";

using popup_resources::productText;

std::optional<kit::Image> keyBackground(bool pressed)
{
    const auto image = StaticDataContainer::shared().imageNamed(pressed ? "keyboardButtonPressed.png" : "keyboardButton.png");
    return image ? std::optional(image->stretchable(4, 4)) : std::nullopt;
}

kit::Font keyFont(double size)
{
    return kit::Font::named(kKeyFont, size).value_or(kit::Font::systemFont(size));
}

kit::Color keyTitleColour()
{
    return kit::Color::white().withAlpha(0.8);
}

// Where a key sits: (column, row).
std::pair<int, int> cell(int tag, bool landscape)
{
    // Digits 1 to 9 fill a 3 by 3 block row by row: tag 6 gives column 5 % 3 = 2 and row 5 / 3 =
    // 1.
    if (tag >= 1 && tag <= 9)
        return { (tag - 1) % 3, (tag - 1) / 3 };
    // The remaining keys run in the order fraction, 0, backspace. Upright they form the bottom
    // row, at (0, 3), (1, 3) and (2, 3); in landscape they form the right column, at (3, 0), (3,
    // 1) and (3, 2).
    const int special = tag == ValueKeypad::kFractionTag ? 0 : tag == 0 ? 1 : 2;
    return landscape ? std::pair { 3, special } : std::pair { special, 3 };
}

} // namespace

std::shared_ptr<ValueKeypad> ValueKeypad::make(
    double width, double rowHeight, bool landscape, ValueSubjectSource subject)
{
    // Construction has two steps because build calls shared_from_this, which needs a shared_ptr
    // that already owns the keypad.
    std::shared_ptr<ValueKeypad> keypad(
        new ValueKeypad({ 0, 0, width, rowHeight * (landscape ? 3 : 4) }, std::move(subject)));
    keypad->build(rowHeight, landscape);
    return keypad;
}

ValueKeypad::ValueKeypad(const kit::Rect& frame, ValueSubjectSource subject)
    : kit::View(frame)
    , subject(std::move(subject))
{
}

void ValueKeypad::build(double rowHeight, bool landscape)
{
    const double keyWidth = frame().size.width / (landscape ? 4 : 3);
    const std::weak_ptr<ValueKeypad> weak = std::static_pointer_cast<ValueKeypad>(shared_from_this());
    // Tags 0 to 9 are the digits, 10 is backspace and 11 the fraction key. The tag is also the
    // index into keys, so key(tag) needs no search.
    for (int tag = 0; tag < 12; ++tag) {
        const auto [column, row] = cell(tag, landscape);
        auto key = makeKey(tag, { column * keyWidth, row * rowHeight, keyWidth, rowHeight });
        key->addTarget(
            [weak, tag](kit::Control&) {
                if (const auto self = weak.lock())
                    self->keyButtonPressed(tag);
            },
            kit::kControlEventTouchUpInside);
        // A separator marks a key's left edge, so the first column gets none.
        if (column > 0) {
            auto separator = std::make_shared<kit::View>(kit::Rect { column * keyWidth, row * rowHeight, 1, rowHeight });
            separator->setBackgroundColor(kit::Color::black());
            addSubview(separator);
        }
        keys[static_cast<std::size_t>(tag)] = key;
    }
    // The row lines are added after all the keys so that they lie on top of them.
    for (int row = 1; row < (landscape ? 3 : 4); ++row) {
        auto line = std::make_shared<kit::View>(kit::Rect { 0, row * rowHeight, frame().size.width, 1 });
        line->setBackgroundColor(kit::Color::black());
        addSubview(line);
    }
    // The special keys must already be in keys here, and their labels must exist before anything
    // calls textUpdated, which writes to them.
    makeSpecial(key(kFractionTag), specialLabels[0], 30, "", productText("fractions"));
    makeSpecial(key(kBackspaceTag), specialLabels[1], 22, "⌫", productText("backspace"));
    auto longPress = std::make_shared<kit::LongPressGestureRecognizer>([weak](kit::GestureRecognizer& recognizer) {
        const auto self = weak.lock();
        if (!self)
            return;
        // Other recognizer states, such as movement during the hold, leave the repeat running.
        if (recognizer.state() == kit::GestureRecognizerState::began)
            self->beginBackspaceRepeat();
        else if (recognizer.state() == kit::GestureRecognizerState::ended
            || recognizer.state() == kit::GestureRecognizerState::cancelled)
            self->endBackspaceRepeat();
    });
    key(kBackspaceTag).addGestureRecognizer(longPress);
}

std::shared_ptr<kit::Button> ValueKeypad::makeKey(int tag, const kit::Rect& frame)
{
    auto key = std::make_shared<kit::Button>(frame);
    key->setTag(tag);
    key->setBackgroundImage(keyBackground(false), kit::kControlStateNormal);
    key->setBackgroundImage(keyBackground(true), kit::kControlStateHighlighted);
    key->setTitleColor(keyTitleColour(), kit::kControlStateNormal);
    key->setTitleColor(kit::Color::black(), kit::kControlStateHighlighted);
    if (tag <= 9) {
        key->setTitle(std::to_string(tag), kit::kControlStateNormal);
        key->titleLabel().setFont(keyFont(24));
    }
    addSubview(key);
    return key;
}

void ValueKeypad::makeSpecial(
    kit::Button& key, SpecialLabels& labels, double upperFontSize, const std::string& upper, const std::string& lower)
{
    // The disabled state uses the ordinary background, so a fraction key that is switched off
    // loses its mark and caption but not its look.
    key.setBackgroundImage(keyBackground(false), kit::kControlStateDisabled);
    const double width = key.frame().size.width;
    const double height = key.frame().size.height;
    // The two labels overlap on purpose: the upper covers 0 to 0.8 of the height and the lower 0.6
    // to 1. On a key 50 high that is 0 to 40 and 30 to 50.
    labels.upper = std::make_shared<kit::Label>(kit::Rect { 0, 0, width, 0.8 * height });
    labels.upper->setFont(keyFont(upperFontSize));
    labels.upper->setText(upper);
    labels.lower = std::make_shared<kit::Label>(kit::Rect { 0, 0.6 * height, width, 0.4 * height });
    labels.lower->setFont(kit::Font::systemFont(14));
    labels.lower->setText(lower);
    for (auto* label : { labels.upper.get(), labels.lower.get() }) {
        label->setTextAlignment(kit::TextAlignment::center);
        label->setBackgroundColor(kit::Color::clear());
        // Touches must pass through the labels to the key beneath.
        label->setUserInteractionEnabled(false);
    }
    key.addSubview(labels.upper);
    key.addSubview(labels.lower);
    // The slot is found by address, so labels has to be an element of specialLabels: the first is
    // the fraction key and anything else counts as backspace.
    const int slot = &labels == &specialLabels[0] ? 0 : 1;
    const std::weak_ptr<ValueKeypad> weak = std::static_pointer_cast<ValueKeypad>(shared_from_this());
    key.addTarget(
        [weak, slot](kit::Control&) {
            if (const auto self = weak.lock())
                self->pressLook(slot, true);
        },
        kit::kControlEventTouchDown);
    key.addTarget(
        [weak, slot](kit::Control&) {
            if (const auto self = weak.lock())
                self->pressLook(slot, false);
        },
        kit::kControlEventTouchUpInside | kit::kControlEventTouchUpOutside);
    // Sets the labels' first text colours, which nothing above has done.
    pressLook(slot, false);
}

void ValueKeypad::pressLook(int slot, bool down)
{
    auto& key = this->key(slot == 0 ? kFractionTag : kBackspaceTag);
    // Both states get the same picture, so the look follows the touch events together with the
    // label colours and not the button's own highlighting.
    key.setBackgroundImage(keyBackground(down), kit::kControlStateNormal);
    key.setBackgroundImage(keyBackground(down), kit::kControlStateHighlighted);
    auto& labels = specialLabels[static_cast<std::size_t>(slot)];
    labels.upper->setTextColor(down ? kit::Color::black() : keyTitleColour());
    labels.lower->setTextColor(down ? kit::Color::black() : kit::Color::white().withAlpha(0.5));
}

void ValueKeypad::keyButtonPressed(int tag)
{
    // The subject is fetched anew for each key, so an edit goes to the object that is current now.
    // Without one the key does nothing.
    const auto edited = subject();
    if (!edited)
        return;
    // Any key ends computed mode; the first one replaces the measured value.
    if (edited->hasComputedMode()) {
        // The measured value is emptied before computed mode ends, so a digit typed now starts a
        // new value instead of extending the measured one.
        if (edited->computed())
            edited->setValue({});
        edited->setComputed(false);
    }
    // This is a copy; the edits below reach the object only through setValue.
    auto value = edited->value();
    const auto text = edited->text();
    // The first key replaces the no-value mark.
    if (text == "?")
        value.clear();
    if (tag >= 0 && tag <= 9)
        value.append(std::to_string(tag));
    else if (tag == kBackspaceTag && !text.empty())
        value.backspace();
    else if (tag == kFractionTag && text.find('/') == std::string::npos)
        value.fraction();
    edited->setValue(std::move(value));
    // Deleting the last typed character brings the measured value back.
    if (tag == kBackspaceTag && edited->hasComputedMode() && edited->text() == "?") {
        edited->setComputed(true);
        edited->relabel();
    }
    textUpdated();
}

void ValueKeypad::textUpdated()
{
    const auto edited = subject();
    if (!edited)
        return;
    edited->relabel();
    updateBackspaceKey(*edited);
    updateFractionKey(*edited);
    // An arc refreshes once more, after its keys, as its label may have been queued meanwhile.
    if (edited->hasComputedMode())
        edited->relabel();
}

void ValueKeypad::updateBackspaceKey(const ValueSubject& edited)
{
    const auto text = edited.text();
    if (text.empty()) {
        // With nothing to delete, both the symbol and the caption disappear, but the key stays
        // enabled.
        backspaceDescription().setText("");
        backspaceTitle().setAlpha(0);
        return;
    }
    backspaceTitle().setAlpha(1);
    const char* key = "backspace";
    if (edited.hasComputedMode()) {
        const auto value = edited.value();
        const auto& first = value.stringForFractionIndex(0);
        // The caption tells what the next press does in computed mode's terms: a measured value is
        // cleared, a single typed character such as 7 gives way to the measured value, and 75
        // merely loses its 5.
        if (edited.computed())
            key = "clear";
        else if (value.fractionCount() == 1 && first && first->size() == 1)
            key = "default";
    } else if (text == "?") {
        key = "clear";
    }
    backspaceDescription().setText(productText(key));
}

void ValueKeypad::updateFractionKey(const ValueSubject& edited)
{
    static constexpr std::array<const char*, 3> kFeetMarks { "-", ".", "/" };
    static constexpr std::array<const char*, 2> kMarks { ".", "/" };
    // The step is the number of parts beyond the first. Counts of 0 and 1 both give 0, so an empty
    // value offers the same mark as one with a single part.
    const std::int64_t step = std::max<std::int64_t>(edited.value().fractionCount() - 1, 0);
    const char* mark = [&]() -> const char* {
        // A measured value takes no fraction.
        if (edited.computed())
            return nullptr;
        // With feet and inches, one to three parts offer "-", "." and "/" in turn, and four parts
        // give step 3, which disables the key. Otherwise two marks are offered and three parts
        // disable it.
        if (edited.feetAndInches())
            return step < 3 ? kFeetMarks[static_cast<std::size_t>(step)] : nullptr;
        return step < 2 ? kMarks[static_cast<std::size_t>(step)] : nullptr;
    }();
    key(kFractionTag).setEnabled(mark != nullptr);
    fractionTitle().setText(mark ? mark : "");
    fractionDescription().setText(mark ? productText("fraction") : "");
}

void ValueKeypad::beginBackspaceRepeat()
{
    longPressDown = true;
    // Each hold starts slowly again, whatever speed the previous one reached.
    longPressDownSpeed = kFirstRepeatSpeed;
    forceBackspaceDown();
}

void ValueKeypad::endBackspaceRepeat()
{
    longPressDown = false;
    // Cancelling drops the deletion that is already scheduled. The panel also calls this on
    // closing and on a change of owner, when no repeat may be running.
    repeat.cancel();
    repeat = {};
    // Puts the released look back here, so it does not depend on the key receiving a touch-up.
    pressLook(1, false);
}

void ValueKeypad::forceBackspaceDown()
{
    keyButtonPressed(kBackspaceTag);
    // Checked after the deletion, so nothing more is scheduled if the hold ended while the key was
    // being handled.
    if (!longPressDown)
        return;
    const std::weak_ptr<ValueKeypad> weak = std::static_pointer_cast<ValueKeypad>(shared_from_this());
    // The speed is in deletions per second: 5 waits 0.2 s, 6 about 0.17 s. It is raised only after
    // the delay is set and stops at 31, about 0.03 s.
    repeat = kit::dispatchAfter(1.0 / longPressDownSpeed, [weak] {
        if (const auto self = weak.lock())
            self->forceBackspaceDown();
    });
    if (longPressDownSpeed < kMaxRepeatSpeed)
        longPressDownSpeed += 1;
}
