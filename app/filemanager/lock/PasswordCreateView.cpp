/*
 * Runs the sheet on which a four-digit passcode or a dot pattern is set (mode 0) or entered (mode
 * 1). Two pages lie side by side in mainScroll, passcode left and pattern right, and each holds a
 * first entry and a repeat entry, also side by side. Keypad and pattern callbacks fill digits,
 * pattern1 and pattern2; a complete entry is compared, and report() hands the result to the owner
 * once. In mode 1 a wrong entry is counted by the stored value and can block the input for a
 * while. Page turns and clearing are mostly delayed through later(), so that the user sees the
 * last input first.
 */
#include "app/filemanager/lock/PasswordCreateView.h"

#include "app/filemanager/lock/PasswordDigest.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kKeypadHeight = 216;
constexpr double kBarHeight = 55;
constexpr std::size_t kPatternMinimum = 9; // three dots of three characters
// The boxes are 59 wide and start 70 apart, which leaves gaps of 11; the last one ends at 296 in a
// panel of 320.
constexpr double kBoxX[] = { 27, 97, 167, 237 };

std::optional<kit::Image> picture(const char* name)
{
    return FMSDCont::shared().imageNamed(name);
}

} // namespace

std::shared_ptr<PasswordCreateView> PasswordCreateView::create(kit::Rect frame,
    std::weak_ptr<PasswordCreateViewDelegate> delegate, int mode, std::string password, int passwordType)
{
    // build() hands the sheet out as a weak delegate and so needs a shared_ptr that already owns
    // it; the constructor alone gives an empty sheet.
    auto sheet = std::make_shared<PasswordCreateView>(frame, mode, std::move(password), passwordType);
    sheet->build(std::move(delegate));
    return sheet;
}

PasswordCreateView::PasswordCreateView(kit::Rect frame, int mode, std::string stored, int storedType)
    : View(frame)
    , sheetMode(mode)
    , password(mode == 1 ? std::move(stored) : std::string())
    , passwordType(storedType)
    , sheetWidth(frame.size.width)
    , sheetHeight(frame.size.height)
    , countdown([this] { return attempts().remainingSeconds(); },
          [this] {
              keypad->setUserInteractionEnabled(true);
              pattern1Input->setUserInteractionEnabled(true);
          })
{
    setBackgroundColor(kit::Color::clear());
}

PasswordCreateView::~PasswordCreateView()
{
    // Delayed steps that have not run yet are of no use without the sheet.
    for (const auto& token : pending)
        token.cancel();
}

