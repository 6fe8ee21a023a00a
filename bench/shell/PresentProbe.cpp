// Loaded into a program with LD_PRELOAD: the first picture the program presents through SDL, by
// its renderer or straight into its window's surface, writes one byte to the descriptor named by
// QUILLON_PRESENT_FD, once it has reached the display server. A start-up benchmark so sees the
// moment a window first shows a picture without anything in the program knowing it is measured.
#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace {

void tellPresented()
{
    static std::atomic_flag told;
    if (told.test_and_set())
        return;
    if (const char* descriptor = std::getenv("QUILLON_PRESENT_FD")) {
        const int fd = std::atoi(descriptor);
        const char presented = 'p';
        static_cast<void>(::write(fd, &presented, 1));
        ::close(fd);
    }
}

} // namespace

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer)
{
    using Present = void (*)(SDL_Renderer*);
    static const auto next = reinterpret_cast<Present>(::dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    next(renderer);
    tellPresented();
}

extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count)
{
    using Update = int (*)(SDL_Window*, const SDL_Rect*, int);
    static const auto next = reinterpret_cast<Update>(::dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects"));
    const int result = next(window, rects, count);
    if (result == 0)
        tellPresented();
    return result;
}
