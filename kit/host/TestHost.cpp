/*
 * Drives an application inside the test's own process, on a manual clock that `advance` moves.
 * Gestures are built from `touch` and `advance`; both end in `runPostedWork`, which runs the main
 * loop's waiting work, lays the windows out and, once checking is on, compares the kept frame with
 * a whole redraw. Differences collect in `unlikeFrames` and do not stop the run. The application,
 * the loop's clock and the display frame clock are shared by the process, so the destructor resets
 * the first, installs a real clock and puts the earlier frame clock back.
 */
#include "kit/host/TestHost.h"

#include "kit/foundation/FreedMemory.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Keyboard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace kit {

namespace {
    constexpr double kStep = 1.0 / 60;
    constexpr double kTapHold = 0.05;
    // Cairo rasterises an edge cut by a frame's clip a few levels differently from a whole redraw;
    // a pixel drawn wrong or left stale is off by far more.
    constexpr int kEdgeTolerance = 12;

    // Where two pictures of one size differ by more than the tolerance in any channel, and the
    // largest difference there; none when nowhere.
    std::optional<std::string> unlikePixels(const Image& shown, const Image& whole)
    {
        // Sizes are compared first because the loop below indexes both pictures by the first one's
        // byte count.
        if (shown.pixelWidth() != whole.pixelWidth() || shown.pixelHeight() != whole.pixelHeight())
            return "a frame of another size";
        const auto a = shown.pixels();
        const auto b = whole.pixels();
        const int width = shown.pixelWidth();
        int minX = width;
        int minY = shown.pixelHeight();
        int maxX = -1;
        int maxY = -1;
        int largest = 0;
        for (std::size_t at = 0; at < a.size(); ++at) {
            const int difference = std::abs(int(a[at]) - int(b[at]));
            if (difference <= kEdgeTolerance)
                continue;
            // Four bytes make a pixel and rows follow each other without gaps: at width 100, byte
            // 1234 is pixel 308, column 8 of row 3.
            const int pixel = static_cast<int>(at / 4);
            minX = std::min(minX, pixel % width);
            maxX = std::max(maxX, pixel % width);
            minY = std::min(minY, pixel / width);
            maxY = std::max(maxY, pixel / width);
            largest = std::max(largest, difference);
        }
        if (maxX < 0)
            return std::nullopt;
        return "pixels " + std::to_string(minX) + "," + std::to_string(minY) + " to " + std::to_string(maxX) + ","
            + std::to_string(maxY) + " differ by up to " + std::to_string(largest);
    }
}

TestHost::TestHost(const std::string& device)
    : manualClock(std::make_shared<ManualClock>(1000))
{
    // The application runs in this process as it does on its own: its threads share the heap.
    shareHeapAcrossThreads();
    if (auto selected = Device::select(device); !selected)
        KIT_ASSERT(!"unknown device profile for the test host");
    Application::shared().reset();
    RunLoop::main().setClock(manualClock);
    gl::FrameClock::setDisplay(frameClock);
}

TestHost::~TestHost()
{
    Application::shared().reset();
    RunLoop::main().setClock(std::make_shared<RealClock>());
    gl::FrameClock::setDisplay(previousFrameClock);
}

Window& TestHost::show(std::shared_ptr<View> view)
{
    // The host shares ownership, so the returned reference holds at least until the next `show` or
    // the host's end.
    shownWindow = std::make_shared<Window>();
    shownWindow->setRootView(std::move(view));
    shownWindow->makeKeyAndVisible();
    shownWindow->layoutIfNeeded();
    return *shownWindow;
}

void TestHost::launch(std::shared_ptr<ApplicationDelegate> delegate, const Value& options)
{
    Application::shared().setDelegate(std::move(delegate));
    Application::shared().launch(options);
    runPostedWork();
}

Window& TestHost::window()
{
    auto key = Application::shared().keyWindow();
    KIT_ASSERT(key);
    return *key;
}

void TestHost::runPostedWork()
{
    bool reached = false;
    auto& loop = RunLoop::main();
    loop.post([&] { reached = true; });
    // Work posted before the marker has run once the marker has.
    loop.runUntil([&] { return reached; }, 10);
    // Layout follows the posted work and precedes the check, so the compared frame includes what
    // that work changed.
    for (const auto& w : Application::shared().windows())
        w->layoutIfNeeded();
    if (checkingFrames)
        checkFrame();
}

void TestHost::checkFramesAgainstWholeRedraw()
{
    checkingFrames = true;
    checkFrame();
}

void TestHost::checkFrame()
{
    // Counted even without a key window, so the numbers in `unlikeFrames` match the checks made
    // since checking began.
    ++steps;
    const auto key = Application::shared().keyWindow();
    if (!key)
        return;
    // One compositor is kept from step to step, since only a picture updated in parts can show a
    // missed area; another key window starts a new one.
    if (!frames || framesRoot != key) {
        frames = std::make_unique<Compositor>(key, Device::scale());
        framesRoot = key;
    }
    frames->update();
    if (auto unlike = unlikePixels(frames->surface(), Compositor::wholeFrame(*key, Device::scale())))
        unlikeFrames.push_back("step " + std::to_string(steps) + ": " + *unlike);
}