void PasswordCreateView::build(std::weak_ptr<PasswordCreateViewDelegate> owner)
{
    delegate = std::move(owner);
    auto self = std::static_pointer_cast<PasswordCreateView>(shared_from_this());
    const double w = sheetWidth;
    const double h = sheetHeight;
    const auto scroll = [](kit::Rect frame, double contentWidth) {
        auto view = std::make_shared<kit::ScrollView>(frame);
        view->setContentSize({ contentWidth, frame.size.height });
        // The finger cannot turn the pages; they change through setContentOffset, so the flow
        // decides which entry is on screen.
        view->setScrollEnabled(false);
        view->setBackgroundColor(kit::Color::clear());
        return view;
    };
    mainScroll = scroll(kit::Rect::make(0, 0, w, h), 2 * w);
    passcodeScroll = scroll(kit::Rect::make(0, 0, w, h), 2 * w);
    patternScroll = scroll(kit::Rect::make(w, 0, w, h), 2 * w);
    mainScroll->addSubview(passcodeScroll);
    mainScroll->addSubview(patternScroll);
    addSubview(mainScroll);

    enterPasscode = heading(
        kit::Rect::make(0, 60, w, 30), sheetMode == 0 ? "Enter a passcode" : "Enter your passcode", *passcodeScroll);
    enterPasscode->setShadowColor(kit::Color::black());
    enterPasscode->setShadowOffset({ 0, 1 });
    passcodeMismatch = message(kit::Rect::make(0, 185, w, 30), "Passcodes did not match. Try again.", *passcodeScroll);
    // The panel is centred in its page: a sheet 540 wide puts it at 110. Its boxes take the
    // indexes 0 to 3, those of the repeat panel 4 to 7, matching the order in digits.
    fieldPannel1 = boxPanel(kit::Rect::make((w - 320) / 2, 100, 320, 70), 0, *passcodeScroll);
    reEnterPasscode = heading(kit::Rect::make(w, 60, w, 30), "Re-enter your passcode", *passcodeScroll);
    fieldPannel2 = boxPanel(kit::Rect::make(w + (w - 320) / 2, 100, 320, 70), 4, *passcodeScroll);

    // With a height of 568 the keypad runs from 297 to 513, where the bar begins. The bar is added
    // after it, so the keypad slides down behind the bar.
    keypad = std::make_shared<PasswordKeypad>(kit::Rect::make(0, h - kKeypadHeight - kBarHeight, 320, kKeypadHeight),
        std::weak_ptr<PasswordKeypadDelegate>(self));
    addSubview(keypad);
    auto bar = std::make_shared<kit::ImageView>(kit::Rect::make(0, h - kBarHeight, w, kBarHeight));
    bar->setImage(picture("passwordKeypadBottomPannel.png"));
    bar->setUserInteractionEnabled(true); // the switch buttons sit on it
    addSubview(bar);
    toDigits = switchButton("passwordKeypadIcon.png", "Passcode");
    // Both switch buttons have the same frame, so one of them is transparent while the other is
    // shown. The sheet opens on the passcode page and offers the pattern.
    toDigits->setAlpha(0);
    toDigits->addTarget([this](kit::Control&) { keypadButtonAction(); }, kit::kControlEventTouchUpInside);
    toPattern = switchButton("passwordPatternIcon.png", "Pattern");
    toPattern->addTarget([this](kit::Control&) { dotButtonAction(); }, kit::kControlEventTouchUpInside);

    enterPattern = heading(
        kit::Rect::make(0, 50, w, 30), sheetMode == 0 ? "Set a pattern" : "Enter your pattern", *patternScroll);
    // This message and the next share one place, so the code that shows one of them in mode 0
    // hides the other.
    patternMismatch = message(kit::Rect::make(0, 400, w, 30), "Patterns did not match. Try again.", *patternScroll);
    patternTooShort = message(kit::Rect::make(0, 400, w, 30), "Pattern must be at least 3 points long", *patternScroll);
    pattern1Input = std::make_shared<PasswordPattern>(
        kit::Rect::make(0, 90, 320, 320), std::weak_ptr<PasswordPatternDelegate>(self), 0);
    patternScroll->addSubview(pattern1Input);
    reEnterPattern = heading(kit::Rect::make(w, 50, w, 30), "Re-set your pattern", *patternScroll);
    pattern2Input = std::make_shared<PasswordPattern>(
        kit::Rect::make(w, 90, 320, 320), std::weak_ptr<PasswordPatternDelegate>(self), 0);
    patternScroll->addSubview(pattern2Input);

    if (sheetMode == 1) {
        // The kind of the stored code is fixed, so there is nothing to switch to. Type 1 is a
        // pattern and opens on the right page with the keypad already down, without animation.
        toDigits->setHidden(true);
        toPattern->setHidden(true);
        if (passwordType == 1) {
            mainScroll->setContentOffset({ w, 0 }, false);
            keypad->setFrame(kit::Rect::make(0, h - kBarHeight, 320, kKeypadHeight));
        }
        // Failures from an earlier sheet for the same stored value may still block the entry.
        showBlock();
    }
}

std::shared_ptr<kit::Label> PasswordCreateView::heading(kit::Rect frame, const char* key, kit::View& page)
{
    auto label = std::make_shared<kit::Label>(frame);
    label->setText(popup_resources::text(key));
    label->setTextAlignment(kit::TextAlignment::center);
    label->setFont(popup_resources::font("HelveticaNeue-Bold", 18));
    label->setTextColor(kit::Color::white(1, 0.75));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setBackgroundColor(kit::Color::clear());
    page.addSubview(label);
    return label;
}

std::shared_ptr<kit::Label> PasswordCreateView::message(kit::Rect frame, const char* key, kit::View& page)
{
    auto label = std::make_shared<kit::Label>(frame);
    label->setText(popup_resources::text(key));
    label->setTextAlignment(kit::TextAlignment::center);
    label->setFont(popup_resources::font("HelveticaNeue", 14));
    label->setTextColor(kit::Color::white());
    label->setBackgroundColor(kit::Color::clear());
    // Starts transparent; the input handlers raise the alpha when there is something to say.
    label->setAlpha(0);
    page.addSubview(label);
    return label;
}

