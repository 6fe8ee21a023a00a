#include "kit/host/SdlHost.h"

#include "kit/devices/ARSession.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/gl/FrameClock.h"
#include "kit/host/SdlClipboard.h"
#include "kit/host/X11WindowPresenter.h"
#include "kit/media/MediaPipeline.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Device.h"
#include "kit/ui/Window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <cmath>
#include <memory>
#include <string>

namespace kit {

namespace {

    constexpr double kPinchStartOffset = 15;
    constexpr double kSideBySide = 30;
    // Up to this many pixels a part of a frame goes to the window straight, without a round trip to
    // the display server; a larger one through the memory SDL shares with it.
    constexpr int kLargestDirectArea = 256 * 256;
    // An animation that changes nothing on the screen for longer is looked at again after this.
    constexpr double kLongestRest = 0.25;

    // One RAII owner per SDL handle.
    struct SdlDeleter {
        void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
        void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
    };
    using SdlWindow = std::unique_ptr<SDL_Window, SdlDeleter>;
    using SdlSurface = std::unique_ptr<SDL_Surface, SdlDeleter>;

    // The device orientation after a quarter turn clockwise.
    // The AR camera's keys: arrows walk and turn, the page keys tilt.
    ARSession::Step arStep(SDL_Keycode code)
    {
        switch (code) {
        case SDLK_UP:
            return ARSession::Step::forward;
        case SDLK_DOWN:
            return ARSession::Step::back;
        case SDLK_LEFT:
            return ARSession::Step::turnLeft;
        case SDLK_RIGHT:
            return ARSession::Step::turnRight;
        case SDLK_PAGEUP:
            return ARSession::Step::tiltUp;
        default:
            return ARSession::Step::tiltDown;
        }
    }

    int quarterTurn(int orientation)
    {
        switch (orientation) {
        case kDeviceOrientationPortrait:
            return kDeviceOrientationLandscapeLeft;
        case kDeviceOrientationLandscapeLeft:
            return kDeviceOrientationPortraitUpsideDown;
        case kDeviceOrientationPortraitUpsideDown:
            return kDeviceOrientationLandscapeRight;
        default:
            return kDeviceOrientationPortrait;
        }
    }

    // Input reaches the window through the display connection. While the frames pause, the main
    // loop waits for the connection to become readable: that wait ending is work, which wakes them.
    class DisplayInput final {
    public:
        explicit DisplayInput(SDL_Window* window)
            : descriptor(RunLoop::main().ioContext())
        {
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
                display = info.info.x11.display;
                descriptor.assign(ConnectionNumber(display));
            }
        }

        ~DisplayInput()
        {
            if (!descriptor.is_open())
                return;
            descriptor.cancel();
            static_cast<void>(descriptor.release()); // the connection stays SDL's
        }

        DisplayInput(const DisplayInput&) = delete;
        DisplayInput& operator=(const DisplayInput&) = delete;

        bool watched() const { return descriptor.is_open(); }

        // Nothing came in on the connection since the wait was armed, and the display library holds
        // no event it read meanwhile.
        bool quiet() const { return watched() && *waiting && XEventsQueued(display, QueuedAlready) == 0; }

        void awaitInput()
        {
            if (!watched() || *waiting)
                return;
            *waiting = true;
            descriptor.async_wait(boost::asio::posix::descriptor_base::wait_read,
                [waiting = waiting](const boost::system::error_code&) { *waiting = false; });
        }

    private:
        Display* display = nullptr;
        boost::asio::posix::stream_descriptor descriptor;
        std::shared_ptr<bool> waiting = std::make_shared<bool>(false);
    };

    class Session final {
    public:
        Session(SdlWindow window, double scale)
            : window(std::move(window))
            , direct(this->window.get())
            , scale(scale)
        {
        }

        // Busy when the frame handled input, showed a changed picture or has an animation still
        // running; quiet until the next frame that animation changes on the screen. Without
        // `lookAtDisplay` nothing new can have come in on the display connection since the last look,
        // unless SDL read from it since.
        FramePacer::Frame frame(bool lookAtDisplay)
        {
            // A look at the connection costs SDL four system calls: an animation resting between
            // its frames skips them.
            if (lookAtDisplay || sdlReadSinceLook) {
                SDL_PumpEvents();
                sdlReadSinceLook = false;
            }
            bool handled = false;
            SDL_Event event;
            while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
                handle(event);
                handled = true;
            }
            const bool presented = present();
            if (Layer::runningAnimationCount() == 0 || !compositor)
                return { presented || handled };
            const double now = RunLoop::main().now();
            return { true, handled ? 0 : compositor->nextChange(now, HostLoop::kFrameInterval, kLongestRest) };
        }

