// The cloud profile through the whole application beside a stand-in cloud service: a new account
// completes its profile, and the profile comes back after a restart.
#include "app/cloud/CloudSynchroniser.h"
#include "app/filemanager/cloudpanels/FMKoofrLoginView.h"
#include "app/filemanager/cloudpanels/FMKoofrUserSettings.h"
#include "app/filemanager/screen/FileManagerCloudLogin.h"
#include "app/filemanager/screen/FileManagerCloudProfile.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/filemanager/settings/FMSettings.h"
#include "kit/devices/ImagePicker.h"
#include "kit/devices/PhotoLibrary.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/net/Reachability.h"
#include "tests/app/shell/LaunchedApplication.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Stage.h"
#include "tests/support/cloud/StandinProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

// Four quarters of colour, so a picture turned, mirrored or cut off-centre shows it.
void writeQuarters(const std::filesystem::path& file, int side)
{
    kit::BitmapContext bitmap({ double(side), double(side) }, true, 1);
    const double half = side / 2.0;
    const kit::Color colours[] = { kit::Color::rgb(0.9, 0.1, 0.1), kit::Color::rgb(0.1, 0.8, 0.2),
        kit::Color::rgb(0.1, 0.2, 0.9), kit::Color::rgb(0.95, 0.9, 0.1) };
    // The remainder gives the column and the whole-number division the row. With a side of 340,
    // quarter 1 is green at (170, 0) and quarter 2 is blue at (0, 170).
    for (int quarter = 0; quarter < 4; ++quarter) {
        bitmap.context().setFillColor(colours[quarter]);
        bitmap.context().fillRect(kit::Rect::make((quarter % 2) * half, (quarter / 2) * half, half, half));
    }
    const auto png = bitmap.finishImage().pngData();
    ASSERT_TRUE(png);
    // The output stream does not create folders, so the parent must exist before the file is
    // opened.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
}

// The two pictures agree at a grid of probes, as closely as a JPEG keeps them.
void expectSamePicture(const kit::Image& seen, const kit::Image& expected)
{
    // Equal sizes come first, because the same pixel coordinates are used to read both pictures.
    ASSERT_EQ(seen.pixelWidth(), expected.pixelWidth());
    ASSERT_EQ(seen.pixelHeight(), expected.pixelHeight());
    // Sixteen probes, four in each quarter, stay clear of the borders, where a JPEG mixes the
    // colours. At 170 pixels, 0.4 and 0.6 fall on 68 and 102, each 17 away from the border at 85.
    for (const double fx : { 0.2, 0.4, 0.6, 0.8 }) {
        for (const double fy : { 0.2, 0.4, 0.6, 0.8 }) {
            const int x = static_cast<int>(fx * seen.pixelWidth());
            const int y = static_cast<int>(fy * seen.pixelHeight());
            const auto a = test::pixelAt(seen, x, y);
            const auto b = test::pixelAt(expected, x, y);
            // A difference of 12 leaves room for compression but not for a wrong quarter: red and
            // yellow, for example, lie about 200 apart in green.
            EXPECT_NEAR(a.red, b.red, 12) << x << "," << y;
            EXPECT_NEAR(a.green, b.green, 12) << x << "," << y;
            EXPECT_NEAR(a.blue, b.blue, 12) << x << "," << y;
        }
    }
}

// Holds the application, the service and the environment both are set up with. The members are
// built in the order written and each leans on earlier ones: the service lives under the
// application's home, and the variables name paths from both. All are in place before the test
// calls launch().
class CloudProfileRoad : public testing::Test {
protected:
    // The network counts as up whatever this machine's routes say: the service is on loopback.
    CloudProfileRoad() { kit::net::Reachability::simulateStatus(kit::net::Reachability::kReachableViaWiFi); }
    ~CloudProfileRoad() override { kit::net::Reachability::simulateStatus(std::nullopt); }

    test::LaunchedApplication app { "iphone-x" };
    test::cloud::StandinProcess standin { app.home() / "standin" };
    test::ScopedEnvironment config { "QUILLON_CLOUD_CONFIG", standin.configFile.c_str() };
    // Points the photo library at the folder in the test's home where the picture is written.
    test::ScopedEnvironment library { "QUILLON_PHOTO_LIBRARY", (app.home() / "Pictures").c_str() };
    test::ScopedEnvironment libraryAccess { "QUILLON_PHOTO_AUTHORIZATION", "3" };
    // After the application's own capture, which would otherwise take the lines.
    test::LogCapture log;
};

} // namespace

