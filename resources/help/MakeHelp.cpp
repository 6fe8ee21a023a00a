// Writes "QL_Help.pdf", the help document the settings screen shows: a title page and one page per
// topic, set in the system font on A4-sized pages.
// Usage: quillon_make_help <output file>
#include "kit/graphics/PdfContext.h"
#include "kit/graphics/TextLayout.h"

#include <cstdio>

namespace {

// Both members point at string literals, so a topic owns nothing and its pointers stay valid for
// the whole run.
struct Topic {
    const char* title;
    const char* text;
};

// The pages after the title page follow this order. Each entry gets exactly one page and its text
// is never continued on a second one, so a longer text still has to fit the one box `main` gives
// it.
const Topic kTopics[] = {
    { "Your library",
        "Quillon keeps your projects in folders. The bar at the bottom of the screen shows the Local and Shared "
        "folders and the path to the folder you are in; the pages above it show the folders and projects inside. "
        "Swipe left and right to turn the pages, and swipe right on the first page to search all folders." },
    { "New projects",
        "Tap the plus button to start a project from a new photo, a photo of your library or a picture another "
        "application sends. The project is saved in the folder you are in as soon as the photo is taken." },
    { "Measuring",
        "Draw dimension lines, angle arcs and labels over the photo and type the lengths you measured, or take "
        "them from a laser distance meter. Every change is saved as you work." },
    { "Sharing",
        "Select projects with Edit to share them as PDF documents, pictures or project files, to print them or "
        "to copy them into other folders. Computers on your network can open the library when you allow them." },
};

// A4 in PDF points of 1/72 inch, rounded: 210 mm / 25.4 * 72 = 595.3 and 297 mm gives 841.9.
constexpr double kPageWidth = 595;
constexpr double kPageHeight = 842;
constexpr double kMargin = 56;

// `y` is the top of the text's box and grows down the page. The box spans the page between the
// margins, 595 - 2 * 56 = 483 points wide.
void drawText(kit::Context& context, const char* text, double y, double height, double size, kit::Color color)
{
    kit::TextStyle style;
    style.font = kit::Font::systemFont(size);
    style.color = color;
    context.drawText(text, kit::Rect::make(kMargin, y, kPageWidth - 2 * kMargin, height), style);
}

} // namespace

int main(int argc, char** argv)
{
    // Exit status 2 means a wrong call, 1 a document that could not be created or closed.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    auto pdf = kit::PdfContext::createFile(argv[1], kit::Rect::make(0, 0, kPageWidth, kPageHeight));
    if (!pdf) {
        std::fprintf(stderr, "%s\n", pdf.error().message.c_str());
        return 1;
    }
    auto& document = **pdf;
    document.beginPage();
    drawText(document.context(), "Quillon", 300, 60, 40, kit::Color::rgb255(39, 40, 45));
    drawText(document.context(), "Help", 360, 40, 24, kit::Color::rgb255(27, 131, 214));
    for (const auto& topic : kTopics) {
        document.beginPage();
        drawText(document.context(), topic.title, kMargin, 40, 24, kit::Color::rgb255(27, 131, 214));
        // The box starts at 56 + 50 = 106, ten points under the title's box (56 to 96), and is 842
        // - 112 - 50 = 680 high, so it ends at 786, the bottom margin.
        drawText(document.context(), topic.text, kMargin + 50, kPageHeight - 2 * kMargin - 50, 14,
            kit::Color::rgb255(39, 40, 45));
    }
    // Closing can fail as well, so success is reported only after its result has been checked.
    if (auto closed = document.close(); !closed) {
        std::fprintf(stderr, "%s\n", closed.error().message.c_str());
        return 1;
    }
    return 0;
}
