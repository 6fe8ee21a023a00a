/*
 * Puts three question panels on a dimmed layer and leads the user through them by fading one out
 * and the next in. FMAskForRating::create builds the view, binds the buttons and shows the first
 * panel; the button actions then report usage events, store answers and either switch panels or
 * call close. The feedback path goes through a mail composer, whose end also leads to close. The
 * owner is held weakly and is told before the final fade, when it drops its reference.
 */
#include "app/filemanager/onboarding/FMAskForRating.h"
#include "app/filemanager/onboarding/SupportMail.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/devices/ReviewPrompt.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPannelWidth = 300;
constexpr double kLabelWidth = 280;
constexpr double kLabelBox = 100;
const kit::Color kRatingPanelColor = kit::Color::rgb(0.9411764740943909, 0.9411764740943909, 0.9411764740943909);

using fm_services::sd;

using popup_resources::text;

// Writes through at once instead of waiting, so an answer is already in the defaults when close
// tells the owner.
void store(std::string_view key, kit::Value value)
{
    auto defaults = kit::UserDefaults::standard();
    defaults->setObject(key, std::move(value));
    static_cast<void>(defaults->synchronize()); // a failed write is logged; the value goes with the next one
}

void event(std::string_view action, std::string_view label = {})
{
    sd().tEvent("askForRating", action, label);
}

void styleButton(kit::Button& button, const char* titleKey, bool yes)
{
    button.setTitle(text(titleKey), kit::kControlStateNormal);
    button.titleLabel().setFont(popup_resources::font(yes ? "HelveticaNeue" : "HelveticaNeue-Light", 19));
    button.titleLabel().setAdjustsFontSizeToFitWidth(true);
    button.layer().setCornerRadius(4);
    button.layer().setBorderWidth(1);
    button.layer().setBorderColor(kit::Color::black());
    if (yes)
        button.setBackgroundColor(sd().defaultSelectionColor().withAlpha(0.6));
}

// How much a question taller than its two-line box grows its panel.
double growth(const kit::Label& label)
{
    const double height = sd().sizeOfString(label.text(), label.font(), { kLabelWidth, kLabelBox }).height;
    // A measured height of 41.2 is rounded up to 42 and gives 12; anything up to 30 gives 0, so a
    // short question never shrinks its panel.
    return std::max(0.0, std::ceil(height) - 30);
}

} // namespace

std::shared_ptr<FMAskForRating> FMAskForRating::create(std::weak_ptr<FMAskForRatingDelegate> delegate, bool onlyReview)
{
    auto prompt = std::make_shared<FMAskForRating>(std::move(delegate));
    // connect needs shared_from_this, which does not work inside the constructor. The prompt
    // therefore has to be made through create; one constructed directly has buttons that do
    // nothing.
    prompt->connect(prompt->usefull, &FMAskForRating::usefullNoButtonAction, &FMAskForRating::usefullYesButtonAction);
    prompt->connect(prompt->rate, &FMAskForRating::rateNoButtonAction, &FMAskForRating::rateYesButtonAction);
    prompt->connect(
        prompt->feedback, &FMAskForRating::feedbackNoButtonAction, &FMAskForRating::feedbackYesButtonAction);
    Pannel& first = onlyReview ? prompt->rate : prompt->usefull;
    // Replaces the wording set by the constructor, which assumes that the user has just answered
    // the first question.
    if (onlyReview)
        prompt->rate.label->setText(kit::format(
            text("If you like using %@, would you mind taking a moment to rate it?"), sd().mainApplicationTitle()));
    // The block holds the panel's view and not the prompt, so it stays valid if the prompt is
    // dropped first.
    kit::View::animate(0.2, 0.4, kit::kViewAnimationOptionCurveLinear, [view = first.view] { view->setAlpha(1); });
    // build sets no title colours, so this call gives the buttons their first ones. Call it again
    // when the theme changes.
    prompt->updateTheme();
    return prompt;
}

