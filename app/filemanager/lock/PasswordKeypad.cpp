/*
 * Lays out the digit keys and backspace on a grid of three columns and four rows and passes taps
 * on to the delegate. The keypad keeps no typed text itself; what a tap changes is up to the
 * delegate.
 */
#include "app/filemanager/lock/PasswordKeypad.h"

#include "app/foundation/FMSDCont.h"

namespace {

constexpr double kKeyWidth = 106;
constexpr double kKeyHeight = 53;

} // namespace

PasswordKeypad::PasswordKeypad(kit::Rect frame, std::weak_ptr<PasswordKeypadDelegate> keypadDelegate)
    : View(frame)
    , delegate(std::move(keypadDelegate))
{
    setBackgroundColor(kit::Color::black());
    for (int digit = 0; digit <= 9; ++digit) {
        // Digit 0 takes index 10, which is column 1 of row 3, while 7 takes index 6, column 0 of
        // row 2. Indexes 9 and 11 stay free for the blank key and backspace.
        const int index = digit == 0 ? 10 : digit - 1;
        auto key = makeKey(index % 3, index / 3, "passwordKeypadButtonNormal.png");
        key->setTitle(std::to_string(digit), kit::kControlStateNormal);
        key->setTitleColor(kit::Color::black(), kit::kControlStateNormal);
        key->setTitleColor(kit::Color::white(), kit::kControlStateHighlighted);
        key->titleLabel().setFont(kit::Font::boldSystemFont(24));
        // The handler holds a plain pointer because the keypad owns the key; a shared one would
        // make a cycle that keeps both alive.
        key->addTarget([this, digit](kit::Control&) { buttonDigitAction(digit); }, kit::kControlEventTouchUpInside);
        digits[static_cast<std::size_t>(digit)] = key;
    }
    auto blank = makeKey(0, 3, "passwordKeypadButtonExtra.png");
    blank->setBackgroundImage(std::nullopt, kit::kControlStateHighlighted);
    blank->setUserInteractionEnabled(false);
    backspace = makeKey(2, 3, "passwordKeypadButtonExtra.png");
    backspace->setTitle("\u232B", kit::kControlStateNormal);
    backspace->setTitleColor(kit::Color::white(), kit::kControlStateNormal);
    backspace->titleLabel().setFont(kit::Font::boldSystemFont(24));
    backspace->addTarget([this](kit::Control&) { buttonBackspaceAction(); }, kit::kControlEventTouchUpInside);
}

std::shared_ptr<kit::Button> PasswordKeypad::makeKey(int column, int row, const char* background)
{
    FMSDCont& sd = FMSDCont::shared();
    // Keys step by 107 across and 54 down, so the black background shows through as grid lines.
    // Backspace, at column 2 and row 3, starts at x = 214, y = 163.
    auto key = std::make_shared<kit::Button>(
        kit::Rect::make(column * (kKeyWidth + 1), 1 + row * (kKeyHeight + 1), kKeyWidth, kKeyHeight));
    if (auto image = sd.imageNamed(background))
        key->setBackgroundImage(image->stretchable(0, 0), kit::kControlStateNormal);
    if (auto pressed = sd.imageNamed("passwordKeypadButtonSelected.png"))
        key->setBackgroundImage(pressed->stretchable(3, 3), kit::kControlStateHighlighted);
    addSubview(key);
    return key;
}

void PasswordKeypad::buttonDigitAction(int digit)
{
    // The delegate may drop its last reference to the keypad during the call, so one is held until
    // the method returns.
    auto keepAlive = shared_from_this();
    if (auto owner = delegate.lock())
        owner->passwordKeypadValuePressed(*this, std::to_string(digit));
}

void PasswordKeypad::buttonBackspaceAction()
{
    auto keepAlive = shared_from_this();
    if (auto owner = delegate.lock())
        owner->passwordKeypadDeleteLastInput(*this);
}
