#pragma once

#include "kit/graphics/Color.h"
#include "kit/graphics/Image.h"
#include "kit/media/MediaPipeline.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/View.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

using GstAppSink = struct _GstAppSink;

namespace kit {

enum class MoviePlaybackState { stopped, playing, paused };

// Why a movie stopped playing, as its finish notification tells.
enum MovieFinishReason : int {
    kMovieFinishReasonPlaybackEnded = 0,
    kMovieFinishReasonPlaybackError = 1,
    kMovieFinishReasonUserExited = 2,
};

// Posted on the main thread with the player as the object and the reason (an integer) under the
// reason key of the user info.
inline constexpr const char* kMoviePlayerPlaybackDidFinishNotification = "MPMoviePlayerPlaybackDidFinishNotification";
inline constexpr const char* kMoviePlayerPlaybackDidFinishReasonUserInfoKey
    = "MPMoviePlayerPlaybackDidFinishReasonUserInfoKey";

// Plays the video of a local file, without controls, into its view: decoded frames come through an
// application sink on GStreamer's threads and are shown on the main thread (only the newest one
// waits there, so a slow main thread skips frames rather than falling behind). The view shows the
// frames fitted in its bounds over the player's background colour. Sound in the file is not
// played. A file that cannot be played finishes with the error reason; the end of the movie
// finishes with the ended reason and rewinds, so that the next `play` starts from the beginning.
// Thread: main.
class MoviePlayer final : public std::enable_shared_from_this<MoviePlayer> {
public:
    static std::shared_ptr<MoviePlayer> create(std::string path);
    explicit MoviePlayer(std::string path);
    ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // The frames over the background; its own background colour stays the caller's.
    const std::shared_ptr<View>& view() const { return container; }
    void setBackgroundColor(Color color);
    Color backgroundColor() const { return background->backgroundColor(); }

    // Opens the file and decodes the first frame, so that `play` starts at once.
    void prepareToPlay();
    void play();
    void pause();
    // Stops and rewinds; finishes with the user-exit reason when it was playing or paused.
    void stop();
    MoviePlaybackState playbackState() const { return state; }
    // Seconds from the start of the movie.
    double currentPlaybackTime() const;
    // The frame shown last.
    const std::optional<Image>& shownFrame() const { return frames->image(); }

private:
    void open();
    void finish(int reason);
    void frameArrived(Image frame);
    // On a streaming thread: hands the sample's picture to the main thread. Returns a GstFlowReturn.
    static int deliverSample(GstAppSink* appSink, void* data, bool preroll);

    std::string path;
    std::weak_ptr<MoviePlayer> sinkTarget; // what the sink's callbacks reach
    std::unique_ptr<MediaPipeline> pipeline;
    MoviePlaybackState state = MoviePlaybackState::stopped;
    bool failed = false; // once a file fails, it stays failed
    std::shared_ptr<View> container;
    std::shared_ptr<View> background = std::make_shared<View>();
    std::shared_ptr<ImageView> frames = std::make_shared<ImageView>();

    // The newest decoded frame not yet shown, handed over from the sink's thread.
    struct PendingFrame {
        std::mutex mutex; // guards frame
        std::optional<Image> frame;
    };
    std::shared_ptr<PendingFrame> pending = std::make_shared<PendingFrame>();
};

} // namespace kit
