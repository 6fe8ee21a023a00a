/*
 * Writes a PDF through a cairo surface that sends its output either to a file or into a byte
 * vector. Beginning a page ends the one before it, and closing ends the last page, finishes the
 * surface and reports its status.
 */
#include "kit/graphics/PdfContext.h"

#include "kit/foundation/Log.h"

#include <cairo-pdf.h>

namespace kit {

namespace {

    constexpr const char* kErrorDomain = "kit.pdf";

} // namespace

PdfContext::PdfContext(Token, const Rect& bounds)
    : bounds(bounds.standardized())
{
}

PdfContext::~PdfContext()
{
    // Finishing the surface can still deliver data to collect, so it must happen while the byte
    // vector exists.
    if (!closed)
        static_cast<void>(close());
}

Expected<std::unique_ptr<PdfContext>> PdfContext::createFile(const std::string& path, const Rect& bounds)
{
    auto pdf = std::make_unique<PdfContext>(Token {}, bounds);
    pdf->surface.reset(cairo_pdf_surface_create(path.c_str(), pdf->bounds.width(), pdf->bounds.height()));
    if (const cairo_status_t status = cairo_surface_status(pdf->surface.get()); status != CAIRO_STATUS_SUCCESS) {
        pdf->closed = true;
        return fail(kErrorDomain, status, std::string("cannot write ") + path + ": " + cairo_status_to_string(status));
    }
    return pdf;
}

std::unique_ptr<PdfContext> PdfContext::createInMemory(const Rect& bounds)
{
    auto pdf = std::make_unique<PdfContext>(Token {}, bounds);
    // The surface keeps this raw pointer for collect, so the object must exist first and stay at
    // one address.
    pdf->surface.reset(
        cairo_pdf_surface_create_for_stream(collect, pdf.get(), pdf->bounds.width(), pdf->bounds.height()));
    return pdf;
}

cairo_status_t PdfContext::collect(void* closure, const unsigned char* data, unsigned int length)
{
    auto& bytes = static_cast<PdfContext*>(closure)->bytes;
    bytes.insert(bytes.end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

void PdfContext::endPage()
{
    if (!page)
        return;
    // The drawing context is released before its page is emitted.
    page.reset();
    cairo_surface_show_page(surface.get());
}

void PdfContext::beginPage(const Rect& pageRect)
{
    KIT_ASSERT(!closed);
    endPage();
    const Rect r = pageRect.standardized();
    // Cairo expects the page size to be set before anything is drawn on that page.
    cairo_pdf_surface_set_size(surface.get(), r.width(), r.height());
    Cairo cairo(cairo_create(surface.get()));
    // Moves the rectangle's corner to the page origin: with a corner at (10,20), a point at
    // (15,20) lands at (5,0).
    cairo_translate(cairo.get(), -r.minX(), -r.minY());
    page = std::make_unique<Context>(std::move(cairo), 1.0);
}

Context& PdfContext::context()
{
    KIT_ASSERT(page);
    return *page;
}

Expected<void> PdfContext::close()
{
    if (closed)
        return {};
    closed = true;
    endPage();
    cairo_surface_finish(surface.get());
    // Read after finishing, so that errors from the final output count, and before the surface is
    // released.
    const cairo_status_t status = cairo_surface_status(surface.get());
    surface.reset();
    if (status != CAIRO_STATUS_SUCCESS)
        return fail(kErrorDomain, status, std::string("PDF not written: ") + cairo_status_to_string(status));
    return {};
}

} // namespace kit
