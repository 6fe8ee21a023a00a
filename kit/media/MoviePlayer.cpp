/*
 * Plays a movie file by taking decoded frames from a MediaPipeline's appsink and showing them in a
 * view. The first `prepareToPlay` or `play` builds the pipeline. Frames cross from GStreamer's
 * streaming thread to the main thread through `pending`, which holds one frame under a mutex.
 * Reaching the end, a failure and `stop` all go through `finish`, which sets the state and posts
 * the notification; once `failed` is set, preparing and playing do nothing.
 */
#include "kit/media/MoviePlayer.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/NotificationCenter.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace kit {

namespace {

    // Frames arrive as premultiplied-ARGB32 bytes of a little-endian machine, as Image keeps them;
    // the movie is opaque, so premultiplying changes nothing.
    constexpr const char* kDescription
        = "filesrc name=source ! decodebin ! videoconvert ! video/x-raw,format=BGRA ! appsink name=frames sync=true";

    // Copies the pixels into an image of its own, so the buffer can be unmapped and the sample
    // released at once. Gives nothing when the caps are not raw video, the buffer cannot be mapped
    // or its size does not fit the picture.
    std::optional<Image> imageOfSample(GstSample* sample)
    {
        GstVideoInfo info;
        if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)))
            return std::nullopt;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ))
            return std::nullopt;
        const int width = GST_VIDEO_INFO_WIDTH(&info);
        const int height = GST_VIDEO_INFO_HEIGHT(&info);
        const auto stride = static_cast<std::size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0));
        const auto row = static_cast<std::size_t>(width) * 4;
        std::optional<Image> image;
        // Buffer rows may be padded: with a width of 3 and a stride of 16, each row copies 12
        // bytes and skips 4. The size check keeps the last row's copy inside the mapped memory.
        if (width > 0 && height > 0 && stride >= row && map.size >= stride * static_cast<std::size_t>(height)) {
            std::vector<std::uint8_t> pixels(row * static_cast<std::size_t>(height));
            for (int y = 0; y < height; ++y)
                std::copy_n(map.data + stride * static_cast<std::size_t>(y), row,
                    pixels.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)));
            image = Image::fromPixels(width, height, std::move(pixels), 1, ImageOrientation::up, true);
        }
        gst_buffer_unmap(buffer, &map);
        return image;
    }

    // The player's view: its background and the frames always cover it.
    class MovieView final : public View {
    public:
        void layoutSubviews() override
        {
            for (const auto& child : subviews())
                child->setFrame(bounds());
        }
    };

} // namespace

std::shared_ptr<MoviePlayer> MoviePlayer::create(std::string path)
{
    // The callbacks get their weak references from `weak_from_this`, which is empty until a
    // shared_ptr owns the player; opening therefore cannot happen in the constructor.
    return std::make_shared<MoviePlayer>(std::move(path));
}

MoviePlayer::MoviePlayer(std::string path)
    : path(std::move(path))
    , container(std::make_shared<MovieView>())
{
    container->setBackgroundColor(Color::clear());
    container->setUserInteractionEnabled(false);
    container->addSubview(background);
    container->addSubview(frames);
    // Keeps the movie's proportions; where its shape differs from the view's, the background shows
    // beside it.
    frames->setContentMode(ContentMode::scaleAspectFit);
    background->setBackgroundColor(Color::black());
}

MoviePlayer::~MoviePlayer()
{
    // Joins the streaming threads while `sinkTarget` and `pending`, which the frame callbacks use,
    // still exist, whatever order the members are declared in.
    pipeline.reset();
}

void MoviePlayer::setBackgroundColor(Color color)
{
    background->setBackgroundColor(color);
}

