/*
 * Drives a profile panel through a simulated host and checks what it shows, what it hands to its
 * delegate and how it closes. The fixture builds a fresh host and a recording owner in start(),
 * and open() puts a panel into that owner's root view. Presses and typing go through the host or
 * the controls, and host time is then stepped so animations and deferred work can run. Results are
 * read from the panel, the owner's records, the analytics hits and screenshots. Camera, photo
 * library, analytics and orientation are shared by the process, so the fixture resets them around
 * the tests.
 */
#include "app/filemanager/cloudpanels/FMKoofrUserSettings.h"
#include "app/foundation/FMSDCont.h"
#include "kit/devices/Analytics.h"
#include "kit/devices/Camera.h"
#include "kit/devices/PhotoLibrary.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/host/TestHost.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"
#include "kit/ui/ViewController.h"
#include "tests/app/filemanager/cloudpanels/CloudPanelTest.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"
#include "tests/support/RectExpectations.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

const kit::Color kRed = kit::Color::rgb(1, 0, 0);
const kit::Color kGreen = kit::Color::rgb(0, 1, 0);
const kit::Color kBlue = kit::Color::rgb(0, 0, 1);

// The screen's part: what the panel handed over, and the pickers shown from the window's root.
class ProfileOwner final : public FMKoofrUserSettingsDelegate {
public:
    // The names stay optional so that a name not sent (nullopt) can be told apart from one sent as
    // empty text.
    struct Saved {
        std::optional<std::string> firstName;
        std::optional<std::string> lastName;
        std::optional<kit::Image> image;
    };

    void saveUserWithName(const std::optional<std::string>& firstName, const std::optional<std::string>& lastName,
        const std::optional<kit::Image>& image) override
    {
        saved.push_back({ firstName, lastName, image });
    }
    void koofrUserSettingsWillClose() override { ++closed; }
    void presentViewController(std::shared_ptr<kit::ViewController> picker, bool animated) override
    {
        root->presentViewController(std::move(picker), animated);
    }
    // The flag is recorded even when the picker is no longer the one on show. The root is
    // dismissed only when it still presents this same picker, so a late call cannot take down
    // something else.
    void dismissViewController(const std::shared_ptr<kit::ViewController>& picker, bool animated) override
    {
        dismissedAnimated.push_back(animated);
        if (root->presentedViewController() == picker)
            root->dismissViewController(animated);
    }
    // Null both when nothing is presented and when what is presented is not an image picker, so
    // tests can use it as a plain "is a picker up" check.
    std::shared_ptr<kit::ImagePicker> picker() const
    {
        return std::dynamic_pointer_cast<kit::ImagePicker>(root->presentedViewController());
    }

    std::shared_ptr<kit::ViewController> root = std::make_shared<kit::ViewController>();
    std::vector<Saved> saved;
    std::vector<bool> dismissedAnimated;
    int closed = 0;
};

// Three bands of colour, red, green and blue, across a wide picture or down a tall one.
kit::Image bands(int width, int height)
{
    kit::BitmapContext bitmap({ double(width), double(height) }, true, 1);
    const bool across = width >= height;
    // Kept fractional so that the three bands fill the picture exactly: 3000 wide gives bands of
    // 1000, 400 wide gives 133⅓. A square counts as wide, so bands(60, 60) has three upright bands
    // of 20.
    const double band = (across ? width : height) / 3.0;
    const kit::Color colours[] = { kRed, kGreen, kBlue };
    for (int i = 0; i < 3; ++i) {
        bitmap.context().setFillColor(colours[i]);
        bitmap.context().fillRect(
            across ? kit::Rect::make(i * band, 0, band, height) : kit::Rect::make(0, i * band, width, band));
    }
    return bitmap.finishImage();
}

