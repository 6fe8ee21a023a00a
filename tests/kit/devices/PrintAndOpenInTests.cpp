/*
 * Checks the two ways a document leaves the app: printing, which writes a PDF into a folder under
 * the test home, and the open-in menu, which copies a file to an outbox. Both are driven as a user
 * would, by presenting a panel, tapping a choice or a point beside it, and advancing the host's
 * clock so the panel can close. Recording delegates keep the callbacks in one list in order, which
 * is then compared together with the files that were written. The print controller is a shared
 * object, so tests have to set it up, and the fixture releases it afterwards.
 */
#include "kit/devices/OpenInMenu.h"
#include "kit/devices/PrintController.h"
#include "kit/devices/SharingPanel.h"
#include "kit/graphics/PdfContext.h"
#include "kit/ui/Button.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/PopoverArrow.h"
#include "tests/kit/devices/SharingStage.h"
#include "tests/support/Commands.h"
#include "tests/support/Files.h"

#include <algorithm>
#include <gtest/gtest.h>

using kit::PrintController;

namespace {

// Two pages of different sizes, the second overriding the default of 612 x 792. The document is
// closed before its bytes are taken, since a PDF gets its closing part only then.
std::vector<std::uint8_t> twoPagePdf()
{
    auto pdf = kit::PdfContext::createInMemory(kit::Rect::make(0, 0, 612, 792));
    pdf->beginPage();
    pdf->context().fillRect(kit::Rect::make(20, 20, 40, 40));
    pdf->beginPage(kit::Rect::make(0, 0, 300, 200));
    EXPECT_TRUE(pdf->close());
    return pdf->data();
}

// Turns bytes into a string for comparing with file contents and for cutting a document short.
std::string asText(const std::vector<std::uint8_t>& bytes) { return { bytes.begin(), bytes.end() }; }

struct PrintRecord {
    std::vector<std::string> events;
};

class RecordingPrintDelegate final : public kit::PrintInteractionDelegate {
public:
    void printInteractionControllerDidDismissPrinterOptions(PrintController&) override { events.push_back("dismissed"); }
    void printInteractionControllerDidFinishJob(PrintController&) override { events.push_back("finished job"); }
    std::vector<std::string> events;
};

class PrintTest : public testing::Test, public test::SharingStage {
protected:
    // The base class is built first, so the host and the home folder exist before the members and
    // this body use them.
    PrintTest()
    {
        printer.setDelegate(delegate);
        printer.setPrintInfo({ "Kitchen plan", kit::PrintOutputType::general, kit::PrintDuplex::longEdge });
        printer.setShowsPageRange(true);
        printer.setPrintingItem(pdf);
    }
    // The shared controller outlives the fixture. A panel left open is dismissed and given half a
    // second to go, and only then is the delegate taken away.
    ~PrintTest() override
    {
        printer.dismiss(false);
        host.advance(0.5);
        printer.setDelegate({});
    }

    // Adds the completion to the delegate's own list, so one comparison covers the order of both
    // kinds of callback. It captures the fixture, which must outlive the job.
    PrintController::Completion recorder()
    {
        return [this](PrintController&, bool completed, const std::optional<kit::Error>& error) {
            delegate->events.push_back(std::string(completed ? "completed" : "not completed") + (error ? " with error" : ""));
        };
    }

    const std::vector<std::uint8_t> pdf = twoPagePdf();
    std::filesystem::path printed = home.path() / "Printed";
    PrintController& printer = PrintController::sharedPrintController();
    std::shared_ptr<RecordingPrintDelegate> delegate = std::make_shared<RecordingPrintDelegate>();
};

} // namespace