void MoviePlayer::open()
{
    // Playing after preparing keeps the pipeline that has already prerolled.
    if (pipeline)
        return;
    auto made = MediaPipeline::create(kDescription, path);
    if (!made) {
        failed = true;
        logError("the movie cannot be played: " + made.error().message);
        // Told like a file that fails while playing: once, on the main thread, after this call.
        dispatchMain([weak = weak_from_this()] {
            if (auto player = weak.lock())
                player->finish(kMovieFinishReasonPlaybackError);
        });
        return;
    }
    pipeline = std::move(*made);
    std::weak_ptr<MoviePlayer> weak = weak_from_this();
    pipeline->setEvents({ .ended =
                              [weak] {
                                  if (auto player = weak.lock()) {
                                      // Rewinds before telling anyone, so an observer that calls
                                      // `play` from the notification starts again from the
                                      // beginning and is not paused afterwards.
                                      player->pipeline->pause();
                                      player->pipeline->seek(0);
                                      player->finish(kMovieFinishReasonPlaybackEnded);
                                  }
                              },
        .failed =
            [weak](const Error& error) {
                // A broken file reports more than once; the first report is the one told.
                if (auto player = weak.lock(); player && !player->failed) {
                    player->failed = true;
                    logError("the movie stopped: " + error.message);
                    player->pipeline->reset();
                    player->finish(kMovieFinishReasonPlaybackError);
                }
            } });
    GstElement* sink = pipeline->element("frames");
    GstAppSinkCallbacks callbacks {};
    // A paused pipeline hands over the frame it stops at as a preroll, so preparing or seeking
    // while paused shows a picture; playing delivers samples.
    callbacks.new_preroll = [](GstAppSink* appSink, gpointer data) {
        return static_cast<GstFlowReturn>(deliverSample(appSink, data, true));
    };
    callbacks.new_sample = [](GstAppSink* appSink, gpointer data) {
        return static_cast<GstFlowReturn>(deliverSample(appSink, data, false));
    };
    sinkTarget = weak;
    // The pipeline, which ends before this player, is the only user of the target.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &sinkTarget, nullptr);
    // Gives back only the reference `element` returned; the pipeline keeps its own.
    gst_object_unref(sink);
}

// Runs on a GStreamer streaming thread, so it touches only `pending` and leaves the views to the
// main thread. A frame that cannot be used is skipped with GST_FLOW_OK, since an error result
// would stop the stream.
int MoviePlayer::deliverSample(GstAppSink* appSink, void* data, bool preroll)
{
    GstSample* sample = preroll ? gst_app_sink_pull_preroll(appSink) : gst_app_sink_pull_sample(appSink);
    if (!sample)
        return GST_FLOW_OK;
    auto image = imageOfSample(sample);
    gst_sample_unref(sample);
    const auto& target = *static_cast<std::weak_ptr<MoviePlayer>*>(data);
    const auto player = target.lock();
    if (!image || !player)
        return GST_FLOW_OK;
    bool wasEmpty = false;
    {
        std::lock_guard lock(player->pending->mutex);
        wasEmpty = !player->pending->frame;
        player->pending->frame = std::move(image);
    }
    // Only a frame that finds the slot empty schedules a delivery. If frames 1, 2 and 3 arrive
    // while the main thread is busy, frame 1 schedules it, 2 and 3 replace what waits, and the
    // single delivery shows 3.
    if (wasEmpty) {
        // The weak reference is copied and `pending` is held in its own right, because the player
        // may be gone when this runs.
        dispatchMain([target, pending = player->pending] {
            std::optional<Image> frame;
            {
                // The lock covers just the swap, so the decoder does not wait while the image is
                // shown.
                std::lock_guard lock(pending->mutex);
                frame.swap(pending->frame);
            }
            if (auto shown = target.lock(); shown && frame)
                shown->frameArrived(std::move(*frame));
        });
    }
    return GST_FLOW_OK;
}

void MoviePlayer::frameArrived(Image frame)
{
    frames->setImage(std::move(frame));
}

void MoviePlayer::finish(int reason)
{
    // Set before posting, so that an observer's `play` is not overwritten.
    state = MoviePlaybackState::stopped;
    auto keepAlive = shared_from_this(); // an observer may let go of the player
    Value::Dictionary info;
    info[kMoviePlayerPlaybackDidFinishReasonUserInfoKey] = Value(reason);
    NotificationCenter::defaultCenter().post(kMoviePlayerPlaybackDidFinishNotification, this, Value(std::move(info)));
}

void MoviePlayer::prepareToPlay()
{
    if (failed)
        return;
    open();
    // Pausing only from stopped keeps a late call from halting a movie that is already playing.
    if (pipeline && state == MoviePlaybackState::stopped)
        pipeline->pause();
}

void MoviePlayer::play()
{
    if (failed)
        return;
    open();
    // `open` has failed here and has already scheduled the error notification; the state stays as
    // it was.
    if (!pipeline)
        return;
    pipeline->play();
    state = MoviePlaybackState::playing;
}

void MoviePlayer::pause()
{
    if (!pipeline || state != MoviePlaybackState::playing)
        return;
    pipeline->pause();
    state = MoviePlaybackState::paused;
}

void MoviePlayer::stop()
{
    // A movie that was prepared but not played counts as stopped, so no notification is posted for
    // it, nor for a second stop.
    if (!pipeline || state == MoviePlaybackState::stopped)
        return;
    pipeline->pause();
    // The seek also makes the pipeline drop an end report still on its way, which would otherwise
    // finish the same playback twice.
    pipeline->seek(0);
    finish(kMovieFinishReasonUserExited);
}

double MoviePlayer::currentPlaybackTime() const
{
    // After a stop this reads 0 without waiting for the rewind, as a pending seek reports its
    // target.
    return pipeline ? pipeline->position() : 0;
}

} // namespace kit
