/*
 * Plays bundled clips and narrations and follows them by their position, their state and the
 * reasons they report for finishing. Playback goes on while the test waits, so the tests wait for
 * a condition instead of a fixed time. A FinishRecorder collects the finish notifications of one
 * movie player and is made before play is called, so that it misses none. The two players fail
 * differently: a movie player is created even for a missing file and reports the error as a finish
 * reason, while creating an audio player for a missing file fails at once.
 */
#include "kit/foundation/Bundle.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Paths.h"
#include "kit/host/TestHost.h"
#include "kit/media/AudioPlayer.h"
#include "kit/media/MoviePlayer.h"
#include "tests/support/Stage.h"
#include "tests/support/TempHome.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace {

std::string resource(const char* name)
{
    return kit::appendPathComponent(kit::Bundle::main().resourcePath(), name);
}

// The finish reasons a player reported, in order.
class FinishRecorder final {
public:
    // Passing the player as the sender keeps the notifications of other players out of this list.
    explicit FinishRecorder(const kit::MoviePlayer& player)
        : id(kit::NotificationCenter::defaultCenter().addObserver(
            kit::kMoviePlayerPlaybackDidFinishNotification, &player, [this](const kit::Notification& notification) {
                reasons.push_back(static_cast<int>(notification.userInfo.dictionary()
                                                       ->at(kit::kMoviePlayerPlaybackDidFinishReasonUserInfoKey)
                                                       .numberValue()));
            }))
    {
    }
    ~FinishRecorder() { kit::NotificationCenter::defaultCenter().removeObserver(id); }
    // The handler holds this object's address and the destructor removes its id. A copy would
    // remove the same id a second time, while the handler went on filling the original.
    FinishRecorder(const FinishRecorder&) = delete;
    FinishRecorder& operator=(const FinishRecorder&) = delete;

    std::vector<int> reasons;

private:
    // Members are built in the order they are declared. With the id after `reasons`, the list
    // exists before the handler that fills it is registered.
    kit::NotificationCenter::ObserverId id;
};

struct Rgb {
    int red, green, blue;
};

// The colour of a frame's pixel (B, G, R, A bytes as kit images keep them).
Rgb pixel(const kit::Image& image, int x, int y)
{
    const auto bytes = image.pixels();
    // Rows are stepped by bytesPerRow, which may be more than four bytes times the width. With
    // rows of 1280 bytes, pixel (68, 100) starts at 100 * 1280 + 68 * 4 = 128272.
    const auto at = static_cast<std::size_t>(y * image.bytesPerRow() + x * 4);
    return { bytes[at + 2], bytes[at + 1], bytes[at] };
}

bool near(Rgb seen, Rgb wanted)
{
    constexpr int kTolerance = 40; // the clip is compressed
    // Each channel must be less than 40 away: 216 still passes for 255, 215 does not.
    return std::abs(seen.red - wanted.red) < kTolerance && std::abs(seen.green - wanted.green) < kTolerance
        && std::abs(seen.blue - wanted.blue) < kTolerance;
}

TEST(MoviePlayer, ShowsTheFirstFrameOfTheTestCardWhenPrepared)
{
    kit::TestHost host;
    const auto player = kit::MoviePlayer::create(resource("connectToMacTutorial.mp4"));
    player->prepareToPlay();
    // The frame is not there when prepareToPlay returns, so it has to be waited for.
    ASSERT_TRUE(test::waitFor([&] { return player->shownFrame().has_value(); }));
    const auto& frame = *player->shownFrame();
    EXPECT_EQ(frame.pixelWidth(), 320);
    EXPECT_EQ(frame.pixelHeight(), 240);
    // The colour bars of the card, sampled in the middle of their height, away from the texts.
    struct Bar {
        const char* name;
        int x;
        Rgb colour;
    };
    // Cut 320 pixels into seven equal strips, and these x values are the middles of the second,
    // third, fifth and seventh, rounded down. The second, for example, has its middle at 320 / 7 *
    // 1.5 = 68.6.
    const Bar bars[] = {
        { "yellow", 68, { 255, 255, 0 } },
        { "cyan", 114, { 0, 255, 255 } },
        { "magenta", 205, { 255, 0, 255 } },
        { "blue", 297, { 0, 0, 255 } },
    };
    for (const auto& bar : bars) {
        SCOPED_TRACE(bar.name);
        const auto seen = pixel(frame, bar.x, 100);
        EXPECT_TRUE(near(seen, bar.colour)) << seen.red << "," << seen.green << "," << seen.blue;
    }
    // Preparing shows a frame but does not start playback.
    EXPECT_EQ(player->playbackState(), kit::MoviePlaybackState::stopped);
}