std::shared_ptr<kit::View> PasswordCreateView::boxPanel(kit::Rect frame, int firstBox, kit::View& page)
{
    auto panel = std::make_shared<kit::View>(frame);
    panel->setBackgroundColor(kit::Color::clear());
    for (int i = 0; i < 4; ++i) {
        auto box = std::make_shared<kit::ImageView>(kit::Rect::make(kBoxX[i], 10, 59, 47));
        box->setImage(picture("passwordField.png"));
        panel->addSubview(box);
        // The box is also kept by its index, so that handlers can change its image together with
        // the digit of the same index.
        boxes[static_cast<std::size_t>(firstBox + i)] = box;
    }
    page.addSubview(panel);
    return panel;
}

std::shared_ptr<kit::Button> PasswordCreateView::switchButton(const char* iconName, const char* key)
{
    auto button = std::make_shared<kit::Button>(kit::Rect::make(30, sheetHeight - 50, 260, 44));
    if (auto background = picture("passwordBlackButton.png"))
        button->setBackgroundImage(background->stretchable(8, 0), kit::kControlStateNormal);
    auto label = std::make_shared<kit::Label>();
    label->setText(popup_resources::text(key));
    label->setFont(popup_resources::font("HelveticaNeue", 20));
    label->setTextColor(kit::Color::rgb255(184, 184, 184));
    label->setBackgroundColor(kit::Color::clear());
    const double measured = FMSDCont::shared().sizeOfString(label->text(), label->font()).width;
    // The text is cut to 197 points so that it fits beside the icon.
    const double t = std::floor(std::min(measured, 197.0));
    // The icon takes 23 points and a gap of 10, together 33, and the pair is centred in 260. A
    // text of 97 starts at 98 and the icon at 65, which leaves 65 free on both sides.
    label->setFrame(kit::Rect::make((260 - t + 33) / 2, 9.5, t, 25));
    auto icon = std::make_shared<kit::ImageView>(kit::Rect::make(label->frame().origin.x - 33, 10.5, 23, 23));
    icon->setImage(picture(iconName));
    label->setUserInteractionEnabled(false);
    button->addSubview(icon);
    button->addSubview(label);
    addSubview(button);
    return button;
}

void PasswordCreateView::layoutSubviews()
{
    // An iPad keeps the positions from build(). On a phone only the vertical places differ between
    // the tall and the short screen; the keypad is left out, so a layout pass does not undo its
    // slide.
    FMSDCont& sd = FMSDCont::shared();
    if (sd.iPad())
        return;
    const bool tall = sd.iPhone5();
    const double w = sheetWidth;
    const auto place = [](kit::View& view, double y) {
        auto frame = view.frame();
        frame.origin.y = y;
        view.setFrame(frame);
    };
    for (auto* label : { enterPasscode.get(), reEnterPasscode.get() })
        place(*label, tall ? 60 : 20);
    place(*passcodeMismatch, tall ? 180 : 125);
    for (auto* panel : { fieldPannel1.get(), fieldPannel2.get() })
        place(*panel, tall ? 100 : 55);
    for (auto* label : { enterPattern.get(), reEnterPattern.get() })
        place(*label, tall ? 50 : 20);
    for (auto* label : { patternMismatch.get(), patternTooShort.get() })
        place(*label, tall ? 400 : 352);
    pattern1Input->setFrame(kit::Rect::make(0, tall ? 90 : 50, 320, 320));
    pattern2Input->setFrame(kit::Rect::make(w, tall ? 90 : 50, 320, 320));
}

void PasswordCreateView::slideKeypad(bool up)
{
    // Down means that its top meets the top of the bar, so the bar covers the first 55 points and
    // the rest lies below the sheet.
    const double y = up ? sheetHeight - kKeypadHeight - kBarHeight : sheetHeight - kBarHeight;
    kit::View::animate(0.2, [&] { keypad->setFrame(kit::Rect::make(0, y, 320, kKeypadHeight)); });
}

void PasswordCreateView::dotButtonAction()
{
    mainScroll->setContentOffset({ sheetWidth, 0 }, true);
    toDigits->setAlpha(1);
    toPattern->setAlpha(0);
    slideKeypad(false);
    passcodeMismatch->setAlpha(0);
    // The digits go while the page is already sliding away, and the passcode page then turns back
    // to its first entry, so that coming back starts afresh.
    later(0.15, [](PasswordCreateView& sheet) { sheet.clearPasscodeFields(); });
    later(0.2, [](PasswordCreateView& sheet) { sheet.showFirstPasscodeControls(); });
}

