#include "app/filemanager/cloudpanels/FMKoofrLoginView.h"
#include "app/foundation/FMSDCont.h"
#include "kit/devices/Analytics.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/host/TestHost.h"
#include "kit/ui/Application.h"
#include "kit/ui/Keyboard.h"
#include "kit/web/WebView.h"
#include "tests/app/filemanager/cloudpanels/CloudPanelTest.h"
#include "tests/support/Artefacts.h"
#include "tests/support/RectExpectations.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Stage.h"
#include "tests/support/cloud/StandinProcess.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>

namespace {

// The screen's part: records what the panel asks; a sign-in is answered by the test.
class Owner final : public FMKoofrLoginViewDelegate {
public:
    bool koofrLoginWithUserName(
        const std::string& userName, const std::string& password, Done success, Failure failure) override
    {
        logins.push_back(userName + " " + password);
        succeed = std::move(success);
        fail = std::move(failure);
        return false;
    }
    void koofrUserCreated(const std::string& userName, const std::string& password) override
    {
        created.push_back(userName + " " + password);
    }
    void koofrLoginViewWillClose() override { ++closed; }

    std::vector<std::string> logins;
    std::vector<std::string> created;
    Done succeed;
    Failure fail;
    int closed = 0;
};

// The colour of the screen at a point (in points), premultiplied RGBA.
std::array<int, 4> pixel(const std::vector<std::uint8_t>& png, kit::Size screen, kit::Point point)
{
    auto image = kit::Image::decode(png);
    // An undecodable picture gives four zeroes, which fails against the opaque colours expected
    // here because alpha would be 0 and not 255.
    if (!image)
        return {};
    std::vector<std::uint8_t> rgba;
    image->copyPremultipliedRGBA(rgba);
    // Pixels per point, taken from the picture itself: 1125 pixels across a 375-point screen give
    // 3.
    const double scale = image->pixelWidth() / screen.width;
    // Row and column are cut to whole pixels before they are combined, so the index falls on a
    // pixel's first byte. At scale 3 and width 1125, point (10, 20) is column 30 of row 60: (60 *
    // 1125 + 30) * 4 = 270120. The point must lie inside the screen.
    const auto at = static_cast<std::size_t>(
        (static_cast<int>(point.y * scale) * image->pixelWidth() + static_cast<int>(point.x * scale)) * 4);
    return { rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3] };
}

// Scales components from 0..1 to rounded bytes, so 0.5 becomes 128. Alpha is fixed at 255 whatever
// the colour carries, because the result is compared with a finished screen pixel.
std::array<int, 4> opaque(const kit::Color& color)
{
    const auto byte = [](double v) { return static_cast<int>(std::lround(v * 255)); };
    return { byte(color.red), byte(color.green), byte(color.blue), 255 };
}

// Allows 3 steps either way on each channel, alpha included: an expected 30 accepts 27 to 33.
void expectColourNear(const std::array<int, 4>& seen, const std::array<int, 4>& expected)
{
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(seen[i], expected[i], 3) << "channel " << i;
}

