// The players on a machine that lacks some of GStreamer's plug-ins: this program runs as a CTest
// entry of its own, whose GStreamer sees a copy of the plug-in folder without the video converter
// and the MP3 decoders. A missing element must end playback with a log line that names it, and
// leave the view as it was: never a hang, never a crash.
#include "kit/foundation/Bundle.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/host/TestHost.h"
#include "kit/media/AudioPlayer.h"
#include "kit/media/MoviePlayer.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

constexpr double kPatience = 60;

std::string resource(const char* name)
{
    return kit::appendPathComponent(kit::Bundle::main().resourcePath(), name);
}

TEST(MissingPlugins, TheMovieFinishesWithAnErrorThatNamesTheMissingElement)
{
    kit::TestHost host;
    test::LogCapture log;
    const auto player = kit::MoviePlayer::create(resource("connectToMacTutorial.mp4"));
    std::vector<int> reasons;
    const auto observer = kit::NotificationCenter::defaultCenter().addObserver(
        kit::kMoviePlayerPlaybackDidFinishNotification, player.get(), [&](const kit::Notification& notification) {
            reasons.push_back(static_cast<int>(notification.userInfo.dictionary()
                    ->at(kit::kMoviePlayerPlaybackDidFinishReasonUserInfoKey)
                    .numberValue()));
        });
    player->prepareToPlay();
    player->play();
    const bool finished = kit::RunLoop::main().runUntil([&] { return !reasons.empty(); }, kPatience);
    kit::NotificationCenter::defaultCenter().removeObserver(observer);
    ASSERT_TRUE(finished);
    EXPECT_EQ(reasons, std::vector { int(kit::kMovieFinishReasonPlaybackError) });
    EXPECT_TRUE(log.contains("videoconvert"));
    EXPECT_FALSE(player->shownFrame());
}

TEST(MissingPlugins, TheNarrationStopsWithALogLineThatNamesTheMissingDecoder)
{
    kit::TestHost host;
    test::LogCapture log;
    auto made = kit::AudioPlayer::create(resource("ENG_QL_Explainer.mp3"));
    ASSERT_TRUE(made) << made.error().message;
    (*made)->play();
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return !(*made)->isPlaying(); }, kPatience));
    EXPECT_TRUE(log.contains("Missing decoder"));
}

} // namespace
