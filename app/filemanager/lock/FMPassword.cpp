/*
 * Checks what is typed into a secure field against a stored digest and tells the owner once when
 * it matches. A keystroke or Return goes through check(), which does the digest work on a
 * background queue and brings the answer back to the main thread, where keystrokeChecked() or
 * returnChecked() decides between unlock() and a counted failure. The generation number ties a
 * keystroke's answer to the text it was made for, and the validated flag closes the screen to
 * further input after a match. Failures are written to the user defaults as they are counted.
 * Screens have to be made with create(), since the constructor connects no handlers.
 */
#include "app/filemanager/lock/FMPassword.h"

#include "app/filemanager/lock/PasswordDigest.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/ThreadPool.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/EditableText.h"

namespace {

constexpr const char* kPasswordKey = "appPassword";
constexpr const char* kFailuresKey = "appPasswordFailures";
constexpr const char* kRetryDateKey = "appPasswordRetryDate";

void synchronize(kit::UserDefaults& defaults)
{
    if (auto written = defaults.synchronize(); !written)
        kit::logWarning("The user defaults could not be written: " + written.error().message);
}

PasswordAttempts storedAttempts()
{
    // A missing entry, or one that holds no date, leaves the retry date empty, which means no
    // block. The PasswordAttempts constructor raises a negative count to 0.
    auto defaults = kit::UserDefaults::standard();
    std::optional<kit::Date> retry;
    if (auto value = defaults->objectForKey(kRetryDateKey); value && value->date())
        retry = *value->date();
    return PasswordAttempts(static_cast<int>(defaults->integerForKey(kFailuresKey)), retry);
}

// The heading's top by screen type, portrait and landscape.
double headingTop(int screenType, bool landscape)
{
    switch (screenType) {
    case 1:
        return landscape ? 130 : 200;
    case 2:
        return landscape ? 20 : 100;
    case 3:
        return landscape ? 20 : 130;
    case 4:
    case 5:
        return landscape ? 50 : 130;
    default:
        return 130;
    }
}

} // namespace

std::shared_ptr<FMPassword> FMPassword::create(
    kit::Rect frame, std::string md5Password, std::weak_ptr<FMPasswordDelegate> delegate)
{
    // The field's delegate and the two handlers need a weak pointer to the screen, which exists
    // only once a shared_ptr owns it, so they are connected here and not in the constructor.
    auto screen = std::make_shared<FMPassword>(frame);
    screen->delegate = std::move(delegate);
    screen->md5Password = std::move(md5Password);
    screen->field->setDelegate(std::weak_ptr<kit::TextFieldDelegate>(screen));
    std::weak_ptr<FMPassword> weak = screen;
    screen->field->addTarget(
        [weak](kit::Control& sender) {
            if (auto self = weak.lock())
                self->passwordFieldChanged(static_cast<kit::TextField&>(sender));
        },
        kit::kControlEventEditingChanged);
    screen->clearButton->addTarget(
        [weak](kit::Control&) {
            if (auto self = weak.lock())
                self->clearPasswordFieldButtonAction();
        },
        kit::kControlEventTouchUpInside);
    screen->field->becomeFirstResponder();
    screen->updateTheme();
    // A block kept from an earlier run may still have time left; the heading then counts it down
    // from the start.
    screen->showBlock();
    return screen;
}

FMPassword::FMPassword(kit::Rect frame)
    : View(frame)
    , clearButton(std::make_shared<kit::Button>(kit::Rect::make(0, 0, 30, 20)))
    , failures(storedAttempts())
    , countdown([this] { return failures.remainingSeconds(); }, [] {})
{
    setBackgroundColor(kit::Color::clear());
    heading->setText(popup_resources::text("Enter Password"));
    heading->setTextAlignment(kit::TextAlignment::center);
    heading->setAdjustsFontSizeToFitWidth(true);
    heading->setBackgroundColor(kit::Color::clear());
    addSubview(heading);

    field->setReturnKeyType(kit::ReturnKeyType::done);
    field->setAutocorrectionType(kit::TextAutocorrectionType::no);
    field->setAutocapitalizationType(kit::TextAutocapitalizationType::none);
    field->setClearButtonMode(kit::TextFieldViewMode::never);
    field->setPlaceholder(popup_resources::text("Password"));
    field->setSecureTextEntry(true);
    field->layer().setCornerRadius(4);
    field->layer().setBorderWidth(0.5);
    field->layer().setBorderColor(kit::Color::black());
    // An empty view 10 points wide that keeps the text off the field's rounded left edge.
    auto inset = std::make_shared<kit::View>(kit::Rect::make(0, 0, 10, 35));
    inset->setBackgroundColor(kit::Color::clear());
    field->setLeftView(inset);
    field->setLeftViewMode(kit::TextFieldViewMode::always);
    field->setRightView(clearButton);
    field->setRightViewMode(kit::TextFieldViewMode::always);
    addSubview(field);
}