// Holds one panel, its root view and its owner. SetUp already starts an iPhone X, so a test calls
// start() itself only for another device or theme.
class LoginPanelTest : public test::cloud::CloudPanelTest {
protected:
    void SetUp() override { start("iphone-x"); }
    // Can be called again within a test, once per table row. The old panel is let go before the
    // host changes, and a new root keeps earlier views off the screen. The owner is not replaced,
    // so its records run on across calls.
    void start(const std::string& profile, int theme = 1, int orientation = kit::kDeviceOrientationPortrait)
    {
        panel = nullptr;
        startHost(profile, theme, orientation);
        root = std::make_shared<kit::View>();
        host->show(root);
    }
    // Sign-in fields come first, then the creation fields in the order the return key walks them.
    // The list is empty before open(), which lets focused() run without a panel.
    std::vector<FMKoofrLoginViewTextField*> textFields() override
    {
        if (!panel)
            return {};
        return { &panel->email(), &panel->password(), &panel->createEmail(), &panel->createPassword(),
            &panel->createConfirmPassword() };
    }
    // Needs the root that start() has put on screen. The half second lets the opening focus and
    // keyboard settle before a test reads them.
    void open(bool preferCreate)
    {
        panel = FMKoofrLoginView::initWithDelegate(owner, preferCreate);
        root->addSubview(panel);
        host->advance(0.5);
    }
    // The alert on screen: its message and button, then tapped away; empty when none shows.
    std::string takeAlert()
    {
        const auto alert = test::shownAlert();
        if (!alert)
            return {};
        // Parts are joined by "|", so an alert without a title reads "|Login Failed!|OK". An empty
        // result therefore can't be confused with an alert.
        const std::string seen = alert->title() + "|" + alert->message() + "|" + alert->buttonTitleAtIndex(0);
        alert->dismissWithClickedButtonIndex(0, false);
        // Gives the dismissal time to finish, so the next call doesn't find the same alert.
        host->advance(0.3);
        return seen;
    }
    // Null means that none of the five fields has the focus, or that no panel is open.
    FMKoofrLoginViewTextField* focused()
    {
        for (auto* field : textFields())
            if (field->isFirstResponder())
                return field;
        return nullptr;
    }
    // Sets the texts directly, without key presses, so the return key's steps from field to field
    // play no part.
    void fillCreate(const std::string& email, const std::string& password, const std::string& confirm)
    {
        panel->createEmail().setText(email);
        panel->createPassword().setText(password);
        panel->createConfirmPassword().setText(confirm);
    }
    // Adds one for each hit that matches in category and action and has no label; a hit with the
    // same action but a label is not counted.
    int events(const std::string& action) const
    {
        int count = 0;
        for (const auto& hit : kit::analytics().recordedHits())
            count += hit.category == "Cloud" && hit.action == action && hit.label.empty();
        return count;
    }

    std::shared_ptr<kit::View> root;
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    std::shared_ptr<FMKoofrLoginView> panel;
};

} // namespace