// Both dimensions are compared before the pixels, because 2 × 3 and 3 × 2 pictures hold the same
// number of pixels and could otherwise pass as equal.
bool samePixels(const kit::Image& a, const kit::Image& b)
{
    return a.pixelWidth() == b.pixelWidth() && a.pixelHeight() == b.pixelHeight()
        && std::ranges::equal(a.pixels(), b.pixels());
}

// The tolerance applies to each channel separately, on the 0–255 scale. A channel of 0.2 becomes
// 51, so with a tolerance of 14 a pixel from 37 to 65 passes.
bool roughlyNear(const test::Pixel& pixel, const kit::Color& colour, int tolerance = 40)
{
    const auto channel = [](double value) { return static_cast<int>(std::lround(value * 255)); };
    return std::abs(pixel.red - channel(colour.red)) <= tolerance
        && std::abs(pixel.green - channel(colour.green)) <= tolerance
        && std::abs(pixel.blue - channel(colour.blue)) <= tolerance;
}

// Actions come back in the order they were recorded. A "Cloud" event that carries a label is left
// out, so the comparisons below cover unlabelled events alone.
std::vector<std::string> cloudEvents()
{
    std::vector<std::string> actions;
    for (const auto& hit : kit::analytics().recordedHits())
        if (hit.kind == kit::AnalyticsHit::Kind::event && hit.category == "Cloud" && hit.label.empty())
            actions.push_back(hit.action);
    return actions;
}

class ProfilePanelTest : public test::cloud::CloudPanelTest {
protected:
    void SetUp() override { start("iphone-x"); }
    // The base class is torn down first, then the shared devices and the orientation are put back,
    // so that a test that set up cameras or turned the screen leaves nothing for the next one.
    void TearDown() override
    {
        CloudPanelTest::TearDown();
        kit::Camera::shared().reset();
        kit::PhotoLibrary::shared().reset();
        kit::Device::setOrientation(kit::kDeviceOrientationPortrait);
    }
    // Tests call this again for each case of a table, after SetUp has already run it once. The old
    // panel is let go before the host is replaced, and the hits are cleared after startHost so
    // that only events from this start on are counted. The owner's root must become the window's
    // root, since open() adds the panel to its view and the pickers are presented from it.
    void start(const std::string& profile, int theme = 1, int orientation = kit::kDeviceOrientationPortrait)
    {
        panel = nullptr;
        startHost(profile, theme, orientation);
        FMSDCont::shared().setLastOrientation(orientation);
        kit::Camera::shared().reset();
        kit::PhotoLibrary::shared().reset();
        kit::analytics().clearRecordedHits();
        owner = std::make_shared<ProfileOwner>();
        host->show(std::make_shared<kit::View>());
        kit::ViewController::setRootViewController(host->window(), owner->root);
    }
    // Between start() and open() there is no panel, so the list is empty then rather than reaching
    // through a null pointer.
    std::vector<FMKoofrLoginViewTextField*> textFields() override
    {
        if (!panel)
            return {};
        return { &panel->firstName(), &panel->lastName() };
    }
    // Half a second of host time passes before the panel is returned, so first focus can be
    // checked straight away. The reference stays good only while the fixture's panel pointer holds
    // the object; the next start() drops it.
    FMKoofrUserSettings& open(const std::optional<std::string>& firstName = std::nullopt,
        const std::optional<std::string>& lastName = std::nullopt,
        const std::optional<kit::Image>& picture = std::nullopt)
    {
        panel = FMKoofrUserSettings::initWithDelegate(owner, firstName, lastName, picture);
        owner->root->view()->addSubview(panel);
        host->advance(0.5);
        return *panel;
    }
    // A picture in the photo library.
    void addLibraryPicture(const kit::Image& picture)
    {
        const auto png = picture.pngData();
        // A failed ASSERT in a helper returns from the helper alone; the calling test goes on, and
        // its own check of the asset count then fails as well.
        ASSERT_TRUE(png);
        fs::create_directories(home.path() / "Pictures");
        // Binary mode keeps the bytes of the PNG unchanged. The stream is a temporary, so the file
        // is flushed and closed when this statement ends.
        std::ofstream(home.path() / "Pictures" / "picture.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    }
    // Steps the host until `done` holds; false after a minute of real time.
    bool beatUntil(const std::function<bool()>& done)
    {
        // The limit is measured in real time, not in host steps, so it holds however quickly or
        // slowly the steps of 1/60 s are worked through.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            host->advance(1.0 / 60);
        }
        return true;
    }
    // This and saveDimmed are not opposites: a button that is enabled but still at half alpha
    // satisfies neither, so a state changed by halves fails both checks.
    bool saveEnabled() { return panel->save().enabled() && panel->save().alpha() == 1; }
    bool saveDimmed() { return !panel->save().enabled() && panel->save().alpha() == 0.5; }

    // Both variables are set while the fixture is being constructed, which gtest does before it
    // calls SetUp, so the first host already starts with them in place.
    test::ScopedEnvironment library { "QUILLON_PHOTO_LIBRARY", (home.path() / "Pictures").c_str() };
    test::ScopedEnvironment libraryAccess { "QUILLON_PHOTO_AUTHORIZATION", "3" };
    std::shared_ptr<ProfileOwner> owner;
    std::shared_ptr<FMKoofrUserSettings> panel;
};

} // namespace

