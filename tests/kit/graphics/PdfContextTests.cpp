/*
 * Writes PDFs to a file and to memory and has Poppler's command-line tools read them back, so page
 * count, page size and text are judged by an independent reader. The order is to begin a page,
 * draw on the context, close, and only then read the result. A last test asks for a path whose
 * folder does not exist and expects an error.
 */
#include "kit/graphics/PdfContext.h"
#include "kit/graphics/TextLayout.h"
#include "tests/kit/graphics/ImageTestSupport.h"
#include "tests/support/TempHome.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Returns the command's standard output, or an empty string if the pipe cannot be opened. Callers
// that want error text add 2>&1, and the exit status is dropped, so tests judge by the text alone.
std::string run(const std::string& command)
{
    std::string output;
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return output;
    std::array<char, 512> buffer {};
    while (fgets(buffer.data(), buffer.size(), pipe.get()))
        output += buffer.data();
    return output;
}

void drawSamplePage(kit::Context& context, const kit::Rect& page)
{
    context.setFillColor(kit::Color::rgb255(39, 40, 45));
    context.setShadow({ { 0, 1 }, 6, kit::Color::black() });
    context.fillPath(kit::Path::roundedRect(page.insetBy(20, 20), 10));
    // Cleared before the picture and the text, so only the rounded panel is drawn with a shadow.
    context.clearShadow();
    const kit::Image picture = test::makeImage(4, 4, [](int x, int y) {
        return test::Argb { 255, std::uint8_t(x * 60), std::uint8_t(y * 60), 0 };
    });
    context.drawImage(picture, kit::Rect::make(40, 40, 80, 80));
    kit::TextStyle style;
    style.color = kit::Color::white();
    context.drawText("Notes: kitchen wall 2.45 m", page.insetBy(40, 140), style);
}

} // namespace

TEST(PdfContext, WritesPagesOfTheirOwnSizesThatPopplerReads)
{
    test::TempHome home;
    const std::string path = (home.path() / "two pages.pdf").string();
    const kit::Rect letter = kit::Rect::make(0, 0, 612, 792);
    auto pdf = kit::PdfContext::createFile(path, letter);
    ASSERT_TRUE(pdf) << pdf.error().message;
    (*pdf)->beginPage();
    drawSamplePage((*pdf)->context(), letter);
    const kit::Rect picturePage = kit::Rect::make(0, 0, 400, 300);
    (*pdf)->beginPage(picturePage);
    drawSamplePage((*pdf)->context(), picturePage);
    ASSERT_TRUE((*pdf)->close());

    const std::string info = run("pdfinfo -f 1 -l 2 '" + path + "' 2>&1");
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    1 size:  612 x 792 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    2 size:  400 x 300 pts"), std::string::npos) << info;
    // Finding the words again shows that the page holds them as text and not merely as shapes.
    EXPECT_NE(run("pdftotext '" + path + "' -").find("kitchen wall 2.45 m"), std::string::npos);
}

TEST(PdfContext, CollectsADocumentInMemory)
{
    test::TempHome home;
    auto pdf = kit::PdfContext::createInMemory(kit::Rect::make(0, 0, 612, 792));
    pdf->beginPage();
    drawSamplePage(pdf->context(), kit::Rect::make(0, 0, 612, 792));
    ASSERT_TRUE(pdf->close());
    const auto& bytes = pdf->data();
    // Must stop the test on a short result, since the next line reads five bytes without checking.
    ASSERT_GT(bytes.size(), 100u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "%PDF-");

    const auto path = home.path() / "memory.pdf";
    // The temporary stream is flushed and closed at the end of this statement, before pdfinfo
    // opens the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_NE(run("pdfinfo '" + path.string() + "' 2>&1").find("Pages:           1"), std::string::npos);
}

TEST(PdfContext, ReportsAFileThatCannotBeWritten)
{
    const auto pdf = kit::PdfContext::createFile("/nonexistent-folder/x.pdf", kit::Rect::make(0, 0, 612, 792));
    ASSERT_FALSE(pdf);
    EXPECT_EQ(pdf.error().domain, "kit.pdf");
}