// Checks each screen type at rest, with the keyboard up, after it has gone, and with the legal
// page open. The expected frames are computed from the width and the status bar height, so one set
// of formulas serves all the devices.
TEST_F(LoginPanelTest, LayoutFollowsTheScreenTypeAndTheKeyboardLift)
{
    struct Case {
        const char* profile;
        int orientation;
        int screenType;
        bool bar;
        double pageTop; // with the keyboard up
        // Comes on top of the page's own move: on the iPhone 4s the page goes up 125 and its
        // button 20 more, from 290 to 270, so the button rises 145 in all.
        double buttonLift;
    };
    const Case cases[] = {
        { "ipad", kit::kDeviceOrientationPortrait, 1, true, 0, 0 },
        { "ipad", kit::kDeviceOrientationLandscapeLeft, 1, true, -50, 0 },
        { "iphone-4s", kit::kDeviceOrientationPortrait, 2, false, -125, 20 },
        { "iphone-se", kit::kDeviceOrientationPortrait, 3, false, -60, 10 },
        { "iphone-8", kit::kDeviceOrientationPortrait, 4, true, 0, 0 },
        { "iphone-8-plus", kit::kDeviceOrientationPortrait, 5, true, 0, 0 },
        { "iphone-x", kit::kDeviceOrientationPortrait, 6, true, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " orientation " + std::to_string(c.orientation));
        start(c.profile, 1, c.orientation);
        // Stops here if the profile gives another screen type, since the rest of the row's numbers
        // hold for that type only.
        ASSERT_EQ(FMSDCont::shared().screenType(), c.screenType);
        open(false);
        const double w = panel->bounds().width();
        const double s = FMSDCont::shared().statusBarHeight();
        test::expectRectNear(panel->frame(), FMSDCont::shared().screenRect());
        EXPECT_EQ(panel->bar() != nullptr, c.bar);
        EXPECT_EQ(panel->accountTitle() != nullptr, c.bar);
        if (c.bar) {
            test::expectRectNear(panel->bar()->frame(), kit::Rect::make(0, 0, w, s + 38));
            test::expectRectNear(panel->accountTitle()->frame(), kit::Rect::make(40, s + 5, w - 80, 28));
            EXPECT_EQ(panel->accountTitle()->text(), "Orvane Account");
        }
        // The scroller starts below the status bar but keeps the panel's full height, so it
        // reaches s points past the bottom. The legal page's height below has to make up for this.
        test::expectRectNear(panel->scroller().frame(), kit::Rect::make(0, s, w, panel->bounds().height()));
        test::expectRectNear(panel->loginTitle().frame(), kit::Rect::make(10, 60, w - 20, 30));
        EXPECT_EQ(panel->loginTitle().text(), "Sign In");
        EXPECT_EQ(panel->createTitle().text(), "Create cloud account");
        // Fields and buttons keep 30 points free on each side until they reach their caps of 600
        // and 400. A width of 375 gives 315 for both, starting at 30; a width of 768 gives fields
        // of 600 from 84 and buttons of 400 from 184.
        const double fw = std::min(w - 60, 600.0);
        const double bw = std::min(w - 60, 400.0);
        const double fx = (w - fw) / 2;
        const double bx = (w - bw) / 2;
        test::expectRectNear(panel->password().frame(), kit::Rect::make(fx, 190, fw, 50));
        test::expectRectNear(panel->createConfirmPassword().frame(), kit::Rect::make(fx, 250, fw, 50));
        // The 28-point control ends 5 points from the right edge: w - 33 + 28 = w - 5.
        test::expectRectNear(panel->closeControl().frame(), kit::Rect::make(w - 33, s + 5, 28, 28));
        EXPECT_EQ(panel->email().field().placeholder(), "email");
        EXPECT_TRUE(panel->password().field().secureTextEntry());

        // The keyboard lifts the pages and their buttons only while it is up.
        panel->email().becomeFirstResponder();
        host->advance(0.5);
        // Without a keyboard the lifted positions below would mean nothing, so the test stops
        // here.
        ASSERT_TRUE(panel->keyboardShown());
        EXPECT_DOUBLE_EQ(panel->loginPage().frame().origin.y, c.pageTop);
        EXPECT_DOUBLE_EQ(panel->createPage().frame().origin.y, c.pageTop);
        test::expectRectNear(panel->login().frame(), kit::Rect::make(bx, 290 - c.buttonLift, bw, 45));
        test::expectRectNear(panel->create().frame(), kit::Rect::make(bx, 345 - c.buttonLift, bw, 45));
        test::expectRectNear(panel->signUp().frame(), kit::Rect::make(bx, 350 - c.buttonLift, bw, 45));
        panel->email().resignFirstResponder();
        host->advance(0.5);
        EXPECT_FALSE(panel->keyboardShown());
        // Page and button must both return to their resting places, or a second keyboard visit
        // would start from a shifted layout.
        EXPECT_DOUBLE_EQ(panel->loginPage().frame().origin.y, 0);
        test::expectRectNear(panel->login().frame(), kit::Rect::make(bx, 290, bw, 45));

        // The legal page sits under the bar inside the new-account page and ends where the screen
        // does, above the home indicator; its note is all on the screen.
        panel->showLegalNotes();
        host->advance(0.3);
        ASSERT_NE(panel->legalPage(), nullptr);
        const double top = c.bar ? s + 38 : 0;
        const double h = panel->createPage().bounds().height();
        const double homeBar = FMSDCont::shared().homeButtonBarHeight();
        // Status bar, bar and home indicator all come off the height. With h 812, s 44 and homeBar
        // 34, top is 82 and the height 652; the scroller's own offset of 44 then puts the bottom
        // at 44 + 82 + 652 = 778, which is 34 above the screen's end.
        test::expectRectNear(panel->legalPage()->frame(), kit::Rect::make(0, top, w, h - top - s - homeBar));
        // Converted with a null view to get screen coordinates, so the offsets of the scroller and
        // the pages count in the comparison.
        const kit::Rect note = panel->legalText()->convertRectToView(panel->legalText()->bounds(), nullptr);
        EXPECT_LE(note.maxY(), FMSDCont::shared().screenRect().height() - homeBar);
        const double lh = h - top - s - homeBar;
        // Measured up from the page's bottom, the web page ends at 135, the button spans 120 to 75
        // and the note 65 to 10, which leaves gaps of 15, 10 and 10.
        test::expectRectNear(panel->legalWebPage()->frame(), kit::Rect::make(0, 0, w, lh - 135));
        test::expectRectNear(panel->legalSignUp()->frame(), kit::Rect::make(bx, lh - 120, bw, 45));
        test::expectRectNear(panel->legalText()->frame(), kit::Rect::make(10, lh - 65, w - 20, 55));
        // The orientation is set through a static call and not on the host, so it is put back
        // after the landscape row.
        kit::Device::setOrientation(kit::kDeviceOrientationPortrait);
    }
}

