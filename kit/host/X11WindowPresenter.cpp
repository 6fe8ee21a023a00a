#include "kit/host/X11WindowPresenter.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

namespace kit {

struct X11WindowPresenter::Connection {
    Display* display = nullptr;
    ::Window window = 0;
    GC context = nullptr;
    int depth = 0;
};

X11WindowPresenter::X11WindowPresenter(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    Display* display = info.info.x11.display;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes))
        return;
    // A frame's pixels are 32-bit words holding 0xAARRGGBB; a 24- or 32-bit true-colour window
    // with these masks takes them as they are, the top byte unused or as alpha.
    const Visual* visual = attributes.visual;
    if ((attributes.depth != 24 && attributes.depth != 32) || visual->red_mask != 0xff0000
        || visual->green_mask != 0xff00 || visual->blue_mask != 0xff)
        return;
    GC context = XCreateGC(display, info.info.x11.window, 0, nullptr);
    if (!context)
        return;
    connection = std::make_unique<Connection>(Connection { display, info.info.x11.window, context, attributes.depth });
}

X11WindowPresenter::~X11WindowPresenter()
{
    if (connection)
        XFreeGC(connection->display, connection->context);
}

bool X11WindowPresenter::present(const Image& frame, const SDL_Rect& area)
{
    if (!connection)
        return false;
    XImage image {};
    image.width = frame.pixelWidth();
    image.height = frame.pixelHeight();
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(const_cast<std::uint8_t*>(frame.pixels().data()));
    image.byte_order = SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = image.byte_order;
    image.bitmap_pad = 32;
    image.depth = connection->depth;
    image.bytes_per_line = frame.bytesPerRow();
    image.bits_per_pixel = 32;
    image.red_mask = 0xff0000;
    image.green_mask = 0xff00;
    image.blue_mask = 0xff;
    if (!XInitImage(&image))
        return false;
    XPutImage(connection->display, connection->window, connection->context, &image, area.x, area.y, area.x, area.y,
        static_cast<unsigned>(area.w), static_cast<unsigned>(area.h));
    XFlush(connection->display);
    return true;
}

} // namespace kit
