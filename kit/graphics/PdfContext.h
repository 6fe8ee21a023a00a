#pragma once

#include "kit/foundation/Error.h"
#include "kit/graphics/CairoHandles.h"
#include "kit/graphics/Context.h"
#include "kit/graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit {

// A PDF document drawn page by page through the same Context as bitmaps, one point per PDF unit.
// Pages take the document bounds unless given their own rectangle. The document is written to a
// file or collected in memory; `close` ends it and reports whether it was written whole.
// Thread: the thread that made it.
class PdfContext final {
public:
    [[nodiscard]] static Expected<std::unique_ptr<PdfContext>> createFile(const std::string& path, const Rect& bounds);
    static std::unique_ptr<PdfContext> createInMemory(const Rect& bounds);
    PdfContext(const PdfContext&) = delete;
    PdfContext& operator=(const PdfContext&) = delete;
    ~PdfContext();

    void beginPage() { beginPage(bounds); }
    void beginPage(const Rect& pageRect);
    // Drawing goes to the current page; there must be one.
    Context& context();

    // Ends the last page and the document.
    [[nodiscard]] Expected<void> close();
    // The document bytes of an in-memory PDF, whole once closed.
    const std::vector<std::uint8_t>& data() const { return bytes; }

private:
    struct Token { };

public:
    PdfContext(Token, const Rect& bounds);

private:
    void endPage();
    static cairo_status_t collect(void* closure, const unsigned char* data, unsigned int length);

    Rect bounds;
    CairoSurface surface;
    std::unique_ptr<Context> page;
    std::vector<std::uint8_t> bytes;
    bool closed = false;
};

} // namespace kit
