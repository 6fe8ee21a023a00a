/*
 * Writes pages straight into the PDF file opened by the constructor. The pdf pointer is the state
 * that the members share: it is null after a failed creation and again after close, and adding
 * pages or closing then does nothing.
 */
#include "app/foundation/PicturePdf.h"

#include "app/foundation/FMSDCont.h"
#include "kit/foundation/Log.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/PdfContext.h"
#include "kit/graphics/TextLayout.h"

namespace {

// The height the notes are measured in: as good as unbounded.
constexpr double kUnboundedHeight = 2147483647;

} // namespace

PicturePdf::PicturePdf(std::string path)
    : target(std::move(path))
{
    auto made = kit::PdfContext::createFile(target, kDocumentBounds);
    if (made)
        pdf = std::move(*made);
    else
        kit::logError("Export: " + made.error().message);
}

// Defined here because the header only declares kit::PdfContext, and the unique_ptr needs the
// complete type to destroy it.
PicturePdf::~PicturePdf() = default;

void PicturePdf::addPage(const kit::Image& picture)
{
    if (!pdf)
        return;
    const kit::Rect page { {}, picture.size() };
    pdf->beginPage(page);
    pdf->context().drawImage(picture, page);
    last = page;
}

void PicturePdf::addNotesPage(const kit::Rect& page, const std::string& notes)
{
    if (!pdf)
        return;
    pdf->beginPage(page);
    drawNotes(pdf->context(), page, notes);
    last = page;
}

std::optional<std::string> PicturePdf::close()
{
    if (!pdf)
        return std::nullopt;
    auto closed = pdf->close();
    // Dropped whether or not closing worked, so a second close answers none and later pages are
    // ignored.
    pdf.reset();
    if (!closed) {
        kit::logError("Export: " + closed.error().message);
        return std::nullopt;
    }
    return target;
}

double PicturePdf::notesFontSize(const std::string& notes, kit::Size page)
{
    const kit::Size box { page.width * kNotesShare, kUnboundedHeight };
    double size = kNotesLargestFont;
    // The text is wrapped at 80 % of the width and only its height is compared: on a 612 × 792
    // page it may take 633.6 points. Size 10 is accepted without being measured.
    while (size > kNotesSmallestFont
        && FMSDCont::shared().sizeOfString(notes, kit::Font::systemFont(size), box).height > page.height * kNotesShare)
        size -= 1;
    return size;
}

void PicturePdf::drawNotes(kit::Context& context, const kit::Rect& page, const std::string& notes)
{
    kit::TextStyle style;
    style.font = kit::Font::systemFont(notesFontSize(notes, page.size));
    style.color = kit::Color::black();
    // A height of 0 sets no limit: a text too long even at the smallest size runs off the page.
    context.drawText(notes, kit::Rect { page.origin, { page.size.width, 0 } }, style);
}