TEST_F(PrintTest, PrintsThePdfUnderTheJobNameAndNeverOverAnother)
{
    // The same job name twice in a row: the second run must find a free name and leave the first
    // file as it is.
    for (int job = 0; job < 2; ++job) {
        ASSERT_TRUE(printer.present(true, recorder()));
        if (job == 0)
            keepScreen("print-panel-phone.png");
        host.tap(*printer.panel()->rightButton());
        // Gives the panel time to close; the next job is presented only after that.
        host.advance(0.5);
        EXPECT_FALSE(printer.isPresented());
    }
    EXPECT_EQ(delegate->events,
        (std::vector<std::string> {
            "dismissed", "finished job", "completed", "dismissed", "finished job", "completed" }));
    // In byte order a space comes before a full stop, so the numbered file is listed first.
    EXPECT_EQ(fileNames(printed), (std::vector<std::string> { "Kitchen plan 2.pdf", "Kitchen plan.pdf" }));
    for (const char* name : { "Kitchen plan.pdf", "Kitchen plan 2.pdf" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(test::readFile(printed / name), asText(pdf));
        // The path is quoted for the shell because the job name contains spaces. The pdfinfo tool
        // has to be installed.
        const auto info = test::commandOutput("pdfinfo '" + (printed / name).string() + "'");
        ASSERT_TRUE(info);
        const auto pages = info->find("Pages:");
        ASSERT_NE(pages, std::string::npos) << *info;
        // Skips the six characters of "Pages:"; stoi passes over the blanks that follow.
        EXPECT_EQ(std::stoi(info->substr(pages + 6)), 2) << *info;
    }
}

TEST_F(PrintTest, RefusesWhatCannotBePrinted)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool available;
    };
    // The first three differ in their bytes, and the half document lacks its end. The last is a
    // good PDF, so only the absent printer can be the reason for refusing it.
    const Case cases[] = {
        { "no bytes", "", true },
        { "a JPEG", "\xFF\xD8\xFF\xE0 not a pdf", true },
        { "a PDF cut short", asText(pdf).substr(0, pdf.size() / 2), true },
        { "no printer", asText(pdf), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintController::setPrintingAvailable(c.available);
        printer.setPrintingItem({ c.bytes.begin(), c.bytes.end() });
        EXPECT_FALSE(printer.present(true, recorder()));
        EXPECT_FALSE(printer.isPresented());
        // Availability is a static setting, so it is put back before the next case and the next
        // test.
        PrintController::setPrintingAvailable(true);
    }
    // The full document is accepted, which shows that the refusals come from the cases and not
    // from the sample itself.
    EXPECT_TRUE(PrintController::canPrintData(pdf));
    // The delegate and the completion write to the same list, so an empty one means a refusal
    // calls neither.
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_TRUE(fileNames(printed).empty());
}

TEST(PrintPanel, TabletShowsItBesideTheButtonAndATapBesideItCancels)
{
    test::SharingStage stage("ipad");
    auto& printer = PrintController::sharedPrintController();
    printer.setPrintInfo({ "iOS prinitng job", kit::PrintOutputType::general, kit::PrintDuplex::longEdge });
    printer.setShowsPageRange(true);
    printer.setPrintingItem(twoPagePdf());
    std::vector<std::string> results;
    ASSERT_TRUE(printer.presentFromRect(stage.shareRect(), *stage.root->view(), true,
        [&](PrintController&, bool completed, const std::optional<kit::Error>&) {
            results.push_back(completed ? "completed" : "not completed");
        }));
    const auto card = printer.panel()->frame();
    EXPECT_LT(card.width(), 400);
    EXPECT_GE(card.minY(), stage.shareRect().maxY()); // below the button
    // The arrow stands in the gap, its tip at the button's middle, in the card's white.
    const auto* backdrop = dynamic_cast<const kit::SharingBackdrop*>(printer.panel()->superview());
    ASSERT_NE(backdrop, nullptr);
    const kit::PopoverArrow* arrow = kit::PopoverArrow::in(*backdrop);
    ASSERT_NE(arrow, nullptr);
    EXPECT_FALSE(arrow->hidden());
    EXPECT_TRUE(arrow->pointsUp());
    EXPECT_DOUBLE_EQ(arrow->frame().minY(), stage.shareRect().maxY());
    // The arrow follows the button's middle but stops 23 points short of the card's right edge,
    // where the smaller of the two values takes over.
    EXPECT_DOUBLE_EQ(arrow->frame().midX(), std::min(stage.shareRect().midX(), card.maxX() - 10 - 13));
    const kit::Image screen = kit::Compositor::snapshot(stage.host.window(), 1);
    // Gives the first byte of the pixel at a point. The snapshot is made at scale 1, so points and
    // pixels have the same coordinates.
    const auto at = [&](double x, double y) {
        const auto bytes = screen.pixels();
        return bytes[static_cast<std::size_t>(static_cast<int>(y) * screen.bytesPerRow() + static_cast<int>(x) * 4)];
    };
    // Three points above the card lies in the gap, where only the arrow is white. The second
    // sample, at the same height but left of the arrow, must be darker.
    EXPECT_EQ(at(arrow->frame().midX(), card.minY() - 3), 255) << "white arrow";
    EXPECT_LT(at(arrow->frame().minX() - 3, card.minY() - 3), 235) << "dimmed beside it";
    stage.keepScreen("print-panel-tablet.png");

    // A point outside the card, so the tap counts as cancelling: the completion reports a job that
    // was not completed, and no file is written.
    stage.host.tap(kit::Point { 40, 900 });
    stage.host.advance(0.5);
    EXPECT_EQ(results, std::vector<std::string> { "not completed" });
    EXPECT_FALSE(printer.isPresented());
    EXPECT_TRUE(test::SharingStage::fileNames(stage.home.path() / "Printed").empty());
}