// Opens on either page and then switches to the other, so preferCreate also decides the direction
// of the switch. The iPhone 4s rows expect no focus at opening or after the switch; the other rows
// expect the address field of the page shown.
TEST_F(LoginPanelTest, FocusFollowsThePageExceptOnTheSmallestPhone)
{
    struct Case {
        const char* profile;
        bool preferCreate;
        const char* opened; // the focused field at opening, "" none
        const char* afterSwitch; // after the page switch
    };
    const Case cases[] = {
        { "iphone-4s", false, "", "" },
        { "iphone-4s", true, "", "" },
        { "iphone-se", false, "email", "create email" },
        { "iphone-x", true, "create email", "email" },
        { "ipad", false, "email", "create email" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + (c.preferCreate ? " create" : " sign-in"));
        start(c.profile);
        open(c.preferCreate);
        // Turns the focused field into the table's wording. A password field gives "other", so a
        // wrong focus fails with a readable difference.
        const auto name = [&](FMKoofrLoginViewTextField* field) -> std::string {
            if (field == &panel->email())
                return "email";
            if (field == &panel->createEmail())
                return "create email";
            return field ? "other" : "";
        };
        EXPECT_EQ(name(focused()), c.opened);
        EXPECT_EQ(panel->createShown(), c.preferCreate);
        EXPECT_DOUBLE_EQ(panel->back().alpha(), c.preferCreate ? 1 : 0);
        EXPECT_DOUBLE_EQ(panel->scroller().contentOffset().x, c.preferCreate ? panel->bounds().width() : 0);
        // A field the user picks brings the keyboard up; the switch drops it on the smallest phone.
        (c.preferCreate ? panel->createPassword() : panel->password()).becomeFirstResponder();
        host->advance(0.5);
        if (c.preferCreate)
            panel->backButtonAction();
        else
            panel->createButtonAction();
        host->advance(0.6);
        EXPECT_EQ(name(focused()), c.afterSwitch);
        // A visible keyboard is expected exactly when a field is. The std::string makes this a
        // comparison of text; two const char pointers would compare addresses.
        EXPECT_EQ(kit::Keyboard::shared().isVisible(), std::string(c.afterSwitch) != "");
        // The pages lie side by side: sign-in at offset 0, account creation one panel width to the
        // right.
        EXPECT_DOUBLE_EQ(panel->scroller().contentOffset().x, c.preferCreate ? 0 : panel->bounds().width());
        EXPECT_DOUBLE_EQ(panel->back().alpha(), c.preferCreate ? 0 : 1);
    }
}

TEST_F(LoginPanelTest, TheEmailFieldsTypeAnAddressOnTheLettersKeys)
{
    open(true);
    ASSERT_TRUE(panel->createEmail().isFirstResponder());
    // The keys are tapped without changing the key page, so "@" and "." have to be on the same
    // page as the letters.
    for (const char* key : { "a", "n", "n", "@", "e", "x", ".", "i", "o" }) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(host->tapKey(key)) << "on the letters page";
    }
    EXPECT_EQ(panel->createEmail().text(), "ann@ex.io");

    panel->createPassword().becomeFirstResponder();
    host->advance(0.5);
    EXPECT_FALSE(host->tapKey("@")) << "a password gets the standard keys";
    // Shows that the keyboard is still up, so the refused "@" above means a missing key and not a
    // missing keyboard.
    EXPECT_TRUE(host->tapKey("q"));
}

