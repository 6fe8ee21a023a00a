#include "tests/app/filemanager/screen/CloudScreenTestSupport.h"

#include "app/filemanager/cloudpanels/FMKoofrUserSettings.h"
#include "app/filemanager/screen/FileManagerCloudProfile.h"
#include "app/filemanager/settings/FMSettings.h"
#include "app/foundation/FMSDCont.h"
#include "kit/devices/Analytics.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/ui/Device.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Patience.h"

namespace {

// The default side of 170 is also the pixel size that the saving test expects of the stored JPEG.
kit::Image flatSquare(kit::Color colour, int side = 170)
{
    kit::BitmapContext bitmap({ double(side), double(side) }, true, 1);
    bitmap.context().setFillColor(colour);
    bitmap.context().fillRect(kit::Rect::make(0, 0, side, side));
    return bitmap.finishImage();
}

class ProfileHostTest : public CloudScreenTest {
protected:
    // Takes the keyboard focus from the name fields and runs half a second of animation while the
    // screen still exists; the base class comes last. Both steps are skipped when a test ended
    // before there was a panel or a host.
    void TearDown() override
    {
        if (auto* shown = panel())
            for (auto* field : { &shown->firstName(), &shown->lastName() })
                field->resignFirstResponder();
        if (host)
            host->advance(0.5);
        CloudScreenTest::TearDown();
    }
    // Null means either no screen or no open panel, so callers need a single check.
    FMKoofrUserSettings* panel() { return screen ? screen->cloudProfileSide().panel() : nullptr; }
    // Returns the actions in the order recorded. Hits in the same category that carry a label are
    // left out, so expected lists name just the unlabelled ones.
    std::vector<std::string> cloudEvents() const
    {
        std::vector<std::string> actions;
        for (const auto& hit : kit::analytics().recordedHits())
            if (hit.kind == kit::AnalyticsHit::Kind::event && hit.category == "Cloud" && hit.label.empty())
                actions.push_back(hit.action);
        return actions;
    }
    // How many requests of the method went to the path so far.
    int requestsTo(const std::string& method, const std::string& path) const
    {
        int count = 0;
        // The comparison gives 0 or 1, which is added to the count. Callers take the count before
        // an action and look at the difference.
        for (const auto& request : standin->control("requests").json())
            count += request["method"] == method && request["path"] == path;
        return count;
    }
    // Asks the service directly with the client's token, so the answer shows what was stored there
    // and not what the client remembers. It needs a signed-in client.
    nlohmann::json serviceUser() const
    {
        return standin->call("GET", "/api/v2/user", sync().getKoofrManager()->token).json();
    }
    CloudSynchroniser& sync() const { return screen->cloudSynchroniser(); }
};

} // namespace

TEST_F(ProfileHostTest, OpensOnceFilledFromTheClientFollowsATurnAndGoesAfterItsFade)
{
    startCloud();
    openLibrary("ipad");
    signIn();
    const auto client = sync().getKoofrManager();
    // These values are set in the client's memory alone. Finding them in the panel shows that it
    // is filled from the client, without asking the service.
    client->userFirstName = "Ann";
    client->userLastName = "Lee";
    client->userProfilePicture = flatSquare(kit::Color::rgb(0.2, 0.4, 0.9), 60);

    screen->showKoofrUserSettings();
    auto* first = panel();
    ASSERT_NE(first, nullptr);
    // Asking again while the panel is open must keep the same one; a new panel would lose what the
    // user had typed.
    screen->showKoofrUserSettings();
    EXPECT_EQ(panel(), first);
    EXPECT_EQ(first->superview(), screen->view().get());
    EXPECT_DOUBLE_EQ(screen->animatedArrow().alpha(), 0);
    EXPECT_EQ(first->firstName().text(), "Ann");
    EXPECT_EQ(first->lastName().text(), "Lee");
    EXPECT_EQ(first->picture().image(), client->userProfilePicture);
    EXPECT_EQ(first->skip().titleForState(kit::kControlStateNormal), "Cancel");

    kit::Device::setOrientation(kit::kDeviceOrientationLandscapeLeft);
    host->advance(1);
    EXPECT_EQ(first->frame(), FMSDCont::shared().screenRect());
    // Comparing with screenRect alone would also pass if neither had turned, so the shape is
    // checked too.
    EXPECT_GT(first->frame().width(), first->frame().height());
    kit::Device::setOrientation(kit::kDeviceOrientationPortrait);
    host->advance(1);
    EXPECT_EQ(first->frame(), FMSDCont::shared().screenRect());

    // A weak pointer doesn't keep the panel alive, so its expiry shows that the view was really
    // released and not merely taken off the screen. After that the raw pointer first must not be
    // used.
    const std::weak_ptr<kit::View> shown = screen->koofrUserSettingsPanel();
    first->skip().sendActionsForControlEvents(kit::kControlEventTouchUpInside);
    host->advance(0.1);
    EXPECT_NE(screen->koofrUserSettingsPanel(), nullptr) << "still fading";
    // This makes 0.3 s since the tap, by which time the fade is over and the screen has let go of
    // the panel.
    host->advance(0.2);
    EXPECT_EQ(screen->koofrUserSettingsPanel(), nullptr);
    EXPECT_TRUE(shown.expired());

    // The settings screen's edit button opens it again.
    screen->openSettings();
    host->advance(1);
    ASSERT_NE(screen->settings(), nullptr);
    // The earlier panel is gone, so this has to build another one and fill it from the client
    // again.
    screen->settings()->koofrEditProfileButton()->sendActionsForControlEvents(kit::kControlEventTouchUpInside);
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->firstName().text(), "Ann");
}

