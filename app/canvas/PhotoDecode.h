#pragma once

#include "app/canvas/CanvasPhoto.h"
#include "app/model/RawDataSegment.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// A photo segment decoded for a canvas's texture (`CanvasPhoto::fromSegment`) on a worker of the
// global queue, started before the canvas that shows it exists: a new project's editor is built on
// the main thread while its photo decodes beside it, instead of the decode waiting for the editor.
// The one taker says what to do with the photo (`whenDecoded`) once it has somewhere to put it.
// Thread: any; locked inside. The decode runs on the worker.
class PhotoDecode final {
    struct Key {
        explicit Key() = default;
    };

public:
    using Decoded = std::function<void(std::optional<CanvasPhoto>)>;

    // Starts decoding `segment` as large as a texture capped at `textureSideLimit` needs (an
    // editor's canvas caps its photo texture at the largest side).
    static std::shared_ptr<PhotoDecode> start(RawDataSegment segment, int textureSideLimit = kMaxTextureSide);
    PhotoDecode(Key, int textureSideLimit);

    int textureSideLimit() const { return sideLimit; }
    // `decoded` receives the photo, or none when the segment holds no picture that decodes: at once
    // on the calling thread when the decode has ended, else on the worker as it ends. Asked once.
    void whenDecoded(Decoded decoded);

private:
    void finish(std::optional<CanvasPhoto> photo);

    const int sideLimit;
    std::mutex mutex; // guards the fields below it
    bool ended = false;
    std::optional<CanvasPhoto> result;
    Decoded taker;
};