TEST_F(LoginPanelTest, ReturnKeyWalksTheFieldsAndSendsTheForm)
{
    open(false);
    ASSERT_TRUE(panel->email().isFirstResponder());
    // The newline stands for the return key: in the address field it moves on, in the last field
    // of a page it submits.
    host->type("ann@example.com\n");
    EXPECT_TRUE(panel->password().isFirstResponder());
    host->type("secret\n");
    EXPECT_EQ(owner->logins, (std::vector<std::string> { "ann@example.com secret" }));

    // Ends the open request without an error value and clears any alert, so the page switch starts
    // from an idle panel.
    owner->fail(std::nullopt);
    takeAlert();
    panel->createButtonAction();
    host->advance(0.6);
    ASSERT_TRUE(panel->createEmail().isFirstResponder());
    host->type("new@example.com\n");
    EXPECT_TRUE(panel->createPassword().isFirstResponder());
    host->type("fives\n");
    EXPECT_TRUE(panel->createConfirmPassword().isFirstResponder());
    // Return in the last field starts the same checks as the register button; "fives" has just the
    // 5 characters required.
    host->type("fives\n");
    EXPECT_NE(panel->legalPage(), nullptr) << "valid input shows the legal page";
    EXPECT_EQ(focused(), nullptr);
}

TEST_F(LoginPanelTest, AccountChecksRunInOrderAndTheFirstFailureSpeaks)
{
    struct Case {
        const char* email;
        const char* password;
        const char* confirm;
        const char* alert; // "" when the legal page shows
    };
    // The rows sit at the limits: ".co" passes and ".c" does not, five characters pass and four do
    // not. "bad" with "four" breaks two rules and must report the address, which fixes the order
    // of those checks.
    const Case cases[] = {
        { "ann@example.com", "fives", "fives", "" },
        { "ann@studio.studio", "fives", "fives", "" },
        { "a.b+c@mail.example.co", "fives", "fives", "" },
        { "ann@example.c", "fives", "fives", "Invalid email" },
        { "ann@example", "fives", "fives", "Invalid email" },
        { " ann@example.com", "fives", "fives", "Invalid email" },
        { "ann@example.com ", "fives", "fives", "Invalid email" },
        { "ann example.com", "fives", "fives", "Invalid email" },
        { "bad", "four", "four", "Invalid email" },
        { "ann@example.com", "four", "four", "Password must be at least 5 characters long" },
        { "ann@example.com", "fives", "fivez", "Passwords don't match" },
    };
    open(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.email) + " / " + c.password + " / " + c.confirm);
        fillCreate(c.email, c.password, c.confirm);
        panel->registerButtonAction();
        host->advance(0.3);
        const std::string alert = takeAlert();
        // A first character of zero marks the rows without an alert. The others expect an empty
        // title, the message and OK, for example "|Invalid email|OK".
        EXPECT_EQ(alert, *c.alert ? "|" + std::string(c.alert) + "|OK" : "");
        EXPECT_EQ(panel->legalPage() != nullptr, !*c.alert);
        EXPECT_TRUE(panel->createShown());
        // Leaving the creation page and coming back drops the legal page. Without this the first
        // refused row would still see the page left by the accepted row before it.
        panel->backButtonAction();
        panel->createButtonAction();
        host->advance(0.6);
    }
    // Shown twice, the legal page is built once.
    fillCreate("ann@example.com", "fives", "fives");
    panel->registerButtonAction();
    // The addresses are kept to show that a second call returns the same views and doesn't build
    // equal ones.
    auto* built = panel->legalPage();
    auto* web = panel->legalWebPage();
    panel->showLegalNotes();
    EXPECT_EQ(panel->legalPage(), built);
    EXPECT_EQ(panel->legalWebPage(), web);
    // The title can be read only after loading has ended; 120 is just the limit of the wait.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !web->isLoading(); }, 120));
    EXPECT_EQ(web->title(), "What the cloud account keeps") << "the shipped page, nothing fetched";
}

