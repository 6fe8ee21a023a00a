#pragma once

#include <optional>
#include <string>

// What the folder passcode sheet tells its owner, the rename panel.
// Thread: main.
class PasswordCreateViewDelegate {
public:
    virtual ~PasswordCreateViewDelegate() = default;
    // The sheet's one result: the stored form of a new passcode of `type` (0 four digits, 1 dot
    // pattern), or none when the current passcode was entered right and is to be cleared (`type`
    // then is the cleared passcode's kind).
    virtual void passwordSetTo(const std::optional<std::string>& password, int type) = 0;
    // The owner's own cancel while the sheet is open; the passcode stays as it was.
    virtual void createPasswordCanceled() = 0;
    // Never sent by the sheet.
    virtual void passwordMatches() = 0;
};
