#pragma once

#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"

#include <memory>
#include <optional>
#include <string>

namespace kit {
class Context;
class PdfContext;
}

// A PDF file of exported pictures in a 612 × 792 point document: one page per picture at the
// picture's own size with the picture filling it, and optionally a page of notes text. A file that
// cannot be made is logged once; its pages are then dropped and `close` answers none, so a road
// never hands on a broken file.
// Thread: the thread that made it.
class PicturePdf final {
public:
    static constexpr kit::Rect kDocumentBounds { { 0, 0 }, { 612, 792 } };
    // The notes text shrinks from 26 points, one point at a time, until it fits 80 % of the page's
    // width and height, and stops at 10 points even when it still does not fit.
    static constexpr double kNotesLargestFont = 26;
    static constexpr double kNotesSmallestFont = 10;
    static constexpr double kNotesShare = 0.8;

    explicit PicturePdf(std::string path);
    ~PicturePdf();
    PicturePdf(const PicturePdf&) = delete;
    PicturePdf& operator=(const PicturePdf&) = delete;

    void addPage(const kit::Image& picture);
    // A page of `page`'s size with `notes` drawn in the notes layout.
    void addNotesPage(const kit::Rect& page, const std::string& notes);
    // The rectangle of the last page added; none before the first.
    std::optional<kit::Rect> lastPage() const { return last; }

    // The path of the whole document; none when it could not be written.
    std::optional<std::string> close();

    // The notes layout: the system font at `notesFontSize` in black from the page's top-left corner,
    // lines as wide as the page; lines past the page's foot run off it.
    static void drawNotes(kit::Context& context, const kit::Rect& page, const std::string& notes);
    static double notesFontSize(const std::string& notes, kit::Size page);

private:
    std::string target;
    std::unique_ptr<kit::PdfContext> pdf;
    std::optional<kit::Rect> last;
};