FMAskForRating::FMAskForRating(std::weak_ptr<FMAskForRatingDelegate> delegate)
    : View(FMSDCont::shared().screenRect())
    , delegate(std::move(delegate))
{
    setBackgroundColor(kit::Color::black().withAlpha(0.75));
    build(usefull, kit::format(text("Find %@ usefull?"), sd().mainApplicationTitle()), "Not really", "Yes");
    build(rate, text("How about a rating on the App Store, then?"), "No, thanks", "Ok, sure");
    build(feedback, text("Would you mind giving us some feedback?"), "No, thanks", "Ok, sure");
}

void FMAskForRating::build(Pannel& pannel, const std::string& question, const char* noKey, const char* yesKey)
{
    pannel.view->setBackgroundColor(kRatingPanelColor);
    pannel.view->layer().setCornerRadius(6);
    // All three panels are added at once but transparent; create and switchPannel decide which one
    // is seen.
    pannel.view->setAlpha(0);
    addSubview(pannel.view);
    pannel.label->setText(question);
    pannel.label->setFont(popup_resources::font("HelveticaNeue", 17));
    pannel.label->setTextColor(kit::Color::black());
    pannel.label->setTextAlignment(kit::TextAlignment::center);
    pannel.label->setLineBreakMode(kit::LineBreakMode::wordWrap);
    pannel.label->setNumberOfLines(0);
    pannel.view->addSubview(pannel.label);
    styleButton(*pannel.noButton, noKey, false);
    styleButton(*pannel.yesButton, yesKey, true);
    pannel.view->addSubview(pannel.noButton);
    pannel.view->addSubview(pannel.yesButton);
}

void FMAskForRating::connect(Pannel& pannel, void (FMAskForRating::*no)(), void (FMAskForRating::*yes)())
{
    // The prompt owns the buttons and the buttons own these actions, so a strong pointer here
    // would be a cycle that never frees the prompt. After the prompt is gone, a tap does nothing.
    std::weak_ptr<FMAskForRating> weak = std::static_pointer_cast<FMAskForRating>(shared_from_this());
    const auto bind = [weak](void (FMAskForRating::*action)()) {
        return [weak, action](kit::Control&) {
            if (auto self = weak.lock())
                ((*self).*action)();
        };
    };
    pannel.noButton->addTarget(bind(no), kit::kControlEventTouchUpInside);
    pannel.yesButton->addTarget(bind(yes), kit::kControlEventTouchUpInside);
}

void FMAskForRating::updateTheme()
{
    const int theme = sd().guiTheme();
    // Themes 2 and 3 count as dark; every other number gets the light colours.
    const bool dark = theme == 2 || theme == 3;
    for (Pannel* pannel : { &usefull, &rate, &feedback }) {
        // Light themes: the accent on the grey panel, white on the coloured "yes" buttons.
        pannel->noButton->setTitleColor(
            dark ? kit::Color::black() : sd().defaultThemeColor(), kit::kControlStateNormal);
        pannel->yesButton->setTitleColor(dark ? kit::Color::black() : kit::Color::white(), kit::kControlStateNormal);
    }
}

void FMAskForRating::layoutSubviews()
{
    const double h = bounds().size.height;
    // The 150 and 155 are larger than the panel heights, so the panels sit a little above the
    // middle: a 130 high panel has its centre 10 above it, the rate panel of 124 has it 15.5
    // above.
    layoutPannel(usefull, (h - 150) / 2, 130, false);
    layoutPannel(rate, (h - 155) / 2, 124, true);
    layoutPannel(feedback, (h - 150) / 2, 130, false);
}

