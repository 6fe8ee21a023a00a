#pragma once

#include "app/glview/GLView.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace test {

// Runs `work` on a fresh thread while the main thread keeps serving its run loop, as canvases
// without a draw thread need (their frames are handed to the main thread). False when it overran.
bool runOffMain(const std::function<void()>& work, double timeoutSeconds = 60);

// Releases the GL context current on the calling thread, for `runOffMain` work that leaves an inline
// canvas to a later thread: a context still current on a thread that has ended can be taken by no
// other thread, and destroying it then frees none of the driver's memory for it.
void leaveContext();

// Serves the main run loop until `predicate` holds or `timeoutSeconds` of real time pass.
bool serveMainUntil(const std::function<bool()>& predicate, double timeoutSeconds = 20);

// A presented image as the frame GL read back (RGBA, bottom row first), so a test probes presented
// frames and read-backs alike.
kit::gl::FrameImage frameOf(const kit::Image& presented);

// A list of event names written by the draw thread and read by the test.
class Events final {
public:
    void add(std::string event);
    std::vector<std::string> list() const;
    std::size_t count(const std::string& event) const;

private:
    mutable std::mutex mutex;
    std::vector<std::string> events; // guarded by mutex
};

// A canvas that reports its first-cycle hook and each frame it draws.
class RecordingCanvas : public GLView {
public:
    RecordingCanvas(const kit::Rect& frame, std::shared_ptr<Events> events)
        : GLView(frame)
        , events(std::move(events))
    {
    }

    const std::shared_ptr<Events> events;

protected:
    void drawingBegan() override { events->add("began"); }
    void drawScene() override { events->add("frame"); }
};

// A target for queued work: each operation records its name (and its argument's).
struct Tag {
    std::string name;
};

class Target final {
public:
    explicit Target(std::shared_ptr<Events> events)
        : events(std::move(events))
    {
    }
    void hit() { events->add("hit"); }
    void other() { events->add("other"); }
    void hitWith(const std::shared_ptr<Tag>& tag) { events->add("hit " + (tag ? tag->name : std::string("null"))); }

private:
    std::shared_ptr<Events> events;
};

} // namespace test
