#pragma once

#include "app/filemanager/lock/PasswordAttempts.h"
#include "app/filemanager/lock/PasswordCreateViewDelegate.h"
#include "app/filemanager/lock/PasswordKeypad.h"
#include "app/filemanager/lock/PasswordPattern.h"
#include "app/filemanager/lock/RetryCountdown.h"
#include "kit/foundation/Dispatch.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The sheet on which a folder passcode is set or cleared: four digits on its own keypad, or a dot
// pattern. Mode 0 asks for a new passcode twice and hands the stored form of it (PasswordDigest) to
// the delegate; mode 1 asks for the current one once and, when it is right, hands back none, which
// clears it. The sheet stores nothing and reports at most one result.
//
// In mode 1 every wrong passcode counts against the stored one (PasswordAttempts::forPasscode): from
// the fifth failure in a row entry is blocked for a while and the heading counts the seconds down.
// Thread: main.
class PasswordCreateView final : public kit::View, public PasswordKeypadDelegate, public PasswordPatternDelegate {
public:
    static std::shared_ptr<PasswordCreateView> create(kit::Rect frame,
        std::weak_ptr<PasswordCreateViewDelegate> delegate, int mode, std::string password, int passwordType);
    PasswordCreateView(kit::Rect frame, int mode, std::string password, int passwordType);
    ~PasswordCreateView() override;

    void layoutSubviews() override;

    void keypadButtonAction();
    void dotButtonAction();
    void showFirstPasscodeControls();
    void showReEnterPasscodeControls();
    void showFirstPatternControls();
    void showReEnterPatternControls();
    void clearPasscodeFields();
    void clearPatternFields();
    bool passcodesMatch() const;
    bool patternsMatch() const;

    void passwordKeypadValuePressed(PasswordKeypad& keypad, const std::string& digit) override;
    void passwordKeypadDeleteLastInput(PasswordKeypad& keypad) override;
    void passwordPatternPatternSetTo(PasswordPattern& input, const std::optional<std::string>& pattern) override;

    int mode() const { return sheetMode; }
    const kit::ScrollView& mainScrollView() const { return *mainScroll; }
    const kit::ScrollView& passcodeScrollView() const { return *passcodeScroll; }
    const kit::ScrollView& patternScrollView() const { return *patternScroll; }
    const std::shared_ptr<PasswordKeypad>& passwordKeypad() const { return keypad; }
    const kit::Button& keypadButton() const { return *toDigits; }
    const kit::Button& dotButton() const { return *toPattern; }
    const kit::Label& enterPasscodeLabel() const { return *enterPasscode; }
    const kit::Label& passcodeMatchErrorLabel() const { return *passcodeMismatch; }
    const kit::Label& enterPatternLabel() const { return *enterPattern; }
    const kit::Label& patternMatchErrorLabel() const { return *patternMismatch; }
    const kit::Label& patternToShortErrorLabel() const { return *patternTooShort; }
    const std::shared_ptr<PasswordPattern>& passwordPattern1() const { return pattern1Input; }
    const std::shared_ptr<PasswordPattern>& passwordPattern2() const { return pattern2Input; }
    // The digit typed into box 1 … 8, none while the box is empty.
    const std::optional<std::string>& fieldValue(int box) const { return digits.at(static_cast<std::size_t>(box - 1)); }
    const kit::ImageView& filed(int box) const { return *boxes.at(static_cast<std::size_t>(box - 1)); }
    const PasswordAttempts& attempts() const { return PasswordAttempts::forPasscode(password); }

private:
    void build(std::weak_ptr<PasswordCreateViewDelegate> delegate);
    std::shared_ptr<kit::Label> heading(kit::Rect frame, const char* key, kit::View& page);
    std::shared_ptr<kit::Label> message(kit::Rect frame, const char* key, kit::View& page);
    std::shared_ptr<kit::View> boxPanel(kit::Rect frame, int firstBox, kit::View& page);
    std::shared_ptr<kit::Button> switchButton(const char* icon, const char* key);
    void slideKeypad(bool up);
    std::string firstDigits() const;
    void report(const std::optional<std::string>& password, int type);
    // Runs `work` after `seconds` unless the sheet is gone by then.
    void later(double seconds, std::function<void(PasswordCreateView&)> work);
    // Mode 1: counts a wrong passcode; shows the block when there is one.
    void countFailure();
    bool showBlock();

    std::weak_ptr<PasswordCreateViewDelegate> delegate;
    const int sheetMode;
    const std::string password;
    const int passwordType;
    const double sheetWidth;
    const double sheetHeight;
    std::shared_ptr<PasswordKeypad> keypad;
    std::shared_ptr<kit::Button> toDigits;
    std::shared_ptr<kit::Button> toPattern;
    std::shared_ptr<kit::ScrollView> mainScroll;
    std::shared_ptr<kit::ScrollView> passcodeScroll;
    std::shared_ptr<kit::ScrollView> patternScroll;
    std::shared_ptr<kit::Label> enterPasscode;
    std::shared_ptr<kit::Label> reEnterPasscode;
    std::shared_ptr<kit::Label> passcodeMismatch;
    std::shared_ptr<kit::View> fieldPannel1;
    std::shared_ptr<kit::View> fieldPannel2;
    std::array<std::shared_ptr<kit::ImageView>, 8> boxes;
    std::array<std::optional<std::string>, 8> digits;
    std::shared_ptr<PasswordPattern> pattern1Input;
    std::shared_ptr<PasswordPattern> pattern2Input;
    std::optional<std::string> pattern1;
    std::optional<std::string> pattern2;
    std::shared_ptr<kit::Label> enterPattern;
    std::shared_ptr<kit::Label> reEnterPattern;
    std::shared_ptr<kit::Label> patternMismatch;
    std::shared_ptr<kit::Label> patternTooShort;
    RetryCountdown countdown;
    std::vector<kit::DispatchToken> pending;
    bool reported = false;
};