FMPassword::~FMPassword() = default;

void FMPassword::layoutSubviews()
{
    const double w = bounds().size.width;
    const double h = bounds().size.height;
    // The heading is 30 high with 40 below it, so a top of 200 puts the field at 270. A square
    // view counts as portrait.
    const double top = headingTop(FMSDCont::shared().screenType(), w > h);
    heading->setFrame(kit::Rect::make(20, top, w - 40, 30));
    field->setFrame(kit::Rect::make((w - 260) / 2, top + 30 + 40, 260, 35));
}

void FMPassword::updateTheme()
{
    FMSDCont& sd = FMSDCont::shared();
    heading->setFont(popup_resources::font("HelveticaNeue-Bold", 22));
    const bool dark = sd.guiTheme() >= 2;
    field->setBackgroundColor(dark ? kit::Color::white(1, 0.2) : kit::Color::black().withAlpha(0.2));
    const kit::Color text = dark ? kit::Color::white() : kit::Color::black();
    heading->setTextColor(text);
    field->setTextColor(text);
    field->setPlaceholderColor(dark ? kit::Color::white(0.75) : kit::Color::white(0.33));
    clearButton->setImage(sd.imageNamed("fm_searchFieldClearIcon.png"), kit::kControlStateNormal);
}

bool FMPassword::textFieldShouldChangeCharactersInRange(kit::TextField&, kit::TextRange, const std::string&)
{
    // Refusing the edit keeps the text as it is, both during a block and between the match and the
    // moment the owner removes the screen.
    return !validated && !failures.blocked();
}

void FMPassword::passwordFieldChanged(kit::TextField& changed)
{
    const std::size_t length = kit::characterCount(changed.text());
    // With the wrong "abcd" checked, deleting to "abc" counts one failure and clears
    // typedSinceCount, so going on to "ab" is free until something longer is typed. A change that
    // keeps the length is treated like a shortening.
    if (length > shownLength) {
        typedSinceCount = true;
    } else if (shownTextWrong && typedSinceCount) {
        // A checked guess given up by shortening it costs an attempt, once per run of typing.
        countFailure();
    }
    shownLength = length;
    shownTextWrong = false;
    // Raised before the empty text returns, so that an answer still on its way for the erased text
    // is dropped as well.
    const std::uint64_t current = ++generation;
    if (changed.text().empty())
        return;
    std::weak_ptr<FMPassword> weak = std::static_pointer_cast<FMPassword>(shared_from_this());
    check(changed.text(), [weak, current](bool matched, std::optional<std::string> upgraded) {
        if (auto self = weak.lock())
            self->keystrokeChecked(current, matched, std::move(upgraded));
    });
}

bool FMPassword::textFieldShouldReturn(kit::TextField&)
{
    if (validated || failures.blocked())
        return true;
    const std::string text = field->text();
    std::weak_ptr<FMPassword> weak = std::static_pointer_cast<FMPassword>(shared_from_this());
    // An empty text is checked like another one and can bring up the alert, but guessed is false
    // then and no failure is counted.
    check(text, [weak, guessed = !text.empty()](bool matched, std::optional<std::string> upgraded) {
        if (auto self = weak.lock())
            self->returnChecked(matched, std::move(upgraded), guessed);
    });
    return true;
}

void FMPassword::clearPasswordFieldButtonAction()
{
    // Clearing gives up the guess just as shortening does, so it is charged by the same test.
    if (shownTextWrong && typedSinceCount)
        countFailure();
    // The state is reset before the field is emptied, so a change handler run by setText would
    // find no guess left to charge.
    ++generation;
    shownTextWrong = false;
    shownLength = 0;
    field->setText("");
}

