#pragma once

#include "app/filemanager/lock/PasswordKeypadDelegate.h"
#include "kit/ui/Button.h"

#include <array>
#include <memory>

// The passcode sheet's own digit keypad: twelve keys of 106 x 53 points on a one-point black grid,
// "1" to "9" in three rows, then a blank key, "0" and backspace ("⌫"). A key acts when the finger
// lifts inside it; holding it does not repeat.
// Thread: main.
class PasswordKeypad final : public kit::View {
public:
    PasswordKeypad(kit::Rect frame, std::weak_ptr<PasswordKeypadDelegate> delegate);

    void buttonDigitAction(int digit);
    void buttonBackspaceAction();

    // The key of a digit, and the backspace key.
    const std::shared_ptr<kit::Button>& digitButton(int digit) const
    {
        return digits.at(static_cast<std::size_t>(digit));
    }
    const std::shared_ptr<kit::Button>& backspaceButton() const { return backspace; }

private:
    std::shared_ptr<kit::Button> makeKey(int column, int row, const char* background);

    std::weak_ptr<PasswordKeypadDelegate> delegate;
    std::array<std::shared_ptr<kit::Button>, 10> digits;
    std::shared_ptr<kit::Button> backspace;
};