TEST_F(LoginPanelTest, SignInAnswers)
{
    open(false);
    // Set to false first, so the true seen after the button action must come from the panel.
    kit::UserDefaults::standard()->setBool("loginToKoofr", false);
    panel->email().setText("ann@example.com");
    panel->password().setText("wrong");
    panel->loginButtonAction();
    EXPECT_TRUE(kit::UserDefaults::standard()->boolForKey("loginToKoofr"));
    EXPECT_FALSE(panel->closeControl().enabled()) << "no closing while the request runs";
    EXPECT_TRUE(panel->login().activityIndicator().isAnimating());
    // Answers the held request. The panel must then undo what starting it changed: the stored
    // flag, the disabled close control and the spinner. The typed texts stay for another try.
    owner->fail(kit::Error { "invalid_grant", 401, "invalid_grant" });
    host->advance(0.3);
    EXPECT_EQ(takeAlert(), "|Login Failed!|OK");
    EXPECT_FALSE(kit::UserDefaults::standard()->boolForKey("loginToKoofr"));
    EXPECT_TRUE(panel->closeControl().enabled());
    EXPECT_FALSE(panel->login().activityIndicator().isAnimating());
    EXPECT_EQ(panel->email().text(), "ann@example.com");
    EXPECT_EQ(panel->password().text(), "wrong");
    EXPECT_FALSE(panel->createShown());

    panel->password().setText("right");
    panel->loginButtonAction();
    // This is the callback of the second sign-in, which replaced the one from the failed attempt.
    owner->succeed();
    host->advance(0.5);
    EXPECT_EQ(takeAlert(), "");
    // Off the screen but still held by the fixture, which is why the texts below can be read.
    EXPECT_EQ(panel->superview(), nullptr);
    EXPECT_EQ(owner->closed, 1);
    EXPECT_EQ(panel->password().text(), "") << "the password does not stay in the closed panel";
    EXPECT_EQ(panel->email().text(), "ann@example.com");
}

// Takes one panel through three answers in turn: a server error, an address already in use and a
// success. Each step starts from the state that the one before leaves, so their order matters.
TEST_F(LoginPanelTest, AccountCreationAnswersFromTheService)
{
    test::cloud::StandinProcess standin(home.path() / "standin");
    test::ScopedEnvironment config("QUILLON_CLOUD_CONFIG", standin.configFile.c_str());
    standin.account("taken@example.com");
    // Recorded hits are shared by the process; clearing them makes the later count belong to this
    // test.
    kit::analytics().clearRecordedHits();
    open(true);
    // Goes the user's way: fill in, register, then press the button on the legal page, which
    // starts the request. A failed ASSERT in here leaves only the lambda, not the test.
    const auto signUp = [&](const std::string& email) {
        fillCreate(email, "fives", "fives");
        panel->registerButtonAction();
        ASSERT_NE(panel->legalSignUp(), nullptr);
        panel->legalSignUp()->sendActionsForControlEvents(kit::kControlEventTouchUpInside);
        EXPECT_FALSE(panel->closeControl().enabled());
    };

    // Another failure says nothing and leaves the legal page for another try.
    standin.control("fault",
        { { "match", "/orvane/users" }, { "mode", "status" }, { "status", 500 },
            { "body", { { "error", "server_error" } } } });
    signUp("new@example.com");
    // The close control is off while a request runs, so its return marks the end of the request
    // even when no alert shows.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return panel->closeControl().enabled(); }, 120));
    host->advance(0.3);
    EXPECT_EQ(takeAlert(), "");
    EXPECT_NE(panel->legalPage(), nullptr);
    EXPECT_TRUE(owner->created.empty());

    // An existing account: back to sign-in with the address, the password field focused.
    panel->backButtonAction();
    panel->createButtonAction();
    signUp("taken@example.com");
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return panel->closeControl().enabled(); }, 120));
    host->advance(0.6);
    EXPECT_EQ(takeAlert(), "|Account already exists. Please sign in|OK");
    EXPECT_EQ(panel->email().text(), "taken@example.com");
    EXPECT_FALSE(panel->createShown());
    EXPECT_EQ(panel->legalPage(), nullptr);
    EXPECT_TRUE(panel->password().isFirstResponder());
    EXPECT_DOUBLE_EQ(panel->back().alpha(), 0);

    // A new account: the owner goes on with it, and the panel goes.
    panel->createButtonAction();
    signUp("new@example.com");
    // Waits for the owner's record this time, because success closes the panel.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !owner->created.empty(); }, 120));
    host->advance(0.5);
    EXPECT_EQ(owner->closed, 1);
    // One entry and one event after three tries: the two refused attempts must leave no trace in
    // either.
    EXPECT_EQ(owner->created, (std::vector<std::string> { "new@example.com fives" }));
    EXPECT_EQ(events("accountCreated"), 1);
    EXPECT_EQ(panel->superview(), nullptr);
    EXPECT_EQ(panel->createPassword().text(), "");
    EXPECT_EQ(panel->createConfirmPassword().text(), "");
    // Asks the service for a token with the new password. A refused grant has no token, the
    // default "" is empty, and the check fails.
    EXPECT_EQ(
        standin.grant({ { "grant_type", "password" }, { "username", "new@example.com" }, { "password", "fives" } })
            .value("access_token", "")
            .empty(),
        false)
        << "the account exists with that password";
}

