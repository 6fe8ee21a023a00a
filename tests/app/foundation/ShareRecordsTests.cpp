/*
 * Checks how long a `PrintingLibrary` job lives and what it hands to the shared print controller,
 * and which orientations `MailComposerSubclass` allows. A job is created, started and then watched
 * through a weak pointer: it must survive while the print panel is up and vanish after printing,
 * cancelling or a failed start. The printing tests run once on a phone and once on a tablet.
 */
#include "app/foundation/MailComposerSubclass.h"
#include "app/foundation/PrintingLibrary.h"
#include "kit/devices/SharingPanel.h"
#include "kit/graphics/PdfContext.h"
#include "kit/ui/Button.h"
#include "tests/kit/devices/SharingStage.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

using kit::PrintController;

namespace {

std::vector<std::uint8_t> onePagePdf()
{
    auto pdf = kit::PdfContext::createInMemory(kit::Rect::make(0, 0, 612, 792));
    pdf->beginPage();
    EXPECT_TRUE(pdf->close());
    return pdf->data();
}

class PrintingLibraryTest : public testing::TestWithParam<const char*>, public test::SharingStage {
protected:
    PrintingLibraryTest()
        : SharingStage(GetParam())
    {
    }
    ~PrintingLibraryTest() override
    {
        // The controller is shared by all tests, so a panel left open by a failed one is closed
        // here and given time to disappear.
        printer.dismiss(false);
        host.advance(0.5);
    }

    // Takes the job by value and keeps just a weak pointer. Once it returns, the test owns
    // nothing, so a live job must be held by the printing side.
    void print(std::shared_ptr<PrintingLibrary> job)
    {
        alive = job;
        job->printWithPresentationRect(shareRect(), *root->view());
    }

    PrintController& printer = PrintController::sharedPrintController();
    std::weak_ptr<PrintingLibrary> alive;
};

} // namespace

TEST_P(PrintingLibraryTest, JobLivesUntilPrintedUnderItsName)
{
    const auto pdf = onePagePdf();
    const auto file = home.path() / "Kitchen plan.pdf";
    ASSERT_TRUE(test::writeFile(file, std::string(pdf.begin(), pdf.end())));
    struct Case {
        const char* name;
        std::function<std::shared_ptr<PrintingLibrary>()> make;
        const char* jobName;
        const char* printedAs;
    };
    // A data job has a fixed name and gains ".pdf" when printed; a file job is named after the
    // file, whose ending is not doubled.
    const Case cases[] = {
        { "data job", [&] { return PrintingLibrary::initWithData(pdf); }, "iOS prinitng job", "iOS prinitng job.pdf" },
        { "file job", [&] { return PrintingLibrary::initWithFilePath(file.string()); }, "Kitchen plan.pdf",
            "Kitchen plan.pdf" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        print(c.make());
        ASSERT_TRUE(printer.isPresented());
        EXPECT_FALSE(alive.expired()); // nobody else holds the job while the panel shows
        EXPECT_EQ(printer.printInfo().jobName, c.jobName);
        EXPECT_EQ(printer.printInfo().duplex, kit::PrintDuplex::longEdge);
        EXPECT_EQ(printer.printInfo().outputType, kit::PrintOutputType::general);
        EXPECT_TRUE(printer.showsPageRange());
        EXPECT_EQ(printer.printingItem(), pdf);
        // One picture per device is enough, since both jobs print the same document.
        if (std::string(c.name) == "data job")
            keepScreen(std::string("printing-library-") + GetParam() + ".png");
        host.tap(*printer.panel()->rightButton());
        // The job is released after the panel has closed, so the clock has to move before the weak
        // pointer is checked.
        host.advance(0.5);
        EXPECT_TRUE(alive.expired());
        EXPECT_EQ(test::readFile(home.path() / "Printed" / c.printedAs), std::string(pdf.begin(), pdf.end()));
    }
    // Cancelled, the job goes all the same.
    print(PrintingLibrary::initWithData(pdf));
    ASSERT_TRUE(printer.isPresented());
    printer.cancel();
    host.advance(0.5);
    EXPECT_TRUE(alive.expired());
}

TEST_P(PrintingLibraryTest, NothingPrintableShowsNothingAndLeavesNoJob)
{
    struct Case {
        const char* name;
        std::function<std::shared_ptr<PrintingLibrary>()> make;
    };
    // A path that leads nowhere, empty data and bytes that are no PDF must all end alike: no
    // panel, no surviving job and no printed file.
    const Case cases[] = {
        { "missing file", [&] { return PrintingLibrary::initWithFilePath((home.path() / "gone.pdf").string()); } },
        { "no bytes", [] { return PrintingLibrary::initWithData({}); } },
        { "not a PDF", [] { return PrintingLibrary::initWithData({ 'h', 'e', 'l', 'l', 'o' }); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        print(c.make());
        EXPECT_FALSE(printer.isPresented());
        // No clock step is needed here, because a job that cannot start is gone as soon as `print`
        // returns.
        EXPECT_TRUE(alive.expired());
    }
    EXPECT_TRUE(fileNames(home.path() / "Printed").empty());
}

INSTANTIATE_TEST_SUITE_P(Devices, PrintingLibraryTest, testing::Values("iphone-8", "ipad"),
    [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param) == "ipad" ? "tablet" : "phone"; });

TEST(MailComposerSubclass, TurnsToEveryOrientationAndPrefersLandscape)
{
    MailComposerSubclass composer;
    EXPECT_TRUE(composer.shouldAutorotate());
    for (int orientation = 1; orientation <= 4; ++orientation)
        EXPECT_TRUE(composer.shouldAutorotateToInterfaceOrientation(orientation));
    // The mask has the bits of orientations 1 to 4: 2 + 4 + 8 + 16 = 30.
    EXPECT_EQ(composer.supportedInterfaceOrientations(), 30u);
    EXPECT_EQ(composer.preferredInterfaceOrientationForPresentation(), 4);
    // The plain composer keeps the ordinary view controller's mask, so the wider one belongs to
    // the subclass.
    EXPECT_EQ(kit::MailComposer().supportedInterfaceOrientations(), kit::ViewController().supportedInterfaceOrientations());
}