    private:
        enum class Second { none, mirrored, alongside };

        bool present()
        {
            auto key = Application::shared().keyWindow();
            if (!key)
                return false;
            if (!compositor || compositorRoot != key) {
                compositor = std::make_unique<Compositor>(key, scale);
                compositorRoot = key;
            }
            if (!compositor->update() && !windowStale)
                return false;
            // Only what the frame drew goes to the window: a small animation then costs its own
            // area, not a copy of the whole window to the display every frame.
            const Image& frame = compositor->surface();
            const int w = frame.pixelWidth();
            const int h = frame.pixelHeight();
            if (w != windowWidth || h != windowHeight) {
                SDL_SetWindowSize(window.get(), w, h);
                windowWidth = w;
                windowHeight = h;
                windowStale = true;
            }
            const Rect drawn = windowStale ? Rect::make(0, 0, w, h) : compositor->drawnPixels();
            SDL_Rect area { static_cast<int>(drawn.minX()), static_cast<int>(drawn.minY()),
                static_cast<int>(drawn.width()), static_cast<int>(drawn.height()) };
            if (!windowStale && area.w * area.h <= kLargestDirectArea && direct.present(frame, area))
                return true;
            // SDL's surface waits for the server's answers, reading the events that came before them.
            sdlReadSinceLook = true;
            // A resized window has a new surface, which this takes; the frame is only read from.
            SDL_Surface* target = SDL_GetWindowSurface(window.get());
            SdlSurface source(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(frame.pixels().data()), w, h,
                32, frame.bytesPerRow(), SDL_PIXELFORMAT_ARGB8888));
            if (!target || !source) {
                windowStale = true; // the next frame tries again, whole
                return false;
            }
            SDL_SetSurfaceBlendMode(source.get(), SDL_BLENDMODE_NONE);
            SDL_Rect placed = area;
            windowStale = SDL_BlitSurface(source.get(), &area, target, &placed) != 0
                || SDL_UpdateWindowSurfaceRects(window.get(), &area, 1) != 0;
            return true;
        }

        Point toPoints(int x, int y) const { return { x / scale, y / scale }; }

        std::vector<Window::TouchInput> fingers(TouchPhase phase, Point cursor) const
        {
            std::vector<Window::TouchInput> changes { { 1, phase, cursor } };
            if (second == Second::mirrored)
                changes.push_back({ 2, phase, { 2 * pivot.x - cursor.x - kPinchStartOffset, 2 * pivot.y - cursor.y } });
            else if (second == Second::alongside)
                changes.push_back({ 2, phase, { cursor.x + kSideBySide, cursor.y } });
            if (second == Second::mirrored)
                changes[0].location.x += kPinchStartOffset;
            return changes;
        }

        void sendFingers(TouchPhase phase, Point cursor)
        {
            if (auto key = Application::shared().keyWindow())
                key->sendTouches(fingers(phase, cursor), RunLoop::main().now());
        }

        void handle(const SDL_Event& event)
        {
            switch (event.type) {
            case SDL_QUIT:
                HostLoop::stop();
                break;
            case SDL_WINDOWEVENT:
                // The display server keeps no copy of a window it uncovers or resizes.
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    windowStale = true;
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (event.button.button != SDL_BUTTON_LEFT)
                    break;
                pressed = true;
                pivot = toPoints(event.button.x, event.button.y);
                second = (SDL_GetModState() & KMOD_ALT) ? Second::mirrored
                    : (SDL_GetModState() & KMOD_SHIFT)  ? Second::alongside
                                                        : Second::none;
                sendFingers(TouchPhase::began, pivot);
                break;
            case SDL_MOUSEMOTION:
                if (pressed)
                    sendFingers(TouchPhase::moved, toPoints(event.motion.x, event.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (event.button.button != SDL_BUTTON_LEFT || !pressed)
                    break;
                pressed = false;
                sendFingers(TouchPhase::ended, toPoints(event.button.x, event.button.y));
                break;
            case SDL_TEXTINPUT:
                if (auto* responder = Responder::currentFirstResponder(); responder && responder->acceptsTextInput())
                    responder->insertText(event.text.text);
                break;
            case SDL_KEYDOWN:
                key(event.key.keysym.sym);
                break;
            default:
                break;
            }
        }

        void key(SDL_Keycode code)
        {
            auto* responder = Responder::currentFirstResponder();
            const bool typing = responder && responder->acceptsTextInput();
            auto& application = Application::shared();
            switch (code) {
            case SDLK_BACKSPACE:
                if (typing)
                    responder->deleteBackward();
                break;
            case SDLK_RETURN:
                if (typing)
                    responder->insertText("\n");
                break;
            case SDLK_F5:
                Device::setOrientation(quarterTurn(Device::orientation()));
                break;
            case SDLK_UP:
            case SDLK_DOWN:
            case SDLK_LEFT:
            case SDLK_RIGHT:
            case SDLK_PAGEUP:
            case SDLK_PAGEDOWN:
                if (!typing)
                    ARSession::stepRunningSession(arStep(code));
                break;
            case SDLK_F6:
                if (application.applicationState() == Application::State::background)
                    application.enterForeground();
                else
                    application.enterBackground();
                break;
            default:
                break;
            }
        }

        SdlWindow window;
        X11WindowPresenter direct; // the small parts of frames
        int windowWidth = 0;
        int windowHeight = 0;
        bool windowStale = true; // the window shows less than the last frame: the next shows it whole
        bool sdlReadSinceLook = true; // SDL may hold events it read from the connection, not yet looked at
        double scale = 1;
        std::unique_ptr<Compositor> compositor;
        std::shared_ptr<Window> compositorRoot;
        bool pressed = false;
        Second second = Second::none;
        Point pivot;
    };

} // namespace

