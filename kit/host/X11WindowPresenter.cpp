#include "kit/host/X11WindowPresenter.h"

#include <SDL_syswm.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace kit {

struct X11WindowPresenter::Connection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    xcb_gcontext_t context = 0;
    std::uint8_t depth = 0;
    std::size_t largestRequest = 0; // in bytes
};

namespace {

    // Whether the server takes pixels of `depth` as 32-bit words in this machine's byte order.
    bool takesOurWords(xcb_connection_t* connection, std::uint8_t depth)
    {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        const std::uint8_t ourOrder
            = SDL_BYTEORDER == SDL_LIL_ENDIAN ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
        if (setup->image_byte_order != ourOrder)
            return false;
        for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem; xcb_format_next(&format))
            if (format.data->depth == depth)
                return format.data->bits_per_pixel == 32 && format.data->scanline_pad == 32;
        return false;
    }

} // namespace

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
    // Xlib's flush also reads whatever the server sent; the connection beneath it only writes.
    xcb_connection_t* xcb = XGetXCBConnection(display);
    const auto depth = static_cast<std::uint8_t>(attributes.depth);
    if (!xcb || !takesOurWords(xcb, depth))
        return;
    const xcb_gcontext_t context = xcb_generate_id(xcb);
    xcb_create_gc(xcb, context, static_cast<xcb_window_t>(info.info.x11.window), 0, nullptr);
    connection = std::make_unique<Connection>(Connection { xcb, static_cast<xcb_window_t>(info.info.x11.window),
        context, depth, std::size_t(xcb_get_maximum_request_length(xcb)) * 4 });
}

X11WindowPresenter::~X11WindowPresenter()
{
    if (!connection)
        return;
    xcb_free_gc(connection->connection, connection->context);
    xcb_flush(connection->connection);
}

bool X11WindowPresenter::present(const Image& frame, const SDL_Rect& area)
{
    if (!connection || area.w <= 0 || area.h <= 0)
        return false;
    const std::size_t rowBytes = std::size_t(area.w) * 4;
    // A request holds as many whole rows as the server takes in one.
    const std::size_t rowsPerRequest = (connection->largestRequest - sizeof(xcb_put_image_request_t)) / rowBytes;
    if (rowsPerRequest == 0)
        return false;
    rows.resize(rowBytes * std::size_t(area.h));
    const std::uint8_t* pixels = frame.pixels().data();
    for (int y = 0; y < area.h; ++y)
        std::memcpy(rows.data() + rowBytes * y,
            pixels + std::size_t(area.y + y) * frame.bytesPerRow() + std::size_t(area.x) * 4, rowBytes);
    for (std::size_t first = 0; first < std::size_t(area.h); first += rowsPerRequest) {
        const std::size_t count = std::min(rowsPerRequest, std::size_t(area.h) - first);
        xcb_put_image(connection->connection, XCB_IMAGE_FORMAT_Z_PIXMAP, connection->window, connection->context,
            static_cast<std::uint16_t>(area.w), static_cast<std::uint16_t>(count), static_cast<std::int16_t>(area.x),
            static_cast<std::int16_t>(area.y + first), 0, connection->depth, static_cast<std::uint32_t>(rowBytes * count),
            rows.data() + rowBytes * first);
    }
    return xcb_flush(connection->connection) > 0;
}

} // namespace kit
