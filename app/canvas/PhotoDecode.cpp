/*
 * Hands one photo from a decoding worker to one taker, whichever side comes first. The mutex
 * orders the two: the earlier side leaves its half in the object, and the later one calls the
 * taker.
 */
#include "app/canvas/PhotoDecode.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/ThreadPool.h"

std::shared_ptr<PhotoDecode> PhotoDecode::start(RawDataSegment segment, int textureSideLimit)
{
    auto decode = std::make_shared<PhotoDecode>(Key {}, textureSideLimit);
    // The closure's own pointer keeps the decode alive until `finish` has run, even when the
    // caller has dropped its pointer.
    kit::globalQueue().dispatch([decode, segment = std::move(segment)]() mutable {
        auto photo = CanvasPhoto::fromSegment(std::move(segment), decode->sideLimit);
        decode->finish(photo ? std::move(*photo) : std::nullopt);
    });
    return decode;
}

PhotoDecode::PhotoDecode(Key, int textureSideLimit)
    : sideLimit(textureSideLimit)
{
}

void PhotoDecode::whenDecoded(Decoded decoded)
{
    std::unique_lock lock(mutex);
    KIT_ASSERT(!taker);
    if (!ended) {
        taker = std::move(decoded);
        return;
    }
    auto photo = std::move(result);
    lock.unlock(); // the taker is unknown code
    decoded(std::move(photo));
}

void PhotoDecode::finish(std::optional<CanvasPhoto> photo)
{
    std::unique_lock lock(mutex);
    ended = true;
    if (!taker) {
        result = std::move(photo);
        return;
    }
    auto decoded = std::move(taker);
    lock.unlock(); // the taker is unknown code
    decoded(std::move(photo));
}