namespace {

class RecordingOpenInDelegate final : public kit::DocumentInteractionDelegate {
public:
    void documentInteractionControllerWillBeginSendingToApplication(kit::OpenInMenu&, const std::string& id) override
    {
        events.push_back("will begin " + id);
    }
    void documentInteractionControllerDidEndSendingToApplication(kit::OpenInMenu&, const std::string& id) override
    {
        events.push_back("did end " + id);
    }
    void documentInteractionControllerDidDismissOpenInMenu(kit::OpenInMenu&) override { events.push_back("dismissed"); }
    std::vector<std::string> events;
};

// One run of the open-in test: the simulated device and the name under which its screen is kept.
struct OpenInCase {
    const char* device;
    const char* artefact;
};

class OpenInTest : public testing::TestWithParam<OpenInCase>, public test::SharingStage {
protected:
    // The members are initialized before this body runs, so the menu is created while its file
    // does not exist yet. The file only has to be there by the time the menu is presented.
    OpenInTest()
        : SharingStage(GetParam().device)
    {
        EXPECT_TRUE(test::writeFile(file, "%PDF-1.5 plan"));
        menu->setDelegate(delegate);
    }

    std::filesystem::path file = home.path() / "tmp" / "Kitchen.pdf";
    std::shared_ptr<kit::OpenInMenu> menu = kit::OpenInMenu::create(file.string());
    std::shared_ptr<RecordingOpenInDelegate> delegate = std::make_shared<RecordingOpenInDelegate>();
};

} // namespace

TEST_P(OpenInTest, SendingReportsBothStepsAndATapBesideOnlyTheDismissal)
{
    ASSERT_TRUE(menu->presentOpenInMenuFromRect(shareRect(), *root->view(), true));
    keepScreen(GetParam().artefact);
    ASSERT_TRUE(menu->panel()->choiceAtIndex(0));
    host.tap(*menu->panel()->choiceAtIndex(0));
    host.advance(0.5);
    // A completed sending reports its two steps and no dismissal, although the panel has closed.
    EXPECT_EQ(delegate->events,
        (std::vector<std::string> { "will begin org.quillon.outbox", "did end org.quillon.outbox" }));
    EXPECT_FALSE(menu->isPresented());
    EXPECT_EQ(fileNames(outbox), std::vector<std::string> { "Kitchen.pdf" });
    EXPECT_EQ(test::readFile(outbox / "Kitchen.pdf"), "%PDF-1.5 plan");

    // Cleared so that the second half sees only its own events: a tap beside the panel gives the
    // dismissal alone and adds nothing to the outbox.
    delegate->events.clear();
    ASSERT_TRUE(menu->presentOpenInMenuFromRect(shareRect(), *root->view(), true));
    host.tap(kit::Point { 20, 300 });
    host.advance(0.5);
    EXPECT_EQ(delegate->events, std::vector<std::string> { "dismissed" });
    EXPECT_EQ(fileNames(outbox), std::vector<std::string> { "Kitchen.pdf" });
}

// GoogleTest allows only letters, digits and underscores in these names, so "iphone-8" could not
// serve as one. The device is compared as a std::string because comparing the char pointers would
// compare addresses.
INSTANTIATE_TEST_SUITE_P(Devices, OpenInTest,
    testing::Values(OpenInCase { "iphone-8", "open-in-menu-phone.png" }, OpenInCase { "ipad", "open-in-menu-tablet.png" }),
    [](const testing::TestParamInfo<OpenInCase>& info) { return std::string(info.param.device) == "ipad" ? "tablet" : "phone"; });

// With no file there is nothing to offer, and presenting returns false instead of showing an empty
// panel.
TEST(OpenInMenu, OffersNothingForAMissingFile)
{
    test::SharingStage stage;
    auto menu = kit::OpenInMenu::create((stage.home.path() / "gone.pdf").string());
    EXPECT_TRUE(menu->applications().empty());
    EXPECT_FALSE(menu->presentOpenInMenuFromRect(stage.shareRect(), *stage.root->view(), true));
}