// A single given value, whichever of the three it is, turns the title from "Skip" to "Cancel".
// Given values are shown but do not count as changes, so Save starts dimmed in all four cases.
TEST_F(ProfilePanelTest, OpensWithWhatItIsGivenAndOffersSkipOnlyWhenNothingIs)
{
    const kit::Image given = bands(60, 60);
    struct Case {
        const char* name;
        std::optional<std::string> firstName;
        std::optional<std::string> lastName;
        std::optional<kit::Image> picture;
        const char* skipTitle;
    };
    const Case cases[] = {
        { "nothing", std::nullopt, std::nullopt, std::nullopt, "Skip" },
        { "a first name", "Ann", std::nullopt, std::nullopt, "Cancel" },
        { "a last name", std::nullopt, "Lee", std::nullopt, "Cancel" },
        { "a picture", std::nullopt, std::nullopt, given, "Cancel" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start("iphone-x");
        open(c.firstName, c.lastName, c.picture);
        EXPECT_EQ(panel->skip().titleForState(kit::kControlStateNormal), c.skipTitle);
        EXPECT_EQ(panel->firstName().text(), c.firstName.value_or(""));
        EXPECT_EQ(panel->lastName().text(), c.lastName.value_or(""));
        // With no picture given, the panel has to show the stock empty-profile image, so that
        // image is the one compared pixel by pixel.
        const auto expected = c.picture ? c.picture : FMSDCont::shared().imageNamed("fm_emptyProfile.png");
        ASSERT_TRUE(expected && panel->picture().image());
        EXPECT_TRUE(samePixels(*panel->picture().image(), *expected));
        EXPECT_FALSE(panel->pictureAdded());
        EXPECT_TRUE(saveDimmed());
        EXPECT_EQ(panel->title().text(), "Profile");
        EXPECT_EQ(panel->firstName().field().placeholder(), "first name");
        EXPECT_EQ(panel->lastName().field().placeholder(), "last name");
        EXPECT_EQ(panel->firstName().field().autocapitalizationType(), kit::TextAutocapitalizationType::words);
        EXPECT_EQ(panel->save().titleForState(kit::kControlStateNormal), "Save");
    }
}

// The vertical positions are the same on all the screens listed; only widths and the left edge
// follow the panel's width. First focus depends on the screen type and, on the tablet, on the
// orientation as well.
TEST_F(ProfilePanelTest, LayoutAndFirstFocusFollowTheScreen)
{
    struct Case {
        const char* profile;
        int orientation;
        int screenType;
        bool focused;
    };
    // The two tablet rows differ in orientation alone: upright the first name takes focus, on its
    // side it does not, although the screen type is 1 both times.
    const Case cases[] = {
        { "iphone-4s", kit::kDeviceOrientationPortrait, 2, false },
        { "iphone-se", kit::kDeviceOrientationPortrait, 3, false },
        { "iphone-8", kit::kDeviceOrientationPortrait, 4, true },
        { "iphone-8-plus", kit::kDeviceOrientationPortrait, 5, true },
        { "iphone-x", kit::kDeviceOrientationPortrait, 6, false },
        { "ipad", kit::kDeviceOrientationPortrait, 1, true },
        { "ipad", kit::kDeviceOrientationLandscapeLeft, 1, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " orientation " + std::to_string(c.orientation));
        start(c.profile, 1, c.orientation);
        // Stops the test if the profile no longer yields this screen type, since the focus
        // expected below would then belong to another screen.
        ASSERT_EQ(FMSDCont::shared().screenType(), c.screenType);
        open();
        EXPECT_EQ(panel->firstName().isFirstResponder(), c.focused);
        EXPECT_FALSE(panel->lastName().isFirstResponder());

        test::expectRectNear(panel->frame(), FMSDCont::shared().screenRect());
        const double w = panel->bounds().width();
        const double h = panel->bounds().height();
        // The column keeps 30 points free on both sides until it reaches 600, then it is centred.
        // A panel 375 wide gives f = 315 and x = 30; one 768 wide gives f = 600 and x = 84.
        const double f = std::min(w - 60, 600.0);
        const double x = (w - f) / 2;
        test::expectRectNear(panel->panel().frame(), kit::Rect::make(0, 0, w, h));
        test::expectRectNear(panel->title().frame(), kit::Rect::make(10, 60, w - 20, 30));
        test::expectRectNear(panel->firstName().frame(), kit::Rect::make(x, 130, f, 50));
        test::expectRectNear(panel->lastName().frame(), kit::Rect::make(x, 190, f, 50));
        // The picture covers 255 to 340. The two buttons beside it, 40 high with 5 between them,
        // cover the same span, and start 15 points to the right of the picture.
        test::expectRectNear(panel->picture().frame(), kit::Rect::make(x, 255, 85, 85));
        test::expectRectNear(panel->takePhoto().frame(), kit::Rect::make(x + 100, 255, f - 100, 40));
        test::expectRectNear(panel->library().frame(), kit::Rect::make(x + 100, 300, f - 100, 40));
        // The two buttons share the column with a gap of 10: for f = 315 they are 152.5 wide each,
        // and 152.5 + 10 + 152.5 = 315.
        test::expectRectNear(panel->skip().frame(), kit::Rect::make(x, 380, f / 2 - 5, 45));
        test::expectRectNear(panel->save().frame(), kit::Rect::make(x + f / 2 + 5, 380, f / 2 - 5, 45));
    }
}

// Follows one panel from opening to closing. Save wakes when a field holding text loses focus and
// stays awake afterwards, even if that text is removed; what is sent is decided by the text
// present when Save is pressed.
TEST_F(ProfilePanelTest, SaveWakesOnceAndSendsOnlyTheNamesThatAreThere)
{
    open(std::nullopt, "Lee");
    // Focus is set by hand below, which only proves something if the panel did not already focus
    // the field on this screen.
    ASSERT_FALSE(panel->firstName().isFirstResponder());
    panel->firstName().becomeFirstResponder();
    // Leaving the empty first name wakes nothing.
    host->type("\n");
    EXPECT_TRUE(panel->lastName().isFirstResponder());
    EXPECT_TRUE(saveDimmed());
    // Leaving the last name with its text does; the return key ends editing there.
    host->type("\n");
    EXPECT_FALSE(panel->lastName().isFirstResponder());
    EXPECT_TRUE(saveEnabled());
    // Emptied again, the name is left as it is on the service: nothing goes for it.
    panel->lastName().becomeFirstResponder();
    panel->lastName().setText("");
    panel->lastName().resignFirstResponder();
    // One wake-up is enough: emptying the name that woke Save does not dim it again.
    EXPECT_TRUE(saveEnabled());
    panel->firstName().becomeFirstResponder();
    host->type("Ann\n");
    // Return in the first name has moved focus here, so editing is ended before the press.
    panel->lastName().resignFirstResponder();

    panel->save().sendActionsForControlEvents(kit::kControlEventTouchUpInside);
    ASSERT_EQ(owner->saved.size(), 1u);
    EXPECT_EQ(owner->saved[0].firstName, "Ann");
    // The panel was opened with "Lee", but the field is empty now, so the name is reported as
    // absent rather than as an empty string.
    EXPECT_EQ(owner->saved[0].lastName, std::nullopt);
    EXPECT_EQ(owner->saved[0].image, std::nullopt) << "the picture shown at opening is not sent back";
    EXPECT_EQ(cloudEvents(), std::vector<std::string> { "saveUserProfileSettings" });
    EXPECT_EQ(owner->closed, 0) << "told once the fade is over";
    // Brackets the fade between two moments: 0.1 s after the press the owner has not been told,
    // and by 0.3 s in total it has, exactly once, with the panel out of its superview and at alpha
    // 0.
    host->advance(0.1);
    EXPECT_EQ(owner->closed, 0);
    host->advance(0.2);
    EXPECT_EQ(owner->closed, 1);
    EXPECT_EQ(panel->superview(), nullptr);
    EXPECT_DOUBLE_EQ(panel->alpha(), 0);
}

// Runs with and without a given name, so both the "Skip" and the "Cancel" form of the button are
// covered; the two behave alike and send the same event.
TEST_F(ProfilePanelTest, SkipClosesWithoutSaving)
{
    for (const bool given : { false, true }) {
        SCOPED_TRACE(given);
        // On this screen the panel focuses the first name by itself, so the typing below lands
        // there with no focus call.
        start("iphone-8");
        open(given ? std::optional<std::string>("Ann") : std::nullopt);
        // Leaves changed text behind, so that the empty list of saves shows the button discards an
        // edit and not just an untouched panel.
        host->type("x\n");
        kit::analytics().clearRecordedHits();
        panel->skip().sendActionsForControlEvents(kit::kControlEventTouchUpInside);
        host->advance(0.5);
        EXPECT_TRUE(owner->saved.empty());
        EXPECT_EQ(owner->closed, 1);
        EXPECT_EQ(panel->superview(), nullptr);
        EXPECT_EQ(cloudEvents(), std::vector<std::string> { "skipUserProfileSettings" });
    }
}

// The longer side is brought down to at most 170, a fractional shorter side is rounded up, and the
// centred square of that shorter side is kept. For 3000 × 2000 this gives 170 × 113⅓, hence a
// square of 114. A 120 × 90 picture is already small enough and is only cut, to 90.
TEST_F(ProfilePanelTest, PicturesAreTurnedUprightScaledAndCutToTheirCentredSquare)
{
    struct Case {
        const char* name;
        kit::Image picture;
        int side;
        bool across; // the bands run across the square: red left, blue right; else red top, blue bottom
    };
    const Case cases[] = {
        { "landscape", bands(3000, 2000), 114, true }, // 170 × 113⅓, the last row partly covered
        { "portrait", bands(2000, 3000), 114, false },
        { "small", bands(120, 90), 90, true },
        // Stored wide with its bands across, shown turned a quarter clockwise: tall, red on top.
        { "turned by its tag", bands(3000, 2000).withScaleAndOrientation(1, kit::ImageOrientation::right), 114, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start("iphone-x");
        open();
        // Never presented: the panel's callback is called directly with this picker as its
        // argument, so the picture work is tested apart from the picker's own screens.
        const auto picker = std::make_shared<kit::ImagePicker>(kit::ImagePickerSourceType::photoLibrary);
        panel->imagePickerDidFinishPickingImage(*picker, c.picture);
        EXPECT_TRUE(panel->pictureAdded());
        EXPECT_TRUE(saveEnabled());
        ASSERT_TRUE(panel->picture().image());
        const kit::Image& shown = *panel->picture().image();
        EXPECT_EQ(shown.pixelWidth(), c.side);
        EXPECT_EQ(shown.pixelHeight(), c.side);
        EXPECT_EQ(shown.scale(), 1);
        // The turn has to be worked into the pixels: the result is tagged "up" even when the
        // source carried a "right" tag.
        EXPECT_EQ(shown.orientation(), kit::ImageOrientation::up);
        const int middle = c.side / 2;
        // Samples along the direction of the bands, halfway across the other one. For the
        // landscape picture, 28 of the 170 columns go from either side, so red is left up to about
        // 28, green from there to about 85 and blue after that; the probes at 1, 57 and 112 fall
        // well inside them.
        const auto at = [&](int along) {
            return c.across ? test::pixelAt(shown, along, middle) : test::pixelAt(shown, middle, along);
        };
        EXPECT_TRUE(roughlyNear(at(middle), kGreen));
        // The probes at both ends stay one pixel in from the edge, because an edge row or column
        // that the scaled picture covers only in part has a mixed colour.
        EXPECT_TRUE(roughlyNear(at(1), kRed));
        EXPECT_TRUE(roughlyNear(at(c.side - 2), kBlue));
    }
}

TEST_F(ProfilePanelTest, LibraryPickShowsTheSquareAndCancelChangesNothing)
{
    addLibraryPicture(bands(400, 300));
    open();
    // Kept to show that cancelling leaves the very same image in place, not merely a similar one.
    const auto empty = panel->picture().image();

    panel->library().sendActionsForControlEvents(kit::kControlEventTouchUpInside);
    host->advance(0.5);
    auto picker = owner->picker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType(), kit::ImagePickerSourceType::photoLibrary);
    picker->cancelButton()->sendActionsForControlEvents(kit::kControlEventTouchUpInside);
    host->advance(0.5);
    EXPECT_FALSE(owner->picker());
    // Cancelling slides the picker away with animation, while picking, further down, removes it
    // without; the owner's list keeps both flags in order.
    EXPECT_EQ(owner->dismissedAnimated, std::vector<bool> { true });
    EXPECT_EQ(panel->picture().image(), empty);
    EXPECT_FALSE(panel->pictureAdded());
    EXPECT_TRUE(saveDimmed());

    panel->library().sendActionsForControlEvents(kit::kControlEventTouchUpInside);
    host->advance(0.5);
    picker = owner->picker();
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->assets().size(), 1u);
    picker->pickAsset(0);
    EXPECT_FALSE(owner->picker()) << "gone at once";
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(owner->dismissedAnimated, (std::vector<bool> { true, false }));
    ASSERT_TRUE(panel->picture().image());
    EXPECT_EQ(panel->picture().image()->pixelWidth(), 128); // 400 × 300 scaled to 170 × 127½
    EXPECT_EQ(panel->picture().image()->pixelHeight(), 128);
    EXPECT_TRUE(panel->pictureAdded());
    EXPECT_TRUE(saveEnabled());

    panel->save().sendActionsForControlEvents(kit::kControlEventTouchUpInside);
    ASSERT_EQ(owner->saved.size(), 1u);
    // What is saved is the cut square on show, not the 400 × 300 original from the library.
    EXPECT_EQ(owner->saved[0].image, panel->picture().image());
    EXPECT_EQ(owner->saved[0].firstName, std::nullopt);
}