TEST_F(CloudProfileRoad, ANewAccountCompletesItsProfileAndFindsItAgainAfterARestart)
{
    // The picture is written and the shared library reset before the launch, as the picker must
    // later offer exactly this one asset.
    writeQuarters(app.home() / "Pictures" / "me.png", 340);
    kit::PhotoLibrary::shared().reset();
    app.launch();
    app.host().advance(1);
    auto screen = app.fileManager();
    ASSERT_TRUE(screen);

    // A new account from the sign-in panel.
    screen->showKoofrLogin(true);
    app.host().advance(0.5);
    auto* signIn = screen->cloudLoginSide().panel();
    ASSERT_TRUE(signIn);
    signIn->createEmail().setText("cleo@example.com");
    signIn->createPassword().setText("fives");
    signIn->createConfirmPassword().setText("fives");
    signIn->registerButtonAction();
    // Registering does not create the account at once: the legal sign-up has to be tapped before
    // the profile panel comes.
    ASSERT_TRUE(signIn->legalSignUp());
    app.host().tap(*signIn->legalSignUp());
    ASSERT_TRUE(test::waitFor([&] { return screen->cloudProfileSide().panel() != nullptr; }));
    auto* profile = screen->cloudProfileSide().panel();
    EXPECT_EQ(profile->skip().titleForState(kit::kControlStateNormal), "Skip");
    // The profile panel can be up before the sign-in is complete, so the two are waited for
    // separately.
    ASSERT_TRUE(test::waitFor([&] { return screen->cloudSynchroniser().isLoggedInToKoofr(); }));
    app.host().advance(1);

    // Names typed, a library picture picked, saved.
    app.host().tap(profile->firstName().field());
    // Only the first name's field is tapped. The line break has to move the typing on to the last
    // name, which the service's answer confirms further down.
    app.host().type("Cleo\n");
    app.host().type("Marsh\n");
    app.host().tap(profile->library());
    app.host().advance(0.5);
    const auto picker = std::dynamic_pointer_cast<kit::ImagePicker>(screen->presentedViewController());
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->assets().size(), 1u);
    app.host().tap(*picker->assetButton(0));
    app.host().advance(0.5);
    EXPECT_FALSE(screen->presentedViewController());
    ASSERT_TRUE(profile->picture().image());
    // Copied before saving, since the panel goes away. This copy is the measure for both the
    // service's picture and the one shown after the restart.
    const kit::Image shown = *profile->picture().image();
    // The 340 pixel source is shown at half its size, so each colour now covers 85 by 85 pixels.
    EXPECT_EQ(shown.pixelWidth(), 170);
    auto png = app.host().screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "road-cloud-profile-filled.png");
    app.host().tap(profile->save());
    // Names and picture are confirmed by separate log lines, so both are required, in whichever
    // order they come.
    ASSERT_TRUE(test::waitFor([&] { return log.contains("user names OK") && log.contains("profile picture OK"); }));
    app.host().advance(0.5);
    EXPECT_FALSE(screen->cloudProfileSide().panel());

    const std::string token = screen->cloudSynchroniser().getKoofrManager()->token;
    // The service is asked directly, so these values cannot come from what the application still
    // holds in memory.
    const auto user = standin.call("GET", "/api/v2/user", token).json();
    EXPECT_EQ(user["firstName"], "Cleo");
    EXPECT_EQ(user["lastName"], "Marsh");
    const auto stored = standin.call("GET", "/content/api/v2/user/profile-picture", token);
    ASSERT_EQ(stored.status, 200);
    // These three bytes open a JPEG file, so the picture was stored in that format although the
    // source was a PNG.
    EXPECT_EQ(stored.body.substr(0, 3), std::string("\xFF\xD8\xFF")) << "a JPEG";
    const auto jpeg = kit::Image::decode(std::vector<std::uint8_t>(stored.body.begin(), stored.body.end()));
    ASSERT_TRUE(jpeg);
    expectSamePicture(*jpeg, shown);

    // After a restart the sign-in is renewed and the profile opens as it was saved.
    app.quit();
    app.launch();
    app.host().advance(1);
    // The screen is fetched again, because the earlier one belongs to the run that was ended. The
    // same goes for the profile panel below.
    screen = app.fileManager();
    ASSERT_TRUE(screen);
    // The sign-in and the picture can arrive at different times, and the client may not exist yet,
    // so it is tested before use. Opening the panel sooner could show it without its picture.
    ASSERT_TRUE(test::waitFor([&] {
        const auto client = screen->cloudSynchroniser().getKoofrManager();
        return screen->cloudSynchroniser().isLoggedInToKoofr() && client && client->userProfilePicture;
    }));
    screen->openSettings();
    app.host().advance(1);
    ASSERT_TRUE(screen->settings());
    screen->settings()->koofrEditProfileButton()->sendActionsForControlEvents(kit::kControlEventTouchUpInside);
    app.host().advance(0.5);
    profile = screen->cloudProfileSide().panel();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->firstName().text(), "Cleo");
    EXPECT_EQ(profile->lastName().text(), "Marsh");
    // The same button that read "Skip" for the new account reads "Cancel" when the profile is
    // opened from the settings.
    EXPECT_EQ(profile->skip().titleForState(kit::kControlStateNormal), "Cancel");
    ASSERT_TRUE(profile->picture().image());
    // Compared with the picture from before the save, so the whole way to the service and back is
    // covered by one tolerance.
    expectSamePicture(*profile->picture().image(), shown);
    profile->skipButtonAction();
    app.host().advance(0.5);
}