TEST_F(ProfileHostTest, SavingSendsTheGivenValuesAndTellsTheSettingsBeforeTheServiceAnswers)
{
    startCloud();
    openLibrary();
    signIn();
    // A last name the account had before.
    ASSERT_EQ(
        standin->call("PUT", "/orvane/users/self", sync().getKoofrManager()->token, { { "lastName", "Orig" } }).status,
        200);
    // The call above changed the service directly, so the client's copy is brought into line by
    // hand. The first case needs it: only "Ann" is given, and "Ann Orig" takes its last name from
    // here.
    sync().getKoofrManager()->userLastName = "Orig";
    screen->openSettings();
    host->advance(1);
    ASSERT_NE(screen->settings(), nullptr);
    const kit::Image picture = flatSquare(kit::Color::rgb(0.9, 0.5, 0.1));

    struct Case {
        const char* name;
        std::optional<std::string> firstName;
        std::optional<std::string> lastName;
        bool withPicture;
        const char* serviceFirst;
        const char* serviceLast;
        std::vector<std::string> events;
        const char* settingsName;
    };
    // The rows build on each other, so their order counts. The picture row sends no names and
    // still expects "Bea" and "Lee" at the service, left there by the row before. A name not given
    // must therefore stay as it was and not be sent as empty.
    const Case cases[] = {
        { "a first name", "Ann", std::nullopt, false, "Ann", "Orig", { "didAddProfileName" }, "Ann Orig" },
        { "both names", "Bea", "Lee", false, "Bea", "Lee", { "didAddProfileName", "didAddProfileSurname" }, "Bea Lee" },
        { "a picture alone", std::nullopt, std::nullopt, true, "Bea", "Lee", { "didAddProfileImage" }, "Bea Lee" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::analytics().clearRecordedHits();
        // A new capture for each case, so that an "OK" line from the case before can't end the
        // wait below too early.
        test::LogCapture log;
        // Both views are blanked first, so a value found in them later was put there by this save.
        // For the picture row the label has to stay blank.
        screen->settings()->koofrUserNameLabel()->setText("");
        screen->settings()->koofrPicture()->setImage(std::nullopt);
        const int changes = requestsTo("PUT", "/orvane/users/self");
        const int uploads = requestsTo("POST", "/content/api/v2/user/profile-picture/update");

        screen->cloudProfileSide().saveUserWithName(
            c.firstName, c.lastName, c.withPicture ? std::optional<kit::Image>(picture) : std::nullopt);
        // Told at once, before the service answered.
        const bool names = c.firstName || c.lastName;
        EXPECT_EQ(screen->settings()->koofrUserNameLabel()->text(), names ? c.settingsName : "");
        EXPECT_EQ(screen->settings()->koofrPicture()->image().has_value(), c.withPicture);
        EXPECT_EQ(cloudEvents(), c.events);

        // Waits just for the answers this case should get: a part that wasn't given counts as
        // done. Without that, a names-only save would wait in vain for the picture line.
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] {
                return (!names || log.contains("user names OK"))
                    && (!c.withPicture || log.contains("profile picture OK"));
            },
            test::kPatience));
        EXPECT_FALSE(log.contains(" fail"));
        // Both names travel in one request: "Bea" and "Lee" raise the count by 1, not 2.
        EXPECT_EQ(requestsTo("PUT", "/orvane/users/self"), changes + (names ? 1 : 0));
        EXPECT_EQ(requestsTo("POST", "/content/api/v2/user/profile-picture/update"), uploads + (c.withPicture ? 1 : 0));
        const auto user = serviceUser();
        EXPECT_EQ(user["firstName"], c.serviceFirst);
        EXPECT_EQ(user["lastName"], c.serviceLast);
    }
    // The upload is the picture as a JPEG.
    const auto stored = standin->call("GET", "/content/api/v2/user/profile-picture", sync().getKoofrManager()->token);
    ASSERT_EQ(stored.status, 200);
    const auto jpeg = kit::Image::decode(std::vector<std::uint8_t>(stored.body.begin(), stored.body.end()));
    ASSERT_TRUE(jpeg);
    // JPEG data starts with these three bytes. Decoding alone would not settle the format, since
    // an image in another format could decode as well.
    EXPECT_EQ(stored.body.substr(0, 3), std::string("\xFF\xD8\xFF"));
    EXPECT_EQ(jpeg->pixelWidth(), 170);
    EXPECT_EQ(jpeg->pixelHeight(), 170);
}
