#include "kit/ui/Pasteboard.h"

#include <SDL.h>

namespace kit::desktop_clipboard {

// SDL's clipboard needs its video subsystem, which exists only while the window host runs.
bool available()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

std::string text()
{
    char* raw = SDL_GetClipboardText();
    std::string result = raw ? raw : "";
    SDL_free(raw);
    return result;
}

void setText(const std::string& text)
{
    SDL_SetClipboardText(text.c_str());
}

} // namespace kit::desktop_clipboard