void PasswordCreateView::keypadButtonAction()
{
    mainScroll->setContentOffset({ 0, 0 }, true);
    toDigits->setAlpha(0);
    toPattern->setAlpha(1);
    slideKeypad(true);
    patternMismatch->setAlpha(0);
    patternTooShort->setAlpha(0);
    clearPatternFields();
    later(0.2, [](PasswordCreateView& sheet) { sheet.showFirstPatternControls(); });
}

void PasswordCreateView::showFirstPasscodeControls()
{
    passcodeScroll->setContentOffset({ 0, 0 }, true);
}

void PasswordCreateView::showReEnterPasscodeControls()
{
    passcodeScroll->setContentOffset({ sheetWidth, 0 }, true);
}

void PasswordCreateView::showFirstPatternControls()
{
    patternScroll->setContentOffset({ 0, 0 }, true);
}

void PasswordCreateView::showReEnterPatternControls()
{
    patternScroll->setContentOffset({ sheetWidth, 0 }, true);
}

void PasswordCreateView::clearPasscodeFields()
{
    // Empties both entries, since after a mismatch it is unknown which of the two was mistyped.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        digits[i].reset();
        boxes[i]->setImage(picture("passwordField.png"));
    }
}

void PasswordCreateView::clearPatternFields()
{
    pattern1Input->patternIsWrong(true);
    pattern2Input->patternIsWrong(true);
}

std::string PasswordCreateView::firstDigits() const
{
    std::string typed;
    for (std::size_t i = 0; i < 4; ++i)
        typed += digits[i].value_or("");
    return typed;
}

bool PasswordCreateView::passcodesMatch() const
{
    // Mode 1 has no repeat entry; the four digits are tested against the stored digest.
    if (sheetMode == 1)
        return PasswordDigest::matches(password, firstDigits());
    for (std::size_t i = 0; i < 4; ++i)
        if (digits[i] != digits[i + 4])
            return false;
    return true;
}

bool PasswordCreateView::patternsMatch() const
{
    if (sheetMode == 1)
        return pattern1 && PasswordDigest::matches(password, *pattern1);
    return pattern1 == pattern2;
}

void PasswordCreateView::passwordKeypadValuePressed(PasswordKeypad&, const std::string& digit)
{
    // Once the result is out, further keys would report again; during a block they would be free
    // guesses.
    if (reported || (sheetMode == 1 && attempts().blocked()))
        return;
    // The first empty box decides where a digit goes, not the page on screen, so a fifth digit
    // typed before the page turns still lands in box 4.
    const auto empty = std::find(digits.begin(), digits.end(), std::nullopt);
    if (empty == digits.end())
        return; // all eight boxes full
    const auto box = static_cast<std::size_t>(empty - digits.begin());
    *empty = digit;
    boxes[box]->setImage(picture("passwordFieldDot.png"));
    // Box 3 completes the first entry. In mode 0 that only leads to the repeat page, after 0.2
    // seconds in which the fourth dot can be seen; in mode 1 it is the whole guess.
    if (box == 3) {
        if (sheetMode == 0) {
            later(0.2, [](PasswordCreateView& sheet) { sheet.showReEnterPasscodeControls(); });
        } else if (passcodesMatch()) {
            // The owner already has the stored value, so a correct entry reports no new one.
            report(std::nullopt, 0);
        } else {
            passcodeMismatch->setAlpha(1);
            later(0.25, [](PasswordCreateView& sheet) { sheet.clearPasscodeFields(); });
            countFailure();
        }
    } else if (box == 7) {
        if (passcodesMatch()) {
            // The digest leaves the sheet, not the digits.
            report(PasswordDigest::make(firstDigits()), 0);
        } else {
            // The message lies on the first page and comes into view when the sheet turns back to
            // it. The boxes are emptied shortly before, and both entries have to be typed again.
            passcodeMismatch->setAlpha(1);
            later(0.15, [](PasswordCreateView& sheet) { sheet.clearPasscodeFields(); });
            later(0.2, [](PasswordCreateView& sheet) { sheet.showFirstPasscodeControls(); });
        }
    }
}

