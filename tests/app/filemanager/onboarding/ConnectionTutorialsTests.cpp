/*
 * Plays the connection tutorials on simulated devices and checks narration, controls, playback,
 * labels and layout. Each test makes its stage before it reads the shared screen values, then
 * usually creates and shows a tutorial through one helper. Two kinds of waiting are used:
 * advancing the stage's host lets animations finish, while waiting on a condition lets the video
 * itself make progress. Video and narration are separate players, so several tests compare the
 * two.
 */
#include "app/filemanager/onboarding/FMConnectionTutorials.h"
#include "app/foundation/FMSDCont.h"
#include "kit/devices/Analytics.h"
#include "kit/foundation/Paths.h"
#include "kit/ui/Device.h"
#include "tests/app/filemanager/onboarding/OnboardingStage.h"
#include "tests/support/RectExpectations.h"
#include "tests/support/Stage.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// The generated clips run at ten frames a second.
constexpr double kOneFrame = 0.1;

FMSDCont& sd()
{
    return FMSDCont::shared();
}

// Gives the tutorial a delegate to report to, and counts the closings it announces.
class ClosingOwner final : public FMConnectionTutorialsDelegate {
public:
    void connectionTutorialWillClose(FMConnectionTutorials&) override { ++closed; }
    int closed = 0;
};

// A tutorial over a white screen, as its owner shows it: every orientation allowed.
struct ShownTutorial {
    // Kept beside the tutorial so that the owner lives at least as long, whether or not the
    // tutorial holds on to it.
    std::shared_ptr<ClosingOwner> owner = std::make_shared<ClosingOwner>();
    std::shared_ptr<FMConnectionTutorials> tutorial;
};

// The orientations are allowed before the tutorial is created, so that a test can turn the stage
// later. An empty folder picks the overload without one; a test that needs missing or damaged
// media passes its own. The final 0.3 seconds let the first layout and any fade finish.
ShownTutorial showTutorial(test::OnboardingStage& stage, int type, const std::string& folder = {})
{
    sd().setSupportedInterfaceOrientations(kit::kInterfaceOrientationMaskAll);
    kit::Device::setApplicationOrientations(kit::kInterfaceOrientationMaskAll);
    ShownTutorial shown;
    shown.tutorial = folder.empty() ? FMConnectionTutorials::create(sd().screenRect(), type, shown.owner)
                                    : FMConnectionTutorials::create(sd().screenRect(), type, shown.owner, folder);
    stage.show(shown.tutorial);
    stage.host().advance(0.3);
    return shown;
}

// "category/action/label" of the events sent so far.
using test::labelledEvents;

// Compares pixels, not image objects, so two separate loads of one picture still match. If either
// image is missing the answer is false, so an absent icon cannot pass as equal.
bool shows(const kit::Button& button, const char* picture)
{
    const auto shown = button.currentImage();
    const auto wanted = sd().imageNamed(picture);
    return shown && wanted && std::ranges::equal(shown->pixels(), wanted->pixels());
}

// Somewhere on the tutorial away from its buttons.
void touchVideo(test::OnboardingStage& stage)
{
    // Measured from the bottom of the current screen, so the tap stays in the lower left corner on
    // every device. The time afterwards lets a fade end before a test compares alpha values
    // exactly.
    stage.host().tap(kit::Point { 30, sd().screenHeight() - 30 });
    stage.host().advance(0.3);
}

std::string resources()
{
    return sd().resourceFolder();
}

// A folder of the stage's own home.
std::filesystem::path freshFolder(const char* name)
{
    // An existing folder is not emptied, so each test uses a name of its own.
    const auto folder = std::filesystem::path(kit::temporaryFolder()) / name;
    std::filesystem::create_directories(folder);
    return folder;
}

