#pragma once

#include "kit/foundation/Error.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

using GstElement = struct _GstElement;

namespace kit {

// Where played sound goes. The window host plays through the system's sound output; tests and the
// headless host use a silent sink that still keeps time, so a narration lasts as long as it would
// be heard.
enum class AudioOutput { silent, system };
void setAudioOutput(AudioOutput output);
AudioOutput audioOutput();

// One GStreamer pipeline and what its bus reports, handed to the main thread. The pipeline is
// stopped (state NULL, which joins its streaming threads) when this object goes away; reports
// still on their way to the main thread are then dropped.
// Thread: main.
class MediaPipeline final {
public:
    struct Events {
        std::function<void()> ended;
        std::function<void(const Error&)> failed;
    };

    // `description` in the launch syntax, with a "filesrc name=source" that is pointed at `path`.
    [[nodiscard]] static Expected<std::unique_ptr<MediaPipeline>> create(
        const std::string& description, const std::string& path);
    ~MediaPipeline();
    MediaPipeline(const MediaPipeline&) = delete;
    MediaPipeline& operator=(const MediaPipeline&) = delete;

    // Called on the main thread while this pipeline exists.
    void setEvents(Events events);
    // A new reference the caller releases.
    GstElement* element(const char* name) const;
    // Asks for the state; GStreamer reaches it asynchronously.
    void pause();
    void play();
    // Back to the empty state: nothing is held open, a later pause or play starts from the start.
    void reset();
    // Flushing, frame-accurate seek. Until it completes the position reads as its target.
    void seek(double seconds);
    // Seconds from the start; 0 before anything was decoded.
    double position() const;

private:
    struct Shared;
    MediaPipeline(GstElement* element, const std::shared_ptr<Shared>& state);

    GstElement* pipeline = nullptr;
    std::shared_ptr<Shared> shared;
    std::weak_ptr<Shared> reports; // what the bus handler reaches, from GStreamer's threads
};

} // namespace kit
