/*
 * Exercises the newsletter page: which addresses Join accepts, what Join, Return and Skip store
 * and report, and where the address row moves with the keyboard and the device's orientation. Each
 * test shows a MailView on a stage through showPage, and most then use typeAddress to fill the
 * field with the keyboard left up. Results are read from four places: the "userEmail" default, the
 * stage's recorded events, the delegate's count of endings, and the view's own frames and hint.
 */
#include "app/filemanager/onboarding/MailView.h"
#include "app/foundation/SDCont.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Device.h"
#include "kit/ui/Keyboard.h"
#include "tests/app/filemanager/onboarding/OnboardingStage.h"
#include "tests/kit/ui/Pixels.h"

#include <gtest/gtest.h>

namespace {

using Events = std::vector<std::string>;

// Keeps the counting delegate alive beside the view, so a test can read ended after the page has
// finished.
struct Page {
    std::shared_ptr<MailView> view;
    std::shared_ptr<test::CountingSetupDelegate> delegate = std::make_shared<test::CountingSetupDelegate>();
};

Page showPage(test::OnboardingStage& stage)
{
    Page page { MailView::create(kit::Device::screenBounds()) };
    page.view->setDelegate(page.delegate);
    stage.show(page.view);
    return page;
}

// Taps the field and types the address, leaving the keyboard up.
void typeAddress(test::OnboardingStage& stage, const MailView& page, const std::string& address)
{
    // The tap has to come first, as it gives the field the focus that typing goes to.
    stage.host().tap(*page.emailField());
    stage.host().type(address);
    stage.host().advance(0.3);
}

TEST(MailView, JoinTakesOnlyAWholeAddressWithALastLabelOfTwoOrMoreLetters)
{
    struct Case {
        const char* address;
        bool valid;
    };
    // The accepted cases cover dot, underscore, digit, percent, plus and hyphen before the @, and
    // last labels of 2 to 12 letters. The refused ones each break one thing: a digit in the last
    // label, a space at either end, an exclamation mark, no dot after the @, or no text.
    const Case cases[] = {
        { "ana@example.de", true },
        { "ana.kovac_1%x+y-z@mail.example.com", true },
        { "ana@example.info", true },
        { "ana@example.museum", true },
        { "ana@example.construction", true }, // a last label of 12 letters
        { "ana@example.c0m", false },
        { " ana@example.com", false },
        { "ana@example.com ", false },
        { "ana!x@example.com", false },
        { "ana@examplecom", false },
        { "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.address + "\"");
        // Each case gets a new stage, and the checks below count on it starting with no stored
        // address and no events.
        test::OnboardingStage stage("iphone-x");
        Page page = showPage(stage);
        typeAddress(stage, *page.view, c.address);
        stage.host().tap(*page.view->joinButton());

        const auto stored = kit::UserDefaults::standard()->stringForKey("userEmail");
        // An accepted address is stored exactly as typed, reported by one event, and ends the page
        // once.
        if (c.valid) {
            EXPECT_EQ(stored, c.address);
            EXPECT_EQ(stage.events(), Events { "joinNewsletter/newsletterJoined" });
            EXPECT_EQ(page.delegate->ended, 1);
            EXPECT_TRUE(page.view->emailHint()->hidden());
            continue;
        }
        // The refused text stays as typed, outer spaces included, so the user can correct it;
        // nothing is trimmed to make it pass.
        EXPECT_EQ(page.view->emailField()->text(), c.address);
        EXPECT_FALSE(page.view->emailHint()->hidden());
        EXPECT_FALSE(stored);
        EXPECT_TRUE(stage.events().empty());
        EXPECT_EQ(page.delegate->ended, 0);
        // The hint stays clear of the buttons and goes as soon as the text changes.
        stage.host().advance(0.3);
        EXPECT_LE(page.view->emailHint()->frame().maxY(), page.view->joinButton()->frame().origin.y);
        stage.host().tap(*page.view->emailField());
        // The added letter makes none of the refused addresses valid: "ana@examplecom" becomes
        // "ana@examplecomx". The hint must therefore go because of the edit, not because the
        // address now passes.
        stage.host().type("x");
        stage.host().advance(0.3);
        EXPECT_TRUE(page.view->emailHint()->hidden());
    }
}

TEST(MailView, ReturnActsAsJoinAndSkipStoresNothing)
{
    struct Case {
        const char* name;
        // The step under test, run after a valid address has been typed and while the keyboard is
        // still up.
        std::function<void(test::OnboardingStage&, MailView&)> act;
        // Without a value, the default must not exist at all; an empty string stored there would
        // fail the comparison.
        std::optional<std::string> stored;
        Events events;
    };
    const Case cases[] = {
        { "Join", [](test::OnboardingStage& stage, MailView& page) { stage.host().tap(*page.joinButton()); },
            "ana@example.com", { "joinNewsletter/newsletterJoined" } },
        { "Return", [](test::OnboardingStage& stage, MailView&) { stage.host().type("\n"); }, "ana@example.com",
            { "joinNewsletter/newsletterJoined" } },
        { "Skip", [](test::OnboardingStage& stage, MailView& page) { stage.host().tap(*page.skipButton()); },
            std::nullopt, { "joinNewsletter/newsletterNotJoined" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::OnboardingStage stage("iphone-x");
        Page page = showPage(stage);
        // The address is valid in the Skip case as well, so finding nothing stored shows that Skip
        // discards even a good one.
        typeAddress(stage, *page.view, "ana@example.com");
        c.act(stage, *page.view);
        stage.host().advance(0.5);

        EXPECT_EQ(kit::UserDefaults::standard()->stringForKey("userEmail"), c.stored);
        EXPECT_EQ(stage.events(), c.events);
        EXPECT_EQ(page.delegate->ended, 1);
        // The keyboard is shared state, so it has to be gone after each of the three ways out; the
        // half second above gives it time to leave.
        EXPECT_FALSE(kit::Keyboard::shared().isVisible());
    }
}

TEST(MailView, PhoneRowSitsWhereItsScreenTypeAndTheKeyboardPutIt)
{
    struct Case {
        const char* profile;
        int orientation;
        // The top of the row with the keyboard hidden, and below it the top with the keyboard up.
        double rowHidden;
        double rowShown;
        double rowWidth;
    };
    const Case cases[] = {
        { "iphone-4s", kit::kDeviceOrientationPortrait, 350, 220, 253 },
        { "iphone-se", kit::kDeviceOrientationPortrait, 408, 305, 253 },
        { "iphone-8", kit::kDeviceOrientationPortrait, 450, 400, 310 },
        { "iphone-x", kit::kDeviceOrientationPortrait, 450, 400, 310 },
        { "iphone-8-plus", kit::kDeviceOrientationPortrait, 490, 465, 310 },
        { "iphone-8-plus", kit::kDeviceOrientationLandscapeLeft, 310, 210, 310 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + (c.orientation == 1 ? " portrait" : " landscape"));
        test::OnboardingStage stage(c.profile);
        Page page = showPage(stage);
        stage.turn(c.orientation);
        const auto& row = *page.view->emailBackground();
        // The row is centred: on a 375-point screen (375 - 310) / 2 = 32.5, and on a 320-point one
        // (320 - 253) / 2 = 33.5.
        EXPECT_EQ(row.frame(),
            kit::Rect::make((kit::Device::screenSize().width - c.rowWidth) / 2, c.rowHidden, c.rowWidth, 38));
        EXPECT_EQ(page.view->textView()->alpha(), 1);

        stage.host().tap(*page.view->emailField());
        stage.host().advance(0.5);
        // Stops here if the keyboard did not register, since the positions below would then be
        // compared with the wrong state.
        ASSERT_TRUE(page.view->hasKeyboard());
        EXPECT_EQ(row.frame().origin.y, c.rowShown);
        // The field covers the row right of the separator.
        EXPECT_EQ(page.view->emailField()->frame().origin.y, c.rowShown);
        EXPECT_LE(page.view->emailField()->frame().maxX(), row.frame().maxX());
        // Both conditions have to hold, so the portrait rows of the table expect the text to stay
        // visible.
        const bool textHides = SDCont::shared().screenType() == 5 && c.orientation != 1;
        EXPECT_EQ(page.view->textView()->alpha(), textHides ? 0 : 1);
    }
}

TEST(MailView, TabletRowFollowsTheKeyboardAfterATurn)
{
    test::OnboardingStage stage("ipad");
    Page page = showPage(stage);
    // Refers to the live view, so the later reads see the frame after the keyboard and after the
    // turn.
    const auto& row = *page.view->emailBackground();
    EXPECT_EQ(row.frame(), kit::Rect::make((768 - 488) / 2.0, 750, 488, 63));
    stage.keepScreenshot("onboarding-newsletter-tablet.png");

    stage.host().tap(*page.view->emailField());
    stage.host().advance(0.5);
    // The row's bottom edge keeps 10 points above the keyboard on a screen 1024 points high.
    EXPECT_EQ(row.frame().maxY(), 1024 - page.view->keyboardHeight() - 10);
    // The view keeps the height in whole points, so the keyboard's real height is cut to an
    // integer before comparing.
    EXPECT_EQ(page.view->keyboardHeight(), static_cast<std::int64_t>(kit::Keyboard::shared().frame().size.height));

    stage.turn(kit::kDeviceOrientationLandscapeLeft);
    stage.host().advance(0.5);
    EXPECT_EQ(page.view->keyboardHeight(), static_cast<std::int64_t>(kit::Keyboard::shared().frame().size.height));
    // The same rule with the landscape height of 768. It holds only if the view took the new
    // keyboard height after the turn, which the line above checks first.
    EXPECT_EQ(row.frame().maxY(), 768 - page.view->keyboardHeight() - 10);
    // Checks against the keyboard's own top edge, independently of the height the view has stored.
    EXPECT_LE(row.frame().maxY(), kit::Keyboard::shared().frame().origin.y);
    EXPECT_EQ(page.view->headImage()->frame().origin.y, 50);
}

TEST(MailView, LooksFinishedOnPhones)
{
    for (const char* profile : { "iphone-x", "iphone-se" }) {
        SCOPED_TRACE(profile);
        test::OnboardingStage stage(profile);
        Page page = showPage(stage);
        stage.host().advance(0.3);
        stage.keepScreenshot(std::string("onboarding-newsletter-") + profile + ".png");
        ASSERT_TRUE(page.view->headImage()->image());
        ASSERT_TRUE(page.view->mailIcon()->image());
        EXPECT_TRUE(page.view->skipButton()->backgroundImageForState(kit::kControlStateNormal));
        EXPECT_EQ(page.view->welcomeLabel()->text(), "Welcome");
        // Skip is always available: its face stands out light from the dark page, as Join's does,
        // and does not sink into it like a disabled button.
        const double scale = kit::Device::scale();
        // Renders the button by itself, so the dark page behind it is not part of the picture.
        const kit::Image skip = kit::Compositor::snapshot(*page.view->skipButton(), scale);
        // Samples 12 points in from the left at half height; at a scale of 3 that is column 36.
        const test::Pixel face = test::pixelAt(skip, static_cast<int>(12 * scale), skip.pixelHeight() / 2);
        // The sum must pass 600, an average of 200 per channel, which a dark or strongly dimmed
        // face cannot reach.
        EXPECT_GT(face.red + face.green + face.blue, 3 * 200) << face.red << " " << face.green << " " << face.blue;
    }
    test::OnboardingStage stage("iphone-x");
    Page page = showPage(stage);
    // No dot follows the @, so Join refuses the address and the hint is up for the screenshot.
    typeAddress(stage, *page.view, "ana@example");
    stage.host().tap(*page.view->joinButton());
    stage.host().advance(0.3);
    ASSERT_FALSE(page.view->emailHint()->hidden());
    stage.keepScreenshot("onboarding-newsletter-hint-iphone-x.png");
}

} // namespace