// The search goes from the wanted language to English to nothing. "FRA" has no files here, so type
// 1 falls back to the English PC narration, and an empty language does the same.
TEST(ConnectionTutorials, ChoosesTheNarrationOfTheLanguageElseEnglishElseNone)
{
    test::OnboardingStage stage("iphone-8");
    const auto empty = freshFolder("no-narrations");
    struct Case {
        const char* name;
        int type;
        std::string language;
        std::string folder;
        std::optional<std::string> file;
    };
    // The type picks the end of the file name: 0 is the MAC narration, 1 the PC one and 2 the
    // explainer. The last row points at an empty folder, where even the English file is missing
    // and the result is no path at all.
    const Case cases[] = {
        { "a language with files", 0, "DEU", resources(), "DEU_QL_tutorial_MAC.mp3" },
        { "the explainer in that language", 2, "DEU", resources(), "DEU_QL_Explainer.mp3" },
        { "a language without files", 1, "FRA", resources(), "ENG_QL_tutorial_PC.mp3" },
        { "no language", 1, "", resources(), "ENG_QL_tutorial_PC.mp3" },
        { "neither", 0, "DEU", empty.string(), std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = FMConnectionTutorials::narrationPath(c.type, c.language, c.folder);
        EXPECT_EQ(path, c.file ? std::optional(kit::appendPathComponent(c.folder, *c.file)) : std::nullopt);
    }
    // With no language chosen on this stage, the default is English.
    EXPECT_EQ(FMConnectionTutorials::narrationLanguage(), "ENG");
}

TEST(ConnectionTutorials, PlaysTheVideoSilentlyWithoutANarrationFile)
{
    test::OnboardingStage stage("iphone-8");
    const auto folder = freshFolder("video-only");
    // Only the video is copied, so the narration search in this folder finds nothing and the
    // tutorial has to run without an audio player.
    std::filesystem::copy_file(
        std::filesystem::path(resources()) / "connectToMacTutorial.mp4", folder / "connectToMacTutorial.mp4");
    auto shown = showTutorial(stage, FMConnectionTutorials::kTypeMac, folder.string());
    EXPECT_EQ(shown.tutorial->audioPlayer(), nullptr);
    stage.host().tap(shown.tutorial->playButton());
    // Waits for the position to move past 0.3 seconds, which proves that the video really runs and
    // not merely that its state says so.
    ASSERT_TRUE(test::waitFor([&] { return shown.tutorial->moviePlayer().currentPlaybackTime() > 0.3; }));
}

TEST(ConnectionTutorials, PlayPauseAndTouchesFollowTheStateTable)
{
    test::OnboardingStage stage("iphone-8");
    auto shown = showTutorial(stage, FMConnectionTutorials::kTypeMac);
    auto& tutorial = *shown.tutorial;
    // The steps below dereference the audio player, so the test must stop here if there is none.
    ASSERT_NE(tutorial.audioPlayer(), nullptr);
    auto& movie = tutorial.moviePlayer();

    // Ready: the controls show, and touches do nothing before the first play.
    EXPECT_TRUE(tutorial.controlsShown());
    touchVideo(stage);
    EXPECT_TRUE(tutorial.controlsShown());
    EXPECT_EQ(tutorial.playButton().alpha(), 1);
    EXPECT_TRUE(shows(tutorial.playButton(), "fm_videoPlayIcon.png"));

    // One action and everything that must hold after it. The steps share one tutorial and each
    // starts from the state the last one left, so their order matters.
    struct Step {
        const char* name;
        std::function<void()> act;
        kit::MoviePlaybackState state;
        bool controlsShown;
        double playAlpha;
        const char* icon;
    };
    // The controls are hidden and shown by touches until the play button is visible again; only
    // then can the fifth step tap it to pause. While paused a touch changes nothing, so the
    // controls cannot vanish from a still picture.
    const Step steps[] = {
        { "play", [&] { stage.host().tap(tutorial.playButton()); }, kit::MoviePlaybackState::playing, false, 0,
            "fm_videoPauseIcon.png" },
        { "a touch shows the controls", [&] { touchVideo(stage); }, kit::MoviePlaybackState::playing, true, 1,
            "fm_videoPauseIcon.png" },
        { "the next touch hides them", [&] { touchVideo(stage); }, kit::MoviePlaybackState::playing, false, 0,
            "fm_videoPauseIcon.png" },
        { "a touch shows them again", [&] { touchVideo(stage); }, kit::MoviePlaybackState::playing, true, 1,
            "fm_videoPauseIcon.png" },
        { "play while playing pauses", [&] { stage.host().tap(tutorial.playButton()); },
            kit::MoviePlaybackState::paused, true, 1, "fm_videoPlayIcon.png" },
        { "a touch while paused does nothing", [&] { touchVideo(stage); }, kit::MoviePlaybackState::paused, true, 1,
            "fm_videoPlayIcon.png" },
        { "play again plays", [&] { stage.host().tap(tutorial.playButton()); }, kit::MoviePlaybackState::playing, false,
            0, "fm_videoPauseIcon.png" },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        stage.host().advance(0.3);
        EXPECT_EQ(movie.playbackState(), step.state);
        // The narration must play exactly when the video does, in every step.
        EXPECT_EQ(tutorial.audioPlayer()->isPlaying(), step.state == kit::MoviePlaybackState::playing);
        EXPECT_EQ(tutorial.controlsShown(), step.controlsShown);
        EXPECT_EQ(tutorial.playButton().alpha(), step.playAlpha);
        EXPECT_TRUE(shows(tutorial.playButton(), step.icon));
    }
}

// The same call starts, pauses, resumes and replays, depending on the state it finds. After each
// change the two players must agree to within one frame, a tenth of a second.
TEST(ConnectionTutorials, PausingKeepsVideoAndNarrationTogetherAndTheEndRewindsBoth)
{
    test::OnboardingStage stage("iphone-8");
    auto shown = showTutorial(stage, FMConnectionTutorials::kTypeWindows);
    auto& tutorial = *shown.tutorial;
    ASSERT_NE(tutorial.audioPlayer(), nullptr);
    auto& movie = tutorial.moviePlayer();
    auto& narration = *tutorial.audioPlayer();

    // The play button's action, as a tap on it gives while it shows.
    double reached = 0;
    // The first round pauses just past 0.4 seconds and the second just past 1.2. The second must
    // lie beyond the position stored by the first, which a restart on resume could otherwise hide.
    for (const double from : { 0.4, 1.2 }) {
        SCOPED_TRACE(from);
        tutorial.play();
        ASSERT_TRUE(test::waitFor([&] { return movie.currentPlaybackTime() > from; }));
        tutorial.play();
        EXPECT_EQ(movie.playbackState(), kit::MoviePlaybackState::paused);
        EXPECT_NEAR(narration.currentTime(), movie.currentPlaybackTime(), kOneFrame);
        EXPECT_GT(movie.currentPlaybackTime(), reached) << "resuming goes on from where it paused";
        reached = movie.currentPlaybackTime();
    }

    tutorial.play();
    ASSERT_TRUE(test::waitFor([&] { return movie.playbackState() == kit::MoviePlaybackState::stopped; }));
    stage.host().advance(0.3);
    EXPECT_TRUE(shows(tutorial.playButton(), "fm_videoReplayIcon.png"));
    EXPECT_TRUE(tutorial.controlsShown());
    EXPECT_EQ(tutorial.playButton().alpha(), 1);
    EXPECT_EQ(tutorial.closeButton().alpha(), 1);
    // One event for the whole run: the pauses and resumes before the end must add none.
    EXPECT_EQ(labelledEvents(), std::vector<std::string> { "fileManager/tutorialPlaybackCompleted/windows" });
    // Both players are back at the start before the replay; if only one were rewound, the picture
    // and the voice would drift apart.
    EXPECT_LT(movie.currentPlaybackTime(), kOneFrame);
    EXPECT_LT(narration.currentTime(), kOneFrame);
    EXPECT_FALSE(narration.isPlaying());

    tutorial.play();
    ASSERT_TRUE(test::waitFor([&] { return movie.currentPlaybackTime() > 0.3; }));
    tutorial.play();
    EXPECT_LT(movie.currentPlaybackTime(), 2.5) << "the replay starts from the beginning";
    EXPECT_NEAR(narration.currentTime(), movie.currentPlaybackTime(), kOneFrame);
}

// The tutorial is created by hand instead of through the helper, because the observer has to be in
// place before the stage shows it.
TEST(ConnectionTutorials, ADamagedVideoSendsNoEventAndLeavesTheControls)
{
    test::OnboardingStage stage("iphone-8");
    const auto folder = freshFolder("damaged");
    // The file has the name the tutorial looks for, so it is found and fails on its content, not
    // because it is missing.
    std::ofstream(folder / "connectToMacTutorial.mp4") << "not a movie: the boxes are missing";
    auto owner = std::make_shared<ClosingOwner>();
    // The failure is found while the video is prepared, and told on the main thread afterwards.
    auto tutorial = FMConnectionTutorials::create(sd().screenRect(), FMConnectionTutorials::kTypeMac, owner, folder);
    std::vector<int> reasons;
    const auto observer = kit::NotificationCenter::defaultCenter().addObserver(
        kit::kMoviePlayerPlaybackDidFinishNotification, &tutorial->moviePlayer(), [&](const kit::Notification& told) {
            // The reason arrives as a number in the notification's dictionary and is kept in a
            // list, so that a second report of the same failure would also be noticed.
            reasons.push_back(static_cast<int>(
                told.userInfo.dictionary()->at(kit::kMoviePlayerPlaybackDidFinishReasonUserInfoKey).numberValue()));
        });
    stage.show(tutorial);
    ASSERT_TRUE(test::waitFor([&] { return !reasons.empty(); }));
    stage.host().advance(0.3);
    // The observer writes to a local list through a reference, so it is removed before that list
    // goes out of scope.
    kit::NotificationCenter::defaultCenter().removeObserver(observer);
    EXPECT_EQ(reasons, std::vector { int(kit::kMovieFinishReasonPlaybackError) });
    // A playback error also ends the movie, but must not be counted as a completed tutorial.
    EXPECT_EQ(labelledEvents(), std::vector<std::string> {});
    EXPECT_TRUE(tutorial->controlsShown());
    EXPECT_EQ(tutorial->playButton().alpha(), 1);
    EXPECT_TRUE(shows(tutorial->playButton(), "fm_videoPlayIcon.png"));
}

// No tap is made: the helper only shows the tutorial, and by the time it returns the video must be
// running with its controls hidden. The title, computer name, turn hint and name plate belong to
// the other tutorials and must not exist here.
TEST(ConnectionTutorials, TheExplainerPlaysAtOnceWithoutLabels)
{
    test::OnboardingStage stage("iphone-8");
    auto shown = showTutorial(stage, FMConnectionTutorials::kTypeExplainer);
    auto& tutorial = *shown.tutorial;
    EXPECT_EQ(tutorial.moviePlayer().playbackState(), kit::MoviePlaybackState::playing);
    EXPECT_FALSE(tutorial.controlsShown());
    EXPECT_FALSE(tutorial.howToConnectLabel());
    EXPECT_FALSE(tutorial.computerLabel());
    EXPECT_FALSE(tutorial.turnLabel());
    EXPECT_FALSE(tutorial.deviceNamePannel());
    ASSERT_TRUE(test::waitFor([&] { return tutorial.moviePlayer().currentPlaybackTime() > 0.3; }));
    ASSERT_NE(tutorial.audioPlayer(), nullptr);
    EXPECT_TRUE(tutorial.audioPlayer()->isPlaying());
}

TEST(ConnectionTutorials, ThePlateShowsTheNetworkNameAndAddress)
{
    test::OnboardingStage stage("iphone-8");
    struct Case {
        const char* name;
        std::string device;
        std::string address;
        std::string plate;
    };
    // The backslashes are doubled by C++, so the plate reads \\OfficeTablet2 with two. The spaces
    // at both ends are part of the text, and an empty address still leaves its two backslashes.
    const Case cases[] = {
        { "name and address", "OfficeTablet2", "192.168.1.20", "  \\\\OfficeTablet2  or  \\\\192.168.1.20    " },
        { "no address", "IOSDEVICE", "", "  \\\\IOSDEVICE  or  \\\\    " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FMConnectionTutorials::deviceNamePlateText(c.device, c.address), c.plate);
    }
    auto shown = showTutorial(stage, FMConnectionTutorials::kTypeWindows);
    ASSERT_TRUE(shown.tutorial->deviceNameLabel());
    // Only the part up to "or" is matched on the live label, because the address after it depends
    // on the machine that runs the test.
    EXPECT_NE(
        shown.tutorial->deviceNameLabel()->text().find("\\\\" + FMConnectionTutorials::currDeviceNameEdited() + "  or"),
        std::string::npos);
    // The temporary tutorial lives until the end of this statement, long enough to see that the
    // Mac version has no plate.
    EXPECT_FALSE(showTutorial(stage, FMConnectionTutorials::kTypeMac).tutorial->deviceNamePannel());
}

TEST(ConnectionTutorials, PhonesPlaceTheirRowsByScreenTypeAndOrientation)
{
    struct Frames {
        kit::Rect title, hint, picture, shade, plate, plateLabel;
    };
    struct Case {
        const char* profile;
        int orientation;
        Frames frames;
    };
    using R = kit::Rect;
    // The plate is centred: -37.5 + 450 / 2 = 187.5, half of 375, and in landscape 103.5 + 460 / 2
    // = 333.5, half of 667. The hint widens with the screen: 235 + (667 - 375) = 527. In landscape
    // the title has a negative y and the hint and picture start at 515, below a 375-point screen,
    // so these rows are moved out of sight rather than hidden.
    const Case cases[] = {
        { "iphone-8", kit::kDeviceOrientationPortrait,
            { R::make(0, 75, 375, 30), R::make(155, 515, 235, 70), R::make(60, 505, 80, 80), R::make(0, 439, 375, 20),
                R::make(-37.5, 180, 450, 38), R::make(65, 0, 320, 38) } },
        { "iphone-8", kit::kDeviceOrientationLandscapeLeft,
            { R::make(0, -75, 667, 30), R::make(155, 515, 527, 70), R::make(60, 505, 80, 80), R::make(0, 375, 667, 20),
                R::make(103.5, 0, 460, 38), R::make(30, 0, 400, 38) } },
        { "iphone-se", kit::kDeviceOrientationPortrait,
            { R::make(0, 60, 320, 30), R::make(135, 435, 180, 70), R::make(40, 415, 80, 80), R::make(0, 374, 320, 20),
                R::make(-40, 145, 400, 38), R::make(40, 0, 320, 38) } },
        { "iphone-se", kit::kDeviceOrientationLandscapeRight,
            { R::make(0, -90, 568, 30), R::make(135, 435, 428, 70), R::make(40, 415, 80, 80),
                R::make(0, 319.5, 568, 20), R::make(94, 0, 380, 38), R::make(30, 0, 320, 38) } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.orientation));
        test::OnboardingStage stage(c.profile);
        auto shown = showTutorial(stage, FMConnectionTutorials::kTypeWindows);
        // Turning after the tutorial is shown tests the new layout on rotation, not just the one
        // made at creation.
        stage.turn(c.orientation);
        auto& tutorial = *shown.tutorial;
        test::expectRectNear(tutorial.howToConnectLabel()->frame(), c.frames.title);
        // The computer's name sits 35 points under the title and moves with it: 75 gives 110 in
        // portrait, and -75 gives -40 in landscape, still above the screen.
        test::expectRectNear(
            tutorial.computerLabel()->frame(), R::make(0, c.frames.title.origin.y + 35, c.frames.title.width(), 25));
        test::expectRectNear(tutorial.turnLabel()->frame(), c.frames.hint);
        test::expectRectNear(tutorial.turnPhoneImageView()->frame(), c.frames.picture);
        test::expectRectNear(tutorial.bottomShaddow()->frame(), c.frames.shade);
        test::expectRectNear(tutorial.deviceNamePannel()->frame(), c.frames.plate);
        test::expectRectNear(tutorial.deviceNameLabel()->frame(), c.frames.plateLabel);
        // Read after the turn, so the video must fill the screen in its new orientation.
        test::expectRectNear(tutorial.moviePlayer().view()->frame(), sd().screenRect());
    }
}

