#include "kit/media/MediaPipeline.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"

#include <atomic>
#include <gst/gst.h>
#include <mutex>

namespace kit {

namespace {

    std::atomic<AudioOutput> chosenOutput { AudioOutput::silent };

    // Debian ranks both of its MP3 decoders marginal, and decodebin then takes libav's by its name:
    // a narration would load all of libav and the network libraries linked into it. The native
    // decoder is ranked just above it.
    void preferNativeMp3Decoder()
    {
        GstRegistry* registry = gst_registry_get();
        GstPluginFeature* native = gst_registry_lookup_feature(registry, "mpg123audiodec");
        GstPluginFeature* libav = gst_registry_lookup_feature(registry, "avdec_mp3");
        if (native && libav && gst_plugin_feature_get_rank(libav) >= gst_plugin_feature_get_rank(native))
            gst_plugin_feature_set_rank(native, gst_plugin_feature_get_rank(libav) + 1);
        if (native)
            gst_object_unref(native);
        if (libav)
            gst_object_unref(libav);
    }

    bool initialiseGStreamer()
    {
        static const bool ready = [] {
            GError* error = nullptr;
            if (gst_init_check(nullptr, nullptr, &error)) {
                preferNativeMp3Decoder();
                return true;
            }
            logError(std::string("GStreamer cannot start: ") + (error ? error->message : "unknown"));
            if (error)
                g_error_free(error);
            return false;
        }();
        return ready;
    }

    constexpr double kNanoseconds = 1e9;

    // The error's own text; for a decoder or element this machine lacks, also GStreamer's details,
    // which name what is missing (its generic text says only that "a plug-in" is).
    std::string describeError(GstMessage* message)
    {
        GError* error = nullptr;
        gchar* details = nullptr;
        gst_message_parse_error(message, &error, &details);
        std::string text = error ? error->message : "playback failed";
        const bool missing = error
            && (g_error_matches(error, GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN)
                || g_error_matches(error, GST_STREAM_ERROR, GST_STREAM_ERROR_CODEC_NOT_FOUND));
        if (missing && details)
            text += std::string(" (") + details + ")";
        if (error)
            g_error_free(error);
        g_free(details);
        return text;
    }

} // namespace

void setAudioOutput(AudioOutput output)
{
    chosenOutput = output;
}

AudioOutput audioOutput()
{
    return chosenOutput;
}

struct MediaPipeline::Shared {
    MediaPipeline::Events events;
    std::optional<double> seekTarget; // main thread
    // Counts seeks; an end reported before the latest seek is stale and dropped.
    std::atomic<int> seeks { 0 };
};

Expected<std::unique_ptr<MediaPipeline>> MediaPipeline::create(
    const std::string& description, const std::string& path)
{
    if (!initialiseGStreamer())
        return fail("kit.media", 1, "GStreamer is not available");
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (error) {
        std::string message = error->message;
        g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return fail("kit.media", 2, std::move(message));
    }
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
    if (!source) {
        gst_object_unref(pipeline);
        return fail("kit.media", 3, "the pipeline has no source");
    }
    g_object_set(source, "location", path.c_str(), nullptr);
    gst_object_unref(source);

    auto shared = std::make_shared<Shared>();
    std::unique_ptr<MediaPipeline> made(new MediaPipeline(pipeline, std::move(shared)));
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    // Bus messages come on GStreamer's threads; only what the owner needs crosses to the main thread.
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* message, gpointer data) -> GstBusSyncReply {
            const auto& weakShared = *static_cast<std::weak_ptr<Shared>*>(data);
            const auto type = GST_MESSAGE_TYPE(message);
            if (type == GST_MESSAGE_EOS) {
                const auto alive = weakShared.lock();
                const int seeks = alive ? alive->seeks.load() : 0;
                dispatchMain([weakShared, seeks] {
                    if (auto held = weakShared.lock(); held && held->seeks == seeks && held->events.ended)
                        held->events.ended();
                });
            } else if (type == GST_MESSAGE_ERROR) {
                Error failure { "kit.media", 4, describeError(message) };
                dispatchMain([weakShared, failure] {
                    if (auto held = weakShared.lock(); held && held->events.failed)
                        held->events.failed(failure);
                });
            } else if (type == GST_MESSAGE_ASYNC_DONE) {
                // Only the settling of the latest seek makes its target the real position.
                const auto alive = weakShared.lock();
                const int seeks = alive ? alive->seeks.load() : 0;
                dispatchMain([weakShared, seeks] {
                    if (auto held = weakShared.lock(); held && held->seeks == seeks)
                        held->seekTarget.reset();
                });
            }
            return GST_BUS_DROP;
        },
        &made->reports, nullptr);
    gst_object_unref(bus);
    return made;
}

MediaPipeline::MediaPipeline(GstElement* element, const std::shared_ptr<Shared>& state)
    : pipeline(element)
    , shared(state)
    , reports(state)
{
}

MediaPipeline::~MediaPipeline()
{
    // The empty state joins the streaming threads, so the bus handler runs no more after it.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
}

void MediaPipeline::setEvents(Events events)
{
    shared->events = std::move(events);
}

GstElement* MediaPipeline::element(const char* name) const
{
    return gst_bin_get_by_name(GST_BIN(pipeline), name);
}

void MediaPipeline::pause()
{
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
}

void MediaPipeline::play()
{
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
}

void MediaPipeline::reset()
{
    gst_element_set_state(pipeline, GST_STATE_NULL);
    shared->seekTarget.reset();
}

void MediaPipeline::seek(double seconds)
{
    // A seek needs a pipeline that is, or is becoming, paused or playing. From the empty state it
    // first prerolls; a file that cannot preroll within the limit is left where it is.
    GstState current = GST_STATE_NULL;
    GstState pending = GST_STATE_VOID_PENDING;
    gst_element_get_state(pipeline, &current, &pending, 0);
    if (current < GST_STATE_PAUSED && pending < GST_STATE_PAUSED) {
        constexpr GstClockTime kPrerollLimit = 10 * GST_SECOND;
        gst_element_set_state(pipeline, GST_STATE_PAUSED);
        if (gst_element_get_state(pipeline, &current, nullptr, kPrerollLimit) != GST_STATE_CHANGE_SUCCESS)
            return;
    }
    ++shared->seeks;
    const auto target = static_cast<gint64>(seconds * kNanoseconds);
    if (gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), target))
        shared->seekTarget = seconds;
}

double MediaPipeline::position() const
{
    if (shared->seekTarget)
        return *shared->seekTarget;
    gint64 position = 0;
    if (!gst_element_query_position(pipeline, GST_FORMAT_TIME, &position) || position < 0)
        return 0;
    return static_cast<double>(position) / kNanoseconds;
}

} // namespace kit