TEST_F(LoginPanelTest, ScreenshotsOfThePages)
{
    struct Case {
        const char* profile;
        int theme;
        const char* name;
    };
    for (const Case c : { Case { "iphone-x", 0, "phone-theme0" }, Case { "ipad", 3, "tablet-theme3" } }) {
        SCOPED_TRACE(c.name);
        start(c.profile, c.theme);
        open(false);
        // The keyboard would cover the lower part of the page, where a colour is sampled.
        panel->email().resignFirstResponder();
        host->advance(0.5);
        const kit::Size size = FMSDCont::shared().screenRect().size;
        const double s = FMSDCont::shared().statusBarHeight();
        const double w = size.width;
        // Left edge of the buttons, by the same formula as in the layout test; samples are taken 4
        // points inside it.
        const double bx = (w - std::min(w - 60, 400.0)) / 2;
        auto png = host->screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, (std::string("cloud-signin-") + c.name + ".png").c_str());
        // The sample at s + 20 lies in the bar, which ends at s + 38, and left of the title, which
        // starts at 40.
        expectColourNear(pixel(*png, size, { 3, s + 20 }), { 30, 30, 30, 255 });
        expectColourNear(pixel(*png, size, { w / 2, size.height - 5 }), { 0, 0, 0, 255 });
        // The scroller's offset s, the button's top in the page, and 22 for about the middle of
        // its 45 points.
        expectColourNear(
            pixel(*png, size, { bx + 4, s + 345 + 22 }), opaque(FMSDCont::shared().defaultSelectionColor()));
        expectColourNear(
            pixel(*png, size, { bx + 4, s + 290 + 22 }), opaque(FMSDCont::shared().defaultSelectionColor()));

        panel->createButtonAction();
        host->advance(0.6);
        panel->createEmail().resignFirstResponder();
        host->advance(0.5);
        png = host->screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, (std::string("cloud-create-") + c.name + ".png").c_str());

        fillCreate("ann@example.com", "fives", "fives");
        panel->registerButtonAction();
        // Picture taken only after the web page has loaded, since its white background is sampled
        // below.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !panel->legalWebPage()->isLoading(); }, 120));
        host->advance(0.5);
        png = host->screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, (std::string("cloud-legal-") + c.name + ".png").c_str());
        const double top = s + 38 + s; // the scroller starts under the status bar, the page under the bar
        expectColourNear(pixel(*png, size, { w - 3, top + 10 }), { 255, 255, 255, 255 });
        const double bottom = size.height - FMSDCont::shared().homeButtonBarHeight();
        // The legal button starts 120 above the page's bottom, which here is the top of the home
        // indicator's area.
        expectColourNear(
            pixel(*png, size, { bx + 4, bottom - 120 + 22 }), opaque(FMSDCont::shared().defaultSelectionColor()));
        // The note's grey text shows on the black page between the button and the screen's bottom.
        const auto shown = kit::Image::decode(*png);
        ASSERT_TRUE(shown);
        std::vector<std::uint8_t> rgba;
        shown->copyPremultipliedRGBA(rgba);
        const double scale = shown->pixelWidth() / w;
        int inked = 0;
        // Scans the last 60 points above the home indicator. The button ends 75 above that line,
        // so its pixels can't be counted as text.
        for (auto y = static_cast<int>((bottom - 60) * scale); y < static_cast<int>(bottom * scale); ++y) {
            for (int x = 0; x < shown->pixelWidth(); ++x) {
                const auto at = static_cast<std::size_t>((y * shown->pixelWidth() + x) * 4);
                const int red = rgba[at];
                // Channels less than 12 apart count as grey, and red between 100 and 200 leaves
                // out black page and white: (150, 150, 150) counts, (30, 30, 30) does not.
                const bool grey = std::abs(red - rgba[at + 1]) < 12 && std::abs(red - rgba[at + 2]) < 12;
                inked += grey && red > 100 && red < 200 ? 1 : 0;
            }
        }
        EXPECT_GT(inked, 100);
    }
}
