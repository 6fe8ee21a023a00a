/*
 * Answers the rating prompt by tapping its buttons and checks what each answer leaves behind: the
 * next panel, the events sent, the stored defaults, the page opened and whether the prompt closes.
 * Yes to the first question leads towards a rating and no towards feedback, while a review-only
 * prompt starts with the rating. RatingOwner holds the prompt and drops it when told that it will
 * close, so a weak pointer shows whether it is really gone. Feedback goes through a mail composer,
 * and the message it sends is read back from the outbox.
 */
#include "app/filemanager/onboarding/FMAskForRating.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/devices/Analytics.h"
#include "kit/devices/ReviewPrompt.h"
#include "kit/devices/SharingFolders.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"
#include "tests/app/filemanager/onboarding/OnboardingStage.h"
#include "tests/support/Commands.h"
#include "tests/support/Stage.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// The owner: a root controller that presents the mail composer and lets go of the prompt.
class RatingOwner final : public FMAskForRatingDelegate {
public:
    void askForRatingViewWillClose() override
    {
        // A count rather than a flag, so that a second notice for the same prompt would show.
        ++closed;
        // From here the owner no longer keeps the prompt alive, so a test that wants to look at it
        // after closing needs a reference of its own.
        prompt.reset();
    }
    void presentMailComposer(std::shared_ptr<kit::ViewController> composer) override
    {
        // Presenting on the root lets a test find the composer as the root's presented controller.
        root->presentViewController(std::move(composer), true);
    }

    std::shared_ptr<kit::ViewController> root = std::make_shared<kit::ViewController>();
    std::shared_ptr<FMAskForRating> prompt;
    int closed = 0;
};

// Holds the owner strongly but the prompt only weakly, so that keeping this value does not keep a
// closed prompt alive.
struct ShownPrompt {
    std::shared_ptr<RatingOwner> owner = std::make_shared<RatingOwner>();
    std::weak_ptr<FMAskForRating> prompt;
};

ShownPrompt showPrompt(test::OnboardingStage& stage, bool onlyReview)
{
    ShownPrompt shown;
    stage.show(std::make_shared<kit::View>());
    // The owner's root takes over the window, so that the prompt added to its view is on screen
    // and can be tapped.
    kit::ViewController::setRootViewController(stage.host().window(), shown.owner->root);
    shown.owner->prompt = FMAskForRating::create(shown.owner, onlyReview);
    shown.prompt = shown.owner->prompt;
    shown.owner->root->view()->addSubview(shown.owner->prompt);
    // Lets the prompt finish appearing, since shownPannel counts a panel only at full alpha.
    stage.host().advance(1);
    return shown;
}

// "category/action/label" of the events sent so far.
using test::labelledEvents;

enum class Shows { usefull, rate, feedback, nothing };

// A panel in the middle of a fade does not count, so the answer is "nothing" until one has reached
// alpha 1. Advance the host before asking.
Shows shownPannel(const FMAskForRating& prompt)
{
    if (prompt.usefullPannel().view->alpha() == 1)
        return Shows::usefull;
    if (prompt.ratePannel().view->alpha() == 1)
        return Shows::rate;
    if (prompt.feedbackPannel().view->alpha() == 1)
        return Shows::feedback;
    return Shows::nothing;
}

// No value means that the key was never written, which is not the same as a stored false:
// isUsefull is false after "not really" and absent after a review-only prompt.
std::optional<kit::Value> stored(const char* key)
{
    return kit::UserDefaults::standard()->objectForKey(key);
}

nlohmann::json readMessage(const std::filesystem::path& path)
{
    // The test run has to set QUILLON_SOURCE_DIR, because a std::string can't be made from the
    // null that getenv gives for an unset variable.
    const std::string script = std::string(std::getenv("QUILLON_SOURCE_DIR")) + "/tests/kit/devices/read_message.py";
    const auto output = test::commandOutput("python3 '" + script + "' '" + path.string() + "'");
    EXPECT_TRUE(output) << path;
    return output ? nlohmann::json::parse(*output) : nlohmann::json::object();
}