void FMAskForRating::layoutPannel(Pannel& pannel, double y, double height, bool grows)
{
    // `t` moves the buttons down and makes the label taller in every panel, but only a growing
    // panel gets taller itself. For `t` of 12 the rate panel is 136 high, its label 42, and its
    // buttons run from 82 to 122. The top edge stays at `y`, so growth goes downwards.
    const double t = growth(*pannel.label);
    const double x = (bounds().size.width - kPannelWidth) / 2;
    pannel.view->setFrame(kit::Rect::make(x, y, kPannelWidth, grows ? t + height : height));
    pannel.label->setFrame(kit::Rect::make(10, 20, kLabelWidth, t + 30));
    pannel.noButton->setFrame(kit::Rect::make(20, t + 70, 120, 40));
    pannel.yesButton->setFrame(kit::Rect::make(160, t + 70, 120, 40));
}

void FMAskForRating::switchPannel(Pannel& from, Pannel& to)
{
    // The second fade starts from the end of the first, so the two panels never show together. The
    // blocks hold the views themselves and do not depend on the prompt.
    kit::View::animate(
        0.2, [view = from.view] { view->setAlpha(0); },
        [view = to.view](bool) { kit::View::animate(0.2, [view] { view->setAlpha(1); }); });
}

void FMAskForRating::usefullYesButtonAction()
{
    event("isUsefull", "YES");
    store("isUsefull", true);
    // With a system review dialog the rate panel is skipped. "isUsefull" is stored before this, so
    // the owner can read the answer as soon as it is told of the closing.
    if (kit::reviewPrompt().isAvailable()) {
        close();
        return;
    }
    switchPannel(usefull, rate);
}

void FMAskForRating::usefullNoButtonAction()
{
    event("isUsefull", "NO");
    store("isUsefull", false);
    switchPannel(usefull, feedback);
    // Stored as soon as the answer is "Not really", so what the user does on the feedback panel no
    // longer matters to it.
    store("stopAskingForReview", 1);
}

std::string FMAskForRating::writeReviewAddress()
{
    const auto& bundle = kit::Bundle::main();
    // The parts are joined without a separator, so the address setting has to end with "/".
    return bundle.infoString("QuillonStoreAddress") + "app/id" + bundle.infoString("QuillonStoreIdentifier")
        + "?mt=8&action=write-review";
}

void FMAskForRating::rateYesButtonAction()
{
    // A page that cannot be opened shows nothing; the user agreed to rate all the same.
    static_cast<void>(kit::Application::shared().openURL(writeReviewAddress()));
    event("rateApp");
    store("stopAskingForReview", 1);
    close();
}

void FMAskForRating::rateNoButtonAction()
{
    // Nothing is stored here, so "stopAskingForReview" keeps the value it had.
    event("cancelRateApp");
    close();
}

void FMAskForRating::feedbackYesButtonAction()
{
    mail = makeSupportMail(
        std::weak_ptr<kit::MailComposeDelegate>(std::static_pointer_cast<FMAskForRating>(shared_from_this())));
    if (!mail)
        return;
    // Reported only once there is a composer; without one the method has already returned and the
    // panel stays for another choice.
    event("sendFeedback");
    if (auto owner = delegate.lock())
        owner->presentMailComposer(mail);
}

void FMAskForRating::feedbackNoButtonAction()
{
    event("dontSendFeedback");
    close();
}

void FMAskForRating::mailComposeControllerDidFinish(
    kit::MailComposer&, kit::MailComposeResult, const std::optional<kit::Error>&)
{
    // The result and the error are not looked at: sent, cancelled or failed, the prompt closes the
    // same way.
    mail.reset();
    close();
}

void FMAskForRating::close()
{
    // A second tap during the fade would otherwise tell the owner twice and start another fade.
    if (closing)
        return;
    closing = true;
    // The owner may drop the last reference inside askForRatingViewWillClose. This copy, passed on
    // to the completion block, keeps the object alive until the fade ends, which is also what
    // makes the plain `this` in the animation block valid.
    auto keepAlive = shared_from_this(); // the owner lets go of us now
    if (auto owner = delegate.lock())
        owner->askForRatingViewWillClose();
    kit::View::animate(
        0.2, [this] { setAlpha(0); }, [keepAlive](bool) { keepAlive->removeFromSuperview(); });
}
