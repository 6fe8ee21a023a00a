#pragma once

#include "kit/foundation/Error.h"
#include "kit/media/MediaPipeline.h"

#include <memory>
#include <string>

namespace kit {

// Plays the sound of a local file through the chosen audio output (`setAudioOutput`). At the end
// it stops where it is; `setCurrentTime` moves it.
// Thread: main.
class AudioPlayer final {
public:
    // Fails when the file does not exist.
    [[nodiscard]] static Expected<std::unique_ptr<AudioPlayer>> create(const std::string& path);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    void play();
    void pause();
    // Pauses; the position stays.
    void stop();
    bool isPlaying() const { return playing; }
    // Seconds from the start.
    double currentTime() const;
    void setCurrentTime(double seconds);

private:
    explicit AudioPlayer(std::unique_ptr<MediaPipeline> pipeline);

    std::unique_ptr<MediaPipeline> pipeline;
    bool playing = false;
};

} // namespace kit
