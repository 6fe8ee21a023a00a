#pragma once

class PasswordKeypad;

#include <string>

// What the digit keypad reports to the passcode sheet.
// Thread: main.
class PasswordKeypadDelegate {
public:
    virtual ~PasswordKeypadDelegate() = default;
    // A digit key: `digit` is one of "0" … "9".
    virtual void passwordKeypadValuePressed(PasswordKeypad& keypad, const std::string& digit) = 0;
    virtual void passwordKeypadDeleteLastInput(PasswordKeypad& keypad) = 0;
};