TEST(ConnectionTutorials, ScreenshotsOfEachTutorialReadyAndPlaying)
{
    struct Case {
        const char* profile;
        int orientation;
        const char* name;
    };
    const Case cases[] = {
        { "iphone-8", kit::kDeviceOrientationPortrait, "phone-portrait" },
        { "iphone-8", kit::kDeviceOrientationLandscapeLeft, "phone-landscape" },
        { "ipad", kit::kDeviceOrientationPortrait, "tablet" },
    };
    const char* types[] = { "mac", "windows", "explainer" };
    for (const auto& c : cases) {
        // The number is both the tutorial's type and the index of its name, so the names must stay
        // in the order of the types.
        for (int type = 0; type < 3; ++type) {
            SCOPED_TRACE(std::string(c.name) + " " + types[type]);
            test::OnboardingStage stage(c.profile);
            auto shown = showTutorial(stage, type);
            stage.turn(c.orientation);
            auto& tutorial = *shown.tutorial;
            // Waits until a frame has been decoded, or the "ready" picture could show an empty
            // player.
            ASSERT_TRUE(test::waitFor([&] { return tutorial.moviePlayer().shownFrame().has_value(); }));
            stage.host().advance(0.3);
            const std::string base = std::string("connection-tutorial-") + types[type] + "-" + c.name;
            // The explainer starts by itself, so it has no ready state to keep and needs no tap.
            if (type != FMConnectionTutorials::kTypeExplainer) {
                stage.keepScreenshot(base + "-ready.png");
                stage.host().tap(tutorial.playButton());
            }
            ASSERT_TRUE(test::waitFor([&] { return tutorial.moviePlayer().currentPlaybackTime() > 1; }));
            stage.host().advance(0.3);
            // Only checks that a picture was made. The images are kept to be looked at and are not
            // compared with a reference here.
            EXPECT_FALSE(stage.keepScreenshot(base + "-playing.png").empty());
        }
    }
}

} // namespace
