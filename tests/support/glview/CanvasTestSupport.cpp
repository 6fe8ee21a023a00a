/*
 * Lets canvas tests run work away from the main thread, serve the main run loop until a condition
 * holds, and compare presented images in GL's row order. The event list sits behind one mutex, so
 * a draw thread can append while the test reads copies.
 */
#include "tests/support/glview/CanvasTestSupport.h"

#include "kit/foundation/Completion.h"
#include "kit/foundation/RunLoop.h"

#include <algorithm>
#include <thread>

namespace test {

kit::gl::FrameImage frameOf(const kit::Image& presented)
{
    std::vector<std::uint8_t> topDown;
    presented.copyPremultipliedRGBA(topDown);
    kit::gl::FrameImage frame { presented.pixelWidth(), presented.pixelHeight(), {} };
    frame.pixels.reserve(topDown.size());
    const auto rowBytes = static_cast<std::size_t>(frame.width) * 4;
    // Rows are copied from last to first: at width 2 and height 3 they start at bytes 16, 8 and 0.
    for (int row = frame.height - 1; row >= 0; --row) {
        const auto start = topDown.begin() + static_cast<std::ptrdiff_t>(row * rowBytes);
        frame.pixels.insert(frame.pixels.end(), start, start + static_cast<std::ptrdiff_t>(rowBytes));
    }
    return frame;
}

bool runOffMain(const std::function<void()>& work, double timeoutSeconds)
{
    // Declared before the thread, whose destructor joins, so it still exists when the worker
    // signals.
    kit::Completion done;
    std::jthread worker([&] {
        work();
        done.signal();
    });
    return done.waitFor(timeoutSeconds);
}

void leaveContext()
{
    if (auto* context = kit::gl::GLContext::current())
        context->clearCurrent();
}

bool serveMainUntil(const std::function<bool()>& predicate, double timeoutSeconds)
{
    return kit::RunLoop::main().runUntil(predicate, timeoutSeconds);
}

void Events::add(std::string event)
{
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
}

std::vector<std::string> Events::list() const
{
    std::lock_guard lock(mutex);
    return events;
}

std::size_t Events::count(const std::string& event) const
{
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
}

} // namespace test
