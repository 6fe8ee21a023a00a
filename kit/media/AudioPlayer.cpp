/*
 * Plays one sound file by passing calls on to a MediaPipeline. `create` checks the path, builds
 * the pipeline and prerolls it; `playing` follows the last play or pause asked for and is cleared
 * by the pipeline's end and failure reports, which arrive on the main thread.
 */
#include "kit/media/AudioPlayer.h"

#include "kit/foundation/Log.h"

#include <filesystem>

namespace kit {

namespace {

    std::string pipelineDescription()
    {
        // Read once, when a player is made, so a later `setAudioOutput` leaves existing players as
        // they are.
        const char* sink = audioOutput() == AudioOutput::system ? "autoaudiosink" : "fakesink sync=true";
        return std::string("filesrc name=source ! decodebin ! audioconvert ! audioresample ! ") + sink;
    }

} // namespace

Expected<std::unique_ptr<AudioPlayer>> AudioPlayer::create(const std::string& path)
{
    std::error_code error;
    // With the error code a path that cannot be examined gives false instead of throwing; a
    // directory is refused too.
    if (!std::filesystem::is_regular_file(path, error))
        return fail("kit.media", 10, "no sound file at " + path);
    auto pipeline = MediaPipeline::create(pipelineDescription(), path);
    if (!pipeline)
        return tl::unexpected(pipeline.error());
    std::unique_ptr<AudioPlayer> player(new AudioPlayer(std::move(*pipeline)));
    // Preroll, so that the first play starts at once and a seek has something to move.
    player->pipeline->pause();
    return player;
}

AudioPlayer::AudioPlayer(std::unique_ptr<MediaPipeline> made)
    : pipeline(std::move(made))
{
    // The pipeline and its reports live no longer than this player.
    pipeline->setEvents({ .ended =
                              [this] {
                                  pipeline->pause();
                                  playing = false;
                              },
        .failed =
            [this](const Error& error) {
                logWarning("the sound stopped: " + error.message);
                playing = false;
            } });
}

AudioPlayer::~AudioPlayer() = default;

void AudioPlayer::play()
{
    pipeline->play();
    playing = true;
}

void AudioPlayer::pause()
{
    pipeline->pause();
    playing = false;
}

void AudioPlayer::stop()
{
    pause();
}

double AudioPlayer::currentTime() const
{
    return pipeline->position();
}

void AudioPlayer::setCurrentTime(double seconds)
{
    pipeline->seek(seconds);
    // `seek` may have to pause an empty pipeline to preroll it, so playing is asked for again; a
    // paused player stays paused at the new place.
    if (playing)
        pipeline->play();
}

} // namespace kit