// The whole time passes in one jump with one frame tick, however long it is. The clock moves
// first, so the tick and the posted work find the new time.
void TestHost::advance(double seconds)
{
    manualClock->advance(seconds);
    frameClock->tick();
    runPostedWork();
}

void TestHost::touch(const std::vector<Window::TouchInput>& changes)
{
    window().sendTouches(changes, manualClock->now());
    runPostedWork();
}

void TestHost::tap(Point point)
{
    touch({ { 1, TouchPhase::began, point } });
    advance(kTapHold);
    touch({ { 1, TouchPhase::ended, point } });
}

void TestHost::tap(const View& view)
{
    const Rect b = view.bounds();
    tap(view.convertPointToView({ b.midX(), b.midY() }, &window()));
}

void TestHost::move(const std::vector<Point>& from, const std::vector<Point>& to, double seconds, bool lift)
{
    // At least one step, none longer than a sixtieth: 0.04 s is 2.4 frames, hence 3 steps of about
    // 0.0133 s. Zero seconds still moves the fingers, in one step.
    const int steps = std::max(1, static_cast<int>(std::ceil(seconds / kStep)));
    for (int i = 1; i <= steps; ++i) {
        advance(seconds / steps);
        const double f = double(i) / steps;
        std::vector<Window::TouchInput> changes;
        // `to` needs a point for each one in `from`; finger k keeps identifier k + 1, the one its
        // caller pressed it with.
        for (size_t k = 0; k < from.size(); ++k) {
            changes.push_back({ int(k) + 1, TouchPhase::moved,
                { from[k].x + (to[k].x - from[k].x) * f, from[k].y + (to[k].y - from[k].y) * f } });
        }
        touch(changes);
    }
    // Without the lift the fingers stay down, which lets `drag` join several legs into one touch.
    if (!lift)
        return;
    std::vector<Window::TouchInput> ends;
    for (size_t k = 0; k < to.size(); ++k)
        ends.push_back({ int(k) + 1, TouchPhase::ended, to[k] });
    touch(ends);
}

void TestHost::drag(const std::vector<Point>& path, double seconds)
{
    KIT_ASSERT(!path.empty());
    touch({ { 1, TouchPhase::began, path.front() } });
    // The time is split evenly over the legs, whatever their length: three points in 0.6 s make
    // two legs of 0.3 s. A single point has no leg, so it is pressed and released with no time
    // between.
    const double leg = path.size() > 1 ? seconds / double(path.size() - 1) : seconds;
    for (size_t i = 1; i < path.size(); ++i)
        move({ path[i - 1] }, { path[i] }, leg, false);
    touch({ { 1, TouchPhase::ended, path.back() } });
}

void TestHost::pinch(Point center, double fromDistance, double toDistance, double seconds)
{
    // Both fingers lie level with the centre: a distance of 100 around x = 200 puts them at 150
    // and 250.
    auto fingers = [&](double distance) {
        return std::vector<Point> { { center.x - distance / 2, center.y }, { center.x + distance / 2, center.y } };
    };
    const auto start = fingers(fromDistance);
    touch({ { 1, TouchPhase::began, start[0] }, { 2, TouchPhase::began, start[1] } });
    move(start, fingers(toDistance), seconds, true);
}

void TestHost::swipe(Point from, Point to, int fingers, double seconds)
{
    std::vector<Point> starts;
    std::vector<Point> ends;
    std::vector<Window::TouchInput> downs;
    for (int k = 0; k < fingers; ++k) {
        // Fingers stand 30 points apart to the right of the given point: three from x = 50 start
        // at 50, 80 and 110.
        const double dx = 30.0 * k;
        starts.push_back({ from.x + dx, from.y });
        ends.push_back({ to.x + dx, to.y });
        downs.push_back({ k + 1, TouchPhase::began, starts.back() });
    }
    touch(downs);
    move(starts, ends, seconds, true);
}

void TestHost::type(const std::string& text)
{
    // One key per character: a UTF-8 lead byte and its continuation bytes go together.
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        // Continuation bytes have the top bits 10: "é" is C3 A9, and A9 & C0 is 80, so both bytes
        // go in as one key.
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
            ++length;
        // Looked up again for each character, because handling one may move the focus; once
        // nothing accepts text, the rest is dropped.
        auto* responder = Responder::currentFirstResponder();
        if (!responder || !responder->acceptsTextInput())
            break;
        if (text[i] == '\b')
            responder->deleteBackward();
        else
            responder->insertText(std::string_view(text).substr(i, length));
        i += length;
    }
    runPostedWork();
}

bool TestHost::tapKey(std::string_view label)
{
    // An unknown label taps nothing and gives false; true says only that the key was found and
    // tapped.
    const auto key = Keyboard::shared().key(label);
    if (!key)
        return false;
    tap(*key);
    return true;
}

// A key window must exist, as it is dereferenced unchecked.
Expected<std::vector<std::uint8_t>> TestHost::screenshot()
{
    // Drawn without a search for changes, which would take the marks a kept compositor follows.
    return Compositor::wholeFrame(*Application::shared().keyWindow(), Device::scale()).pngData();
}

Expected<std::vector<std::uint8_t>> TestHost::screenshot(View& view)
{
    return Compositor::snapshot(view, Device::scale()).pngData();
}

} // namespace kit