// Three outcomes of one button: refused access brings an alert, allowed access without a camera
// does nothing, and allowed access with cameras opens the picker. Only the last may change the
// picture and wake Save.
TEST_F(ProfilePanelTest, TakePhotoFollowsTheCameraAndItsAccess)
{
    struct Case {
        const char* name;
        kit::CameraAuthorizationStatus access;
        bool front;
        bool back;
        const char* road; // "alert", "picker" or "nothing"
    };
    // The denied row has both cameras present, so its alert can only come from the access status.
    // The last row also has both, which makes the front one a real choice.
    const Case cases[] = {
        { "denied", kit::CameraAuthorizationStatus::denied, true, true, "alert" },
        { "no camera", kit::CameraAuthorizationStatus::authorized, false, false, "nothing" },
        { "front camera", kit::CameraAuthorizationStatus::authorized, true, true, "picker" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start("iphone-x");
        // Has to come after start(), which resets the camera, and before the button is pressed.
        kit::Camera::shared().setCameras(c.back, c.front);
        kit::Camera::shared().setAuthorizationStatus(c.access);
        open();
        // Counted from here because the application object is shared and may already hold
        // addresses opened earlier.
        const auto opened = kit::Application::shared().openedURLs().size();
        panel->takePhoto().sendActionsForControlEvents(kit::kControlEventTouchUpInside);
        host->advance(0.5);
        const std::string road = c.road;
        const auto alert = test::shownAlert();
        EXPECT_EQ(alert != nullptr, road == "alert");
        EXPECT_EQ(owner->picker() != nullptr, road == "picker");
        if (road == "alert") {
            EXPECT_EQ(alert->tag(), FMKoofrUserSettings::kCameraAccessAlertTag);
            EXPECT_EQ(alert->title(), "");
            EXPECT_NE(alert->message().find("Quillon"), std::string::npos) << alert->message();
            ASSERT_EQ(alert->numberOfButtons(), 2);
            EXPECT_EQ(alert->buttonTitleAtIndex(0), "Cancel");
            EXPECT_EQ(alert->buttonTitleAtIndex(1), "Settings");
            // Button 0 only closes the alert and opens nothing. The second press then shows that
            // the alert comes back, and button 1 leads to the app's settings.
            alert->dismissWithClickedButtonIndex(0, false);
            host->advance(0.3);
            EXPECT_EQ(kit::Application::shared().openedURLs().size(), opened);
            panel->takePhoto().sendActionsForControlEvents(kit::kControlEventTouchUpInside);
            host->advance(0.5);
            ASSERT_TRUE(test::shownAlert());
            test::shownAlert()->dismissWithClickedButtonIndex(1, false);
            host->advance(0.3);
            ASSERT_EQ(kit::Application::shared().openedURLs().size(), opened + 1);
            EXPECT_EQ(kit::Application::shared().openedURLs().back(), "app-settings:");
        }
        if (road == "picker") {
            const auto picker = owner->picker();
            EXPECT_EQ(picker->sourceType(), kit::ImagePickerSourceType::camera);
            EXPECT_EQ(picker->cameraDevice(), kit::CameraPosition::front);
            // The shutter is pressed only once the preview has shown a frame, so there is
            // something to capture.
            ASSERT_TRUE(beatUntil([&] { return picker->previewView()->shownFrame().has_value(); }));
            picker->shutterButton()->sendActionsForControlEvents(kit::kControlEventTouchUpInside);
            EXPECT_FALSE(owner->picker());
            ASSERT_TRUE(panel->picture().image());
            // The size of the camera's frame is not fixed by this test, so only the rule is
            // checked: a square no larger than 170.
            EXPECT_EQ(panel->picture().image()->pixelWidth(), panel->picture().image()->pixelHeight());
            EXPECT_LE(panel->picture().image()->pixelWidth(), 170);
        }
        EXPECT_EQ(panel->pictureAdded(), road == "picker");
        EXPECT_EQ(saveEnabled(), road == "picker");
    }
}

// Takes a picture for each mix of device, theme and content, eight in all, keeps them as artefacts
// and probes a few points whose colour can be worked out.
TEST_F(ProfilePanelTest, ScreenshotsEmptyAndFilledOnAPhoneAndATablet)
{
    const kit::Color pictureColour = kit::Color::rgb(0.2, 0.4, 0.9);
    for (const char* profile : { "iphone-x", "ipad" }) {
        for (const int theme : { 0, 3 }) {
            for (const bool filled : { false, true }) {
                const std::string name = std::string("profile-panel-") + (filled ? "filled-" : "empty-") + profile
                    + "-theme" + std::to_string(theme) + ".png";
                SCOPED_TRACE(name);
                start(profile, theme);
                if (filled) {
                    kit::BitmapContext bitmap({ 120, 120 }, true, 1);
                    bitmap.context().setFillColor(pictureColour);
                    bitmap.context().fillRect(kit::Rect::make(0, 0, 120, 120));
                    open("Ann", "Lee", bitmap.finishImage());
                } else {
                    open();
                }
                // Ends editing before the screenshot, so that no field is being typed in on either
                // device.
                panel->firstName().resignFirstResponder();
                host->advance(0.5);
                const auto png = host->screenshot();
                ASSERT_TRUE(png);
                test::keepArtefact(*png, name.c_str());
                const auto image = kit::Image::decode(*png).value();
                // Pixels per point: a screenshot 1125 pixels wide of a screen 375 points wide
                // gives 3.
                const double scale = image.pixelWidth() / FMSDCont::shared().screenWidth();
                // Takes a point in the view's own coordinates, converts it to window points (a
                // null target means the window) and then to pixels. At scale 3 the window point
                // (10.5, 20) reads pixel (31, 60).
                const auto probe = [&](const kit::View& view, kit::Point at) {
                    const kit::Point window = view.convertPointToView(at, nullptr);
                    return test::pixelAt(image, static_cast<int>(window.x * scale), static_cast<int>(window.y * scale));
                };
                const kit::Color accent = FMSDCont::shared().defaultSelectionColor();
                EXPECT_TRUE(roughlyNear(probe(*panel, { 4, panel->bounds().height() - 4 }), kit::Color::black(), 10));
                // Close to the left edge and about halfway down the 45-point button, which keeps
                // the probe off the centred title.
                EXPECT_TRUE(roughlyNear(probe(panel->skip(), { 4, 22 }), accent, 14));
                // The tablet focuses the first name at opening; taken off for the picture, a name there wakes Save.
                const bool saveAwake = filled && std::string(profile) == "ipad";
                EXPECT_EQ(panel->save().enabled(), saveAwake);
                // A dimmed Save has alpha 0.5 over the black panel, which halves the channels of
                // the accent: 0.8 shows as 0.4.
                const kit::Color dimmed = kit::Color::rgb(accent.red / 2, accent.green / 2, accent.blue / 2);
                EXPECT_TRUE(roughlyNear(probe(panel->save(), { 4, 22 }), saveAwake ? accent : dimmed, 14));
                // Only half a point in from the edge, so the probe hits the border itself; the
                // wide tolerance allows for smoothing there.
                EXPECT_TRUE(roughlyNear(probe(panel->takePhoto(), { 0.5, 20 }), kit::Color::white(), 60))
                    << "its white border";
                // (42, 42) is about the centre of the 85-point picture. The empty panel is checked
                // with a wider tolerance, so its stock image must differ clearly from the test
                // colour.
                if (filled)
                    EXPECT_TRUE(roughlyNear(probe(panel->picture(), { 42, 42 }), pictureColour, 14));
                else
                    EXPECT_FALSE(roughlyNear(probe(panel->picture(), { 42, 42 }), pictureColour, 60));
            }
        }
    }
}
