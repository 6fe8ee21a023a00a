#pragma once

#include "app/filemanager/lock/FMPasswordDelegate.h"
#include "app/filemanager/lock/PasswordAttempts.h"
#include "app/filemanager/lock/RetryCountdown.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextField.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The application's unlock screen: a heading and a secure field over the owner's shade (the screen
// has no background of its own). Every change of the text is checked against the stored
// "appPassword" value on a background queue, so typing never waits for the slow digest; only the
// answer for the text still in the field counts, and the right text unlocks on its last keystroke.
// Return checks too, and a wrong text then gives the "_INCORRECT_PASSWORD_" alert and an empty
// field. A matching value in the older MD5 form is stored again in the new form before the owner
// hears of it.
//
// Failed attempts in a row (a wrong Return, or a checked wrong text the user abandons by clearing
// or shortening it) are kept in the defaults "appPasswordFailures" and "appPasswordRetryDate", so
// a restart does not reset them; from the fifth on, entry is blocked for a while (PasswordAttempts)
// and the heading counts the seconds down. A success forgets them.
// Thread: main.
class FMPassword final : public kit::View, public kit::TextFieldDelegate {
public:
    static std::shared_ptr<FMPassword> create(
        kit::Rect frame, std::string md5Password, std::weak_ptr<FMPasswordDelegate> delegate);
    explicit FMPassword(kit::Rect frame);
    ~FMPassword() override;

    void layoutSubviews() override;
    void updateTheme();

    // The field's editing-changed handler.
    void passwordFieldChanged(kit::TextField& field);
    bool textFieldShouldReturn(kit::TextField& field) override;
    bool textFieldShouldChangeCharactersInRange(kit::TextField&, kit::TextRange, const std::string&) override;
    void clearPasswordFieldButtonAction();

    const std::shared_ptr<kit::Label>& passwordLabel() const { return heading; }
    const std::shared_ptr<kit::TextField>& passwordField() const { return field; }
    const PasswordAttempts& attempts() const { return failures; }
    // Some check of a typed text has not answered yet.
    bool isChecking() const { return pendingChecks > 0; }

private:
    // Derives on the background queue; `answer` runs on the main thread with whether `text` matched
    // and, for a stored value in the older form, the new form of the text.
    void check(std::string text, std::function<void(bool matched, std::optional<std::string> upgraded)> answer);
    void keystrokeChecked(std::uint64_t generation, bool matched, std::optional<std::string> upgraded);
    // `guessed`: Return was pressed on a text, not on an empty field.
    void returnChecked(bool matched, std::optional<std::string> upgraded, bool guessed);
    void unlock(const std::optional<std::string>& upgraded);
    void countFailure();
    void saveAttempts();
    // Shows the block on the heading when there is one; answers whether entry is blocked.
    bool showBlock();
    void showIncorrectPasswordAlert();

    std::weak_ptr<FMPasswordDelegate> delegate;
    std::string md5Password;
    std::shared_ptr<kit::Label> heading = std::make_shared<kit::Label>();
    std::shared_ptr<kit::TextField> field = std::make_shared<kit::TextField>();
    std::shared_ptr<kit::Button> clearButton;
    PasswordAttempts failures;
    RetryCountdown countdown;
    // Bumped on every change of the field, so a late answer for an older text is dropped.
    std::uint64_t generation = 0;
    int pendingChecks = 0;
    // The text now in the field was checked and did not match.
    bool shownTextWrong = false;
    // The user typed since the last counted attempt: shortening now abandons a guess.
    bool typedSinceCount = false;
    std::size_t shownLength = 0;
    bool validated = false;
};