std::vector<std::filesystem::path> outbox()
{
    std::vector<std::filesystem::path> files;
    // With an error code, a folder that does not exist gives an empty list instead of an
    // exception, which is the outcome expected of a cancelled mail. The order of entries is
    // unspecified, so the first one means something only when there is just one.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kit::outboxFolder(), error))
        files.push_back(entry.path());
    return files;
}

} // namespace

TEST(FMAskForRating, AnswersLeadThroughThePanelsAndRecordTheirChoice)
{
    using Taps = std::vector<std::pair<Shows, bool>>; // the panel shown, and yes or no on it
    struct Case {
        const char* name;
        bool onlyReview;
        bool systemReview;
        Taps taps;
        std::vector<std::string> events;
        std::optional<kit::Value> isUsefull;
        std::optional<kit::Value> stopAsking;
        bool closed;
        std::size_t opened;
    };
    // With the system dialog available, yes to the first question closes the prompt at once;
    // without it the rate panel follows. A review-only prompt shows the rate panel in both cases.
    // stopAskingForReview becomes 1 after agreeing to rate and after "not really", even while the
    // feedback panel is still open, but stays unset when a rating is declined.
    const Case cases[] = {
        { "yes with the system dialog", false, true, { { Shows::usefull, true } }, { "askForRating/isUsefull/YES" },
            kit::Value(true), std::nullopt, true, 0 },
        { "yes, then rate", false, false, { { Shows::usefull, true }, { Shows::rate, true } },
            { "askForRating/isUsefull/YES", "askForRating/rateApp/" }, kit::Value(true), kit::Value(1), true, 1 },
        { "yes, then no rating", false, false, { { Shows::usefull, true }, { Shows::rate, false } },
            { "askForRating/isUsefull/YES", "askForRating/cancelRateApp/" }, kit::Value(true), std::nullopt, true, 0 },
        { "not really, then no feedback", false, true, { { Shows::usefull, false }, { Shows::feedback, false } },
            { "askForRating/isUsefull/NO", "askForRating/dontSendFeedback/" }, kit::Value(false), kit::Value(1), true,
            0 },
        { "not really, still open", false, false, { { Shows::usefull, false } }, { "askForRating/isUsefull/NO" },
            kit::Value(false), kit::Value(1), false, 0 },
        { "review only, rate", true, true, { { Shows::rate, true } }, { "askForRating/rateApp/" }, std::nullopt,
            kit::Value(1), true, 1 },
        { "review only, no", true, false, { { Shows::rate, false } }, { "askForRating/cancelRateApp/" }, std::nullopt,
            std::nullopt, true, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The exact lists and counts compared below rely on each case starting from a new stage.
        test::OnboardingStage stage("iphone-x");
        kit::reviewPrompt().reset();
        kit::reviewPrompt().setAvailable(c.systemReview);
        auto shown = showPrompt(stage, c.onlyReview);
        // Held for the length of the case, because the owner drops its reference on closing and
        // the prompt is still looked at afterwards.
        auto prompt = shown.prompt.lock();
        for (const auto& [pannel, yes] : c.taps) {
            // Stops the test when another panel is up, since the tap below would then go to a
            // button that is not showing.
            ASSERT_EQ(shownPannel(*prompt), pannel);
            const auto& panel = pannel == Shows::usefull ? prompt->usefullPannel()
                : pannel == Shows::rate                  ? prompt->ratePannel()
                                                         : prompt->feedbackPannel();
            stage.host().tap(yes ? *panel.yesButton : *panel.noButton);
            // Long enough for the next panel to reach full alpha, or for a closing prompt to leave
            // its superview.
            stage.host().advance(0.5);
        }
        EXPECT_EQ(labelledEvents(), c.events);
        EXPECT_EQ(stored("isUsefull"), c.isUsefull);
        EXPECT_EQ(stored("stopAskingForReview"), c.stopAsking);
        EXPECT_EQ(shown.owner->closed, c.closed ? 1 : 0);
        EXPECT_EQ(prompt->superview() == nullptr, c.closed);
        EXPECT_EQ(kit::Application::shared().openedURLs().size(), c.opened);
        if (c.opened) {
            EXPECT_EQ(kit::Application::shared().openedURLs().back(),
                "https://apps.quillon.org/app/id1608000001?mt=8&action=write-review");
        }
        // Nothing is asked of the system's own dialog: the owner asks for it on its schedule.
        EXPECT_TRUE(kit::reviewPrompt().recordedCalls().empty());
        // The test's own reference has to go first, or the prompt could not expire. One that is
        // still open lives on through its owner and its superview.
        prompt.reset();
        stage.host().advance(0.5);
        EXPECT_EQ(shown.prompt.expired(), c.closed); // removed and let go once it closed
    }
    // The availability set in the loop must not carry over into later tests.
    kit::reviewPrompt().reset();
}

TEST(FMAskForRating, ReviewOnlyAsksDirectlyAndTapsOnTheDimmedAreaDoNothing)
{
    test::OnboardingStage stage("iphone-x");
    auto shown = showPrompt(stage, true);
    auto prompt = shown.prompt.lock();
    EXPECT_EQ(shownPannel(*prompt), Shows::rate);
    EXPECT_EQ(prompt->usefullPannel().view->alpha(), 0);
    EXPECT_EQ(
        prompt->ratePannel().label->text(), "If you like using Quillon, would you mind taking a moment to rate it?");
    // This point is on the dimmed area outside the panel. A tap there must neither close the
    // prompt nor count as an answer.
    stage.host().tap(kit::Point { 20, 40 });
    stage.host().advance(0.5);
    EXPECT_EQ(shownPannel(*prompt), Shows::rate);
    EXPECT_EQ(shown.owner->closed, 0);
    EXPECT_TRUE(labelledEvents().empty());
    stage.keepScreenshot("rating-review-only.png");
}

TEST(FMAskForRating, ALongQuestionGrowsOnlyTheRatePanel)
{
    struct Case {
        const char* name;
        int words;
        double least; // how much taller than for a two-line question the rate panel is at least
        double most;
    };
    // The question is measured within 100 points, so the panel grows by 70 at the most.
    const Case cases[] = { { "short", 3, 0, 0 }, { "long", 40, 20, 70 }, { "very long", 200, 60, 70 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::OnboardingStage stage("iphone-x");
        auto shown = showPrompt(stage, false);
        auto prompt = shown.prompt.lock();
        std::string question;
        for (int i = 0; i < c.words; ++i)
            question += "rating ";
        // As a translation would: every panel asks the long question.
        for (const auto* pannel : { &prompt->usefullPannel(), &prompt->ratePannel(), &prompt->feedbackPannel() })
            pannel->label->setText(question);
        // Sizes are worked out during layout, so the changed texts need a new pass, which the
        // short advance lets run.
        prompt->setNeedsLayout();
        stage.host().advance(0.1);
        // The rate panel is 124 points high for a short question, so t is how far it has grown:
        // exactly 0 for three words, and between 60 and 70 for two hundred.
        const double t = prompt->ratePannel().view->frame().size.height - 124;
        EXPECT_GE(t, c.least);
        EXPECT_LE(t, c.most);
        // The label takes up all of the growth and pushes the buttons down. At the limit, t = 70
        // gives a label 100 points high, the height it is measured within, and buttons that start
        // at 140.
        EXPECT_DOUBLE_EQ(prompt->ratePannel().label->frame().size.height, t + 30);
        EXPECT_DOUBLE_EQ(prompt->ratePannel().yesButton->frame().origin.y, t + 70);
        // The other two panels keep their height although they were given the same long question.
        EXPECT_DOUBLE_EQ(prompt->usefullPannel().view->frame().size.height, 130);
        EXPECT_DOUBLE_EQ(prompt->feedbackPannel().view->frame().size.height, 130);
    }
}

TEST(FMAskForRating, FeedbackMailGoesToSupportAndAnyEndOfTheMailClosesThePrompt)
{
    struct Case {
        const char* name;
        bool send;
        std::size_t messages;
    };
    const Case cases[] = { { "sent", true, 1 }, { "cancelled", false, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::OnboardingStage stage("iphone-x");
        auto shown = showPrompt(stage, false);
        auto prompt = shown.prompt.lock();
        stage.host().tap(*prompt->usefullPannel().noButton);
        stage.host().advance(0.5);
        stage.host().tap(*prompt->feedbackPannel().yesButton);
        stage.host().advance(0.6);
        // Kept here because the prompt lets go of its mail controller once the mail ends, which is
        // checked below.
        auto mail = prompt->mailViewController();
        ASSERT_TRUE(mail);
        EXPECT_EQ(shown.owner->root->presentedViewController(), mail);
        stage.keepScreenshot(std::string("rating-feedback-mail-") + c.name + ".png");
        // Both ways of ending the mail must close the prompt, but only sending leaves a message in
        // the outbox.
        if (c.send)
            mail->send();
        else
            mail->deleteDraft();
        stage.host().advance(1);
        EXPECT_EQ(shown.owner->closed, 1);
        EXPECT_FALSE(prompt->mailViewController());
        EXPECT_EQ(prompt->superview(), nullptr);
        EXPECT_EQ(
            labelledEvents(), (std::vector<std::string> { "askForRating/isUsefull/NO", "askForRating/sendFeedback/" }));
        const auto files = outbox();
        // Has to hold before files[0] is read: a sent mail leaves exactly one message.
        ASSERT_EQ(files.size(), c.messages);
        if (!c.send)
            continue;
        const auto message = readMessage(files[0]);
        EXPECT_EQ(message["to"], "support@quillon.org");
        // The machine and system version are asked for at run time, so the expected subject
        // follows whichever phone the stage simulates.
        EXPECT_EQ(message["subject"],
            "Quillon PRO, version 6.08 support message (" + FMSDCont::shared().machine() + " - IOS "
                + kit::Device::systemVersion() + ")");
    }
}

TEST(FMAskForRating, WithoutAMailAccountAnAlertSaysSoAndThePanelStays)
{
    test::OnboardingStage stage("iphone-x");
    // The setting is not tied to the stage, so it is put back right after the tap, before any
    // assertion that could end the test early and leave later tests without mail.
    kit::MailComposer::setCanSendMail(false);
    auto shown = showPrompt(stage, false);
    auto prompt = shown.prompt.lock();
    stage.host().tap(*prompt->usefullPannel().noButton);
    stage.host().advance(0.5);
    stage.host().tap(*prompt->feedbackPannel().yesButton);
    stage.host().advance(0.5);
    kit::MailComposer::setCanSendMail(true);
    stage.keepScreenshot("rating-no-mail.png");
    EXPECT_FALSE(prompt->mailViewController());
    EXPECT_EQ(shownPannel(*prompt), Shows::feedback);
    EXPECT_EQ(shown.owner->closed, 0);
    // Only the first answer is recorded. The sendFeedback event is missing because no composer
    // could be opened.
    EXPECT_EQ(labelledEvents(), std::vector<std::string> { "askForRating/isUsefull/NO" });
    const auto alert = test::shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Info");
    EXPECT_EQ(alert->message(), popup_resources::text("_DLG_NO_MAIL_"));
    // If the lookup merely gave the key back, the comparison above would still pass, so the key
    // itself is ruled out as well.
    EXPECT_NE(alert->message(), "_DLG_NO_MAIL_");
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
}
