#pragma once

#include "kit/devices/MailComposer.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"

#include <memory>

// What the rating prompt asks of its owner.
// Thread: main.
class FMAskForRatingDelegate {
public:
    virtual ~FMAskForRatingDelegate() = default;
    // Sent once, as the prompt starts to fade out; the owner lets go of it (it removes itself).
    virtual void askForRatingViewWillClose() = 0;
    // Shows the support mail composer modally, animated; the composer leaves by itself when done.
    virtual void presentMailComposer(std::shared_ptr<kit::ViewController> composer) = 0;
};

// The application's own rating prompt: a dimmed layer over the screen with three small panels
// shown one at a time. "Find … usefull?" leads on "Yes" to the rate panel (or, where the system has
// its own review dialog, closes so the owner can ask for that one later) and on "Not really" to the
// feedback panel, which opens a support mail. The answers go to the usage events under
// "askForRating" and to the defaults "isUsefull" and "stopAskingForReview" (set to 1 by "Not
// really" and by agreeing to rate: the owner never asks again), each saved at once. In review-only
// form the rate panel shows first, asking directly. Only the panels' buttons act; taps on the
// dimmed area do nothing. Without a mail account the feedback panel stays and an alert says so.
// Thread: main.
class FMAskForRating final : public kit::View, public kit::MailComposeDelegate {
public:
    static std::shared_ptr<FMAskForRating> create(std::weak_ptr<FMAskForRatingDelegate> delegate, bool onlyReview);
    explicit FMAskForRating(std::weak_ptr<FMAskForRatingDelegate> delegate);

    void usefullYesButtonAction();
    void usefullNoButtonAction();
    void rateYesButtonAction();
    void rateNoButtonAction();
    void feedbackYesButtonAction();
    void feedbackNoButtonAction();
    // Tells the owner, then fades out over 0.2 s and removes itself.
    void close();
    // Makes the buttons' titles black in the dark themes.
    void updateTheme();

    void mailComposeControllerDidFinish(
        kit::MailComposer& composer, kit::MailComposeResult result, const std::optional<kit::Error>& error) override;
    void layoutSubviews() override;
    void touchesBegan(const kit::TouchSet&, const kit::Event&) override { }
    void touchesEnded(const kit::TouchSet&, const kit::Event&) override { }

    // The store's write-review page of this application, from the bundle's settings.
    static std::string writeReviewAddress();

    struct Pannel {
        std::shared_ptr<kit::View> view = std::make_shared<kit::View>();
        std::shared_ptr<kit::Label> label = std::make_shared<kit::Label>();
        std::shared_ptr<kit::Button> noButton = std::make_shared<kit::Button>();
        std::shared_ptr<kit::Button> yesButton = std::make_shared<kit::Button>();
    };
    const Pannel& usefullPannel() const { return usefull; }
    const Pannel& ratePannel() const { return rate; }
    const Pannel& feedbackPannel() const { return feedback; }
    const std::shared_ptr<kit::MailComposer>& mailViewController() const { return mail; }

private:
    void build(Pannel& pannel, const std::string& question, const char* noKey, const char* yesKey);
    void connect(Pannel& pannel, void (FMAskForRating::*no)(), void (FMAskForRating::*yes)());
    // Fades `from` out over 0.2 s, then `to` in over 0.2 s.
    void switchPannel(Pannel& from, Pannel& to);
    void layoutPannel(Pannel& pannel, double y, double fixedHeight, bool grows);

    std::weak_ptr<FMAskForRatingDelegate> delegate;
    Pannel usefull;
    Pannel rate;
    Pannel feedback;
    std::shared_ptr<kit::MailComposer> mail;
    bool closing = false;
};