std::string_view SdlHost::controls()
{
    return "In the window:\n"
           "  mouse button         one finger\n"
           "  Alt + mouse button   a second finger mirrored around the press point (pinch, rotate)\n"
           "  Shift + mouse button a second finger alongside, 30 points to the right (two-finger pan)\n"
           "  typing               text into the focused field; Backspace deletes, Return starts a line\n"
           "  F5                   turn the device a quarter turn\n"
           "  F6                   send the application to the background and back\n"
           "  arrows, Page Up/Down walk, turn and tilt the AR camera in its simulated room\n";
}

Expected<int> SdlHost::run(std::shared_ptr<ApplicationDelegate> delegate, const HostOptions& options)
{
    // Video stays initialised for the life of the process: quitting it unloads the X libraries
    // SDL opened, which would take their process-lifetime caches with them unaccounted.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return fail("kit.host", 3, std::string("no display: ") + SDL_GetError());
    // Where no display answers, SDL falls back to a driver that draws into memory: a window there
    // is one nobody sees, waiting for input that never comes. Those drivers hold no X library, so
    // video may go again.
    const char* const started = SDL_GetCurrentVideoDriver();
    if (const std::string driver = started ? started : ""; driver == "offscreen" || driver == "dummy") {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fail("kit.host", 3, "no display: only SDL's " + driver + " video driver started");
    }
    // Text is shared with the desktop from now on, as long as video stays up.
    Pasteboard::general().setDesktopClipboard(std::make_shared<SdlClipboard>());
    const Size screen = Device::screenSize();
    const int width = static_cast<int>(std::ceil(screen.width * options.windowScale));
    const int height = static_cast<int>(std::ceil(screen.height * options.windowScale));
    SdlWindow window(SDL_CreateWindow("Quillon", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0));
    if (!window)
        return fail("kit.host", 4, std::string("cannot open a window: ") + SDL_GetError());
    // The frame is drawn by the compositor already; a software blit needs no GL driver. Without
    // the hint, SDL backs the window's surface with a GL texture (on X11 it first opens a hidden GL
    // window to ask the driver's vendor): loading that driver costs more than everything else the
    // start does before its first frame, and it stays mapped for the life of the process.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!SDL_GetWindowSurface(window.get()))
        return fail("kit.host", 5, std::string("cannot draw into the window: ") + SDL_GetError());
    SDL_StartTextInput();
    // A window has someone in front of it: sound goes to the speakers. Elsewhere it stays silent.
    setAudioOutput(AudioOutput::system);
    const auto previousFrameClock = gl::FrameClock::display();
    // A surface waiting to present is work for the main loop, which starts paused frames again.
    const auto frameClock = gl::FrameClock::createStepped([] { RunLoop::main().post([] {}); });
    gl::FrameClock::setDisplay(frameClock);
    {
        DisplayInput input(window.get());
        Session session(std::move(window), options.windowScale);
        HostLoop::run(
            std::move(delegate), options,
            [&](bool otherWork) {
                auto answer = session.frame(otherWork || !input.quiet());
                frameClock->tick();
                // Without a display connection to wait on, input is only ever seen by polling.
                if (!input.watched())
                    answer = { true, 0 };
                return answer;
            },
            [&] { input.awaitInput(); });
    }
    gl::FrameClock::setDisplay(previousFrameClock);
    SDL_StopTextInput();
    return 0;
}

} // namespace kit