void PasswordCreateView::passwordKeypadDeleteLastInput(PasswordKeypad&)
{
    const auto emptyBox = [this](std::size_t box) {
        digits[box].reset();
        boxes[box]->setImage(picture("passwordField.png"));
    };
    // Looks for the last filled box of the repeat entry, from 7 down to 4. Testing before the
    // decrement ends the loop at 4 and keeps the unsigned index from wrapping inside it.
    for (std::size_t box = 8; box-- > 4;) {
        if (digits[box]) {
            emptyBox(box);
            return;
        }
    }
    if (digits[3])
        return; // a complete first entry cannot be edited
    // Box 3 is known to be empty here, so the search runs from 2 to 0; with nothing typed it
    // changes nothing.
    for (std::size_t box = 3; box-- > 0;) {
        if (digits[box]) {
            emptyBox(box);
            return;
        }
    }
}

void PasswordCreateView::passwordPatternPatternSetTo(PasswordPattern& input, const std::optional<std::string>& pattern)
{
    if (reported)
        return;
    // Both inputs report to this method, and the address tells which one was drawn on.
    const bool first = &input == pattern1Input.get();
    (first ? pattern1 : pattern2) = pattern;
    if (sheetMode == 1) {
        if (attempts().blocked()) {
            // A pattern drawn during a block is wiped without being compared or counted.
            clearPatternFields();
        } else if (patternsMatch()) {
            // The length is not tested in mode 1: a short or missing pattern is simply a wrong one
            // and counts as a failure.
            report(std::nullopt, 1);
        } else {
            patternMismatch->setAlpha(1);
            later(0.25, [](PasswordCreateView& sheet) { sheet.clearPatternFields(); });
            countFailure();
        }
        return;
    }
    if (first) {
        // Two dots give 6 characters and are refused, three give 9 and pass. The first page stays,
        // so the user can draw again at once.
        if (!pattern || pattern->size() < kPatternMinimum) {
            clearPatternFields();
            patternMismatch->setAlpha(0);
            patternTooShort->setAlpha(1);
        } else {
            later(0.2, [](PasswordCreateView& sheet) { sheet.showReEnterPatternControls(); });
        }
        return;
    }
    if (patternsMatch()) {
        report(PasswordDigest::make(*pattern1), 1);
        return;
    }
    // As with the passcode, the message is on the first page, which returns after 0.8 seconds; the
    // drawn patterns are cleared right away.
    patternMismatch->setAlpha(1);
    patternTooShort->setAlpha(0);
    clearPatternFields();
    later(0.8, [](PasswordCreateView& sheet) { sheet.showFirstPatternControls(); });
}

void PasswordCreateView::report(const std::optional<std::string>& result, int type)
{
    // Set before the owner is called, so that input arriving during or after the call is ignored.
    reported = true;
    if (sheetMode == 1)
        PasswordAttempts::forPasscode(password).recordSuccess();
    auto keepAlive = shared_from_this(); // the owner may drop the sheet as it takes the result
    if (auto owner = delegate.lock())
        owner->passwordSetTo(result, type);
}

void PasswordCreateView::later(double seconds, std::function<void(PasswordCreateView&)> work)
{
    std::weak_ptr<PasswordCreateView> weak = std::static_pointer_cast<PasswordCreateView>(shared_from_this());
    // The step holds the sheet weakly and does nothing once it is gone; the token is kept so that
    // the destructor can cancel the step.
    pending.push_back(kit::dispatchAfter(seconds, [weak, work = std::move(work)] {
        if (auto sheet = weak.lock())
            work(*sheet);
    }));
}

void PasswordCreateView::countFailure()
{
    // Counted under the stored value and not in the sheet, so closing and reopening the sheet does
    // not reset the count.
    PasswordAttempts::forPasscode(password).recordFailure();
    showBlock();
}

bool PasswordCreateView::showBlock()
{
    const bool onPattern = passwordType == 1;
    const auto& label = onPattern ? enterPattern : enterPasscode;
    // A false answer means that no wait is running, as after the first four failures, and the
    // inputs stay as they are.
    if (!countdown.start(label, popup_resources::text(onPattern ? "Enter your pattern" : "Enter your passcode")))
        return false;
    // Both inputs are switched off whichever kind is in use, which matches the countdown's second
    // function switching both on.
    keypad->setUserInteractionEnabled(false);
    pattern1Input->setUserInteractionEnabled(false);
    return true;
}
