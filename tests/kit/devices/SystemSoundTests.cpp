/*
 * Plays system sounds by number through the silent output and follows the list of playing sounds
 * while the main run loop runs. The sound object is shared, so the test resets it before counting
 * calls.
 */
#include "kit/devices/SystemSound.h"
#include "kit/foundation/RunLoop.h"
#include "kit/media/MediaPipeline.h"

#include <gtest/gtest.h>

namespace {

// Generous: the sound plays in real time, and a busy machine decodes slowly.
constexpr double kPatience = 60;

using Names = std::vector<std::string>;

} // namespace

TEST(SystemSound, PlaysTheShutterAndTheBeepSilentlyUntilTheyEndAndRecordsEveryRequest)
{
    // Ends the test before a sound is requested if the output could be heard.
    ASSERT_EQ(kit::audioOutput(), kit::AudioOutput::silent);
    auto& sound = kit::systemSound();
    sound.reset();
    struct Case {
        int id;
        const char* heard; // "" for the vibration, which no speaker plays
    };
    for (const Case c : { Case { 1108, "camera-shutter" }, Case { 1106, "power-plug" }, Case { 4095, "" } }) {
        SCOPED_TRACE(c.id);
        sound.play(c.id);
        EXPECT_EQ(sound.recordedCalls().back(), "play " + std::to_string(c.id));
        // The vibration gives an empty list, so both waits below are met without a sound
        // appearing.
        const Names heard = *c.heard ? Names { c.heard } : Names {};
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return sound.soundsPlaying() == heard; }, kPatience))
            << testing::PrintToString(sound.soundsPlaying());
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return sound.soundsPlaying().empty(); }, kPatience))
            << "the sound ends";
    }
    EXPECT_EQ(sound.recordedCalls(), (Names { "play 1108", "play 1106", "play 4095" }));
}
