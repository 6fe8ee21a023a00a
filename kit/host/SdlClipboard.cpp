/*
 * Copies clipboard text between SDL and `std::string`: null reads as empty text, and SDL's buffer
 * is freed.
 */
#include "kit/host/SdlClipboard.h"

#include <SDL.h>

namespace kit {

std::string SdlClipboard::text()
{
    char* raw = SDL_GetClipboardText();
    std::string result = raw ? raw : "";
    SDL_free(raw);
    return result;
}

void SdlClipboard::setText(const std::string& text)
{
    SDL_SetClipboardText(text.c_str());
}

} // namespace kit