void FMPassword::check(std::string text, std::function<void(bool, std::optional<std::string>)> answer)
{
    // Several checks can be out at once while the user types, hence a count and not a flag.
    ++pendingChecks;
    std::weak_ptr<FMPassword> weak = std::static_pointer_cast<FMPassword>(shared_from_this());
    answer = [weak, answer = std::move(answer)](bool matched, std::optional<std::string> upgraded) {
        if (auto self = weak.lock())
            --self->pendingChecks;
        answer(matched, std::move(upgraded));
    };
    // The job gets its own copies of the stored value and the text and touches no member, so the
    // screen may change or be freed while the digest is computed.
    kit::globalQueue().dispatch([stored = md5Password, text = std::move(text), answer = std::move(answer)] {
        const bool matched = PasswordDigest::matches(stored, text);
        std::optional<std::string> upgraded;
        // The new form can be made only now, while the plain text that matched is at hand.
        if (matched && PasswordDigest::isLegacy(stored))
            upgraded = PasswordDigest::make(text);
        kit::dispatchMain([answer, matched, upgraded = std::move(upgraded)] { answer(matched, upgraded); });
    });
}

void FMPassword::keystrokeChecked(std::uint64_t checkedGeneration, bool matched, std::optional<std::string> upgraded)
{
    // After "a" and "ab" the generation is 2, so the late answer for "a" carries 1 and is ignored,
    // even if it was a match.
    if (validated || checkedGeneration != generation)
        return;
    if (matched)
        unlock(upgraded);
    else
        shownTextWrong = true;
}

void FMPassword::returnChecked(bool matched, std::optional<std::string> upgraded, bool guessed)
{
    // The keystroke check of the same text may have unlocked the screen first; a second unlock
    // would tell the owner twice.
    if (validated)
        return;
    if (matched) {
        unlock(upgraded);
        return;
    }
    if (guessed)
        countFailure();
    // Makes a keystroke answer still pending for this text stale. Otherwise it could mark the
    // emptied field as wrong and lead to a second charge for one guess.
    ++generation;
    shownTextWrong = false;
    shownLength = 0;
    field->setText("");
    showIncorrectPasswordAlert();
}

void FMPassword::unlock(const std::optional<std::string>& upgraded)
{
    auto keepAlive = shared_from_this(); // the owner may free the screen when it hears of the match
    // Set before the owner is called, so that answers arriving later return early.
    validated = true;
    auto defaults = kit::UserDefaults::standard();
    if (upgraded) {
        md5Password = *upgraded;
        defaults->setString(kPasswordKey, *upgraded);
    }
    failures.recordSuccess();
    // Also synchronizes the defaults, so the upgraded password value is handed to storage before
    // the owner hears of the match.
    saveAttempts();
    if (auto owner = delegate.lock())
        owner->fmPasswordValidated();
    FMSDCont::shared().tEvent("fileManager", "unlockedPassword", "password");
}

void FMPassword::countFailure()
{
    // Cleared so that the same run of typing is not charged again; longer text sets it anew.
    typedSinceCount = false;
    failures.recordFailure();
    saveAttempts();
    showBlock();
}

void FMPassword::saveAttempts()
{
    auto defaults = kit::UserDefaults::standard();
    // Zero is stored as a missing key, so a success leaves neither entry behind. After three
    // failures the count 3 is stored and there is no date yet.
    if (failures.failures() > 0)
        defaults->setInteger(kFailuresKey, failures.failures());
    else
        defaults->removeObjectForKey(kFailuresKey);
    if (auto retry = failures.retryDate())
        defaults->setObject(kRetryDateKey, kit::Value(*retry));
    else
        defaults->removeObjectForKey(kRetryDateKey);
    synchronize(*defaults);
}

bool FMPassword::showBlock()
{
    return countdown.start(heading, popup_resources::text("Enter Password"));
}

void FMPassword::showIncorrectPasswordAlert()
{
    auto alert = std::make_shared<kit::AlertView>(popup_resources::text("_INCORRECT_PASSWORD_"), "",
        std::weak_ptr<kit::AlertViewDelegate>(), popup_resources::text("OK"), std::vector<std::string> {});
    alert->show();
}