TEST(MoviePlayer, PlaysToTheEndThenStartsAgainFromTheBeginning)
{
    kit::TestHost host;
    const auto player = kit::MoviePlayer::create(resource("QL_Explainer.mp4"));
    FinishRecorder finished(*player);
    player->prepareToPlay();
    player->play();
    EXPECT_EQ(player->playbackState(), kit::MoviePlaybackState::playing);
    // Getting past half a second shows that the clip really played before it finished.
    ASSERT_TRUE(test::waitFor([&] { return player->currentPlaybackTime() > 0.5; }));
    ASSERT_TRUE(test::waitFor([&] { return !finished.reasons.empty(); }));
    EXPECT_EQ(finished.reasons, std::vector { int(kit::kMovieFinishReasonPlaybackEnded) });
    EXPECT_EQ(player->playbackState(), kit::MoviePlaybackState::stopped);
    // Reaching the end also rewinds, so the position is near 0 again and not at the clip's length.
    EXPECT_LT(player->currentPlaybackTime(), 0.1);

    player->play();
    ASSERT_TRUE(test::waitFor([&] { return player->currentPlaybackTime() > 0.2; }));
    // The wait above would also end at once if the position had stayed at the old end. The upper
    // limit tells the two apart.
    EXPECT_LT(player->currentPlaybackTime(), 2.5) << "the second run starts from the beginning";
}

TEST(MoviePlayer, PauseHoldsThePositionAndStopRewindsAsAUserExit)
{
    kit::TestHost host;
    const auto player = kit::MoviePlayer::create(resource("connectToWindowsTutorial.mp4"));
    FinishRecorder finished(*player);
    // No prepareToPlay here: play has to work without it.
    player->play();
    ASSERT_TRUE(test::waitFor([&] { return player->currentPlaybackTime() > 0.5; }));
    player->pause();
    EXPECT_EQ(player->playbackState(), kit::MoviePlaybackState::paused);
    const double held = player->currentPlaybackTime();
    player->play();
    // The position must go beyond the held one, so play after pause has to move on and not just
    // change the state.
    ASSERT_TRUE(test::waitFor([&] { return player->currentPlaybackTime() > held + 0.2; }));
    player->stop();
    // Read without waiting, so stop must have reported its reason before it returned. The single
    // entry also shows that pausing reported none.
    EXPECT_EQ(finished.reasons, std::vector { int(kit::kMovieFinishReasonUserExited) });
    EXPECT_LT(player->currentPlaybackTime(), 0.1);
}

TEST(MoviePlayer, FinishesWithAnErrorForAFileThatIsNoMovie)
{
    kit::TestHost host;
    test::TempHome home;
    struct Case {
        const char* name;
        std::string path;
    };
    const auto damaged = home.path() / "damaged.mp4";
    // The stream is a temporary that closes at the end of this statement, so the text is in the
    // file before a player opens it.
    std::ofstream(damaged) << "not a movie at all, only some text where the boxes should be";
    const Case cases[] = {
        { "damaged", damaged.string() },
        { "missing", (home.path() / "missing.mp4").string() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto player = kit::MoviePlayer::create(c.path);
        FinishRecorder finished(*player);
        player->prepareToPlay();
        player->play();
        // Both cases are created like any other player. The error comes only through the
        // notification, once playback has been asked for.
        ASSERT_TRUE(test::waitFor([&] { return !finished.reasons.empty(); }));
        EXPECT_EQ(finished.reasons, std::vector { int(kit::kMovieFinishReasonPlaybackError) });
        EXPECT_EQ(player->playbackState(), kit::MoviePlaybackState::stopped);
        EXPECT_FALSE(player->shownFrame());
    }
}

TEST(AudioPlayer, PlaysPausesAndRewindsTheNarration)
{
    kit::TestHost host;
    auto made = kit::AudioPlayer::create(resource("ENG_QL_Explainer.mp3"));
    ASSERT_TRUE(made) << made.error().message;
    // One star opens the result and the other the pointer in it. `made` owns the player, so it has
    // to outlive this reference.
    auto& player = **made;
    EXPECT_FALSE(player.isPlaying());
    player.play();
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(test::waitFor([&] { return player.currentTime() > 0.5; }));
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    // The position is set while paused and must read back at once, to within a hundredth of a
    // second.
    player.setCurrentTime(1.25);
    EXPECT_NEAR(player.currentTime(), 1.25, 0.01);
    player.setCurrentTime(0);
    EXPECT_LT(player.currentTime(), 0.01);
    player.play();
    ASSERT_TRUE(test::waitFor([&] { return player.currentTime() > 0.2; }));
}

TEST(AudioPlayer, StopsAtTheEndOfTheFile)
{
    kit::TestHost host;
    auto made = kit::AudioPlayer::create(resource("DEU_QL_tutorial_MAC.mp3"));
    ASSERT_TRUE(made) << made.error().message;
    auto& player = **made;
    player.play();
    // Nothing calls pause here, so reaching the end must clear isPlaying by itself.
    ASSERT_TRUE(test::waitFor([&] { return !player.isPlaying(); }));
    // The position stays where the narration ended. The movie player, by contrast, goes back to
    // the beginning.
    EXPECT_GT(player.currentTime(), 2.5);
}

TEST(AudioPlayer, RefusesAMissingFile)
{
    test::TempHome home;
    EXPECT_FALSE(kit::AudioPlayer::create((home.path() / "ENG_none.mp3").string()));
}

} // namespace
