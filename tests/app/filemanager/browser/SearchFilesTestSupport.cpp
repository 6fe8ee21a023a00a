/*
 * Builds the fixture the search tests share: a catalogue parsed from an XML text, a few PNG
 * thumbnails in a temporary data folder, and a clock fixed at noon. SetUp prepares the data first,
 * and show() then puts a page over it on a chosen device. A test types into the page and calls
 * finishSearch() or drainQueue() to bring the background results back to the main thread before it
 * checks them.
 */
#include "tests/app/filemanager/browser/SearchFilesTestSupport.h"

#include "app/foundation/FMSDCont.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/graphics/BitmapContext.h"
#include "tests/support/Patience.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// Keys are unique only among siblings: documents keyed 1 occur in several folders, so a document
// is identified by its own key together with its folder's. Expected rows in the tests follow the
// order of elements here, so moving one changes them.
constexpr const char* kCatalogue
    = R"(<XML version="2.00">)"
      R"(<Folder key="1" title="Local" isRoot="YES">)"
      R"(<Folder key="3" title="Kitchen">)"
      R"(<File key="1" title="Kitchen sink" file="Sink.qlf" modified="2026-03-18 09:15" thumbnail="sink.png"/>)"
      R"(<File key="2" title="Table" file="Table.qlf" modified="2026-03-10 10:00" thumbnail="table.png"/>)"
      R"(</Folder>)"
      R"(<Folder key="4" title="Plan.pages" thumbnail="plan.png"><File key="1" title="Plan kitchen" file="a.qlf"/></Folder>)"
      R"(<Folder key="0" title="Zero"><File key="1" title="Kitchen hidden" file="h.qlf"/></Folder>)"
      R"(<File key="0" title="Kitchen zero" file="Zero.qlf" modified="2026-03-17 08:00"/>)"
      R"(<File key="5" file="Untitled.qlf"/>)"
      R"(<File key="6" title="Café" file="Cafe.qlf"/>)"
      R"(<Folder key="7" title="Pantry"><File key="1" title="Kitchen scale" file="Scale.qlf"/></Folder>)"
      R"(</Folder>)"
      R"(<Folder key="2" title="Shared" isRoot="YES"><Folder key="8" title="Kitchen 2"/></Folder>)"
      R"(</XML>)";

} // namespace

// The bitmap has scale 1, so a size of 40 by 30 gives a PNG 40 pixels wide, which is what tests
// compare with pixelWidth(). Missing parent folders are created first, and an existing file is
// overwritten.
void SearchFilesTest::writePicture(const std::filesystem::path& path, kit::Size size)
{
    std::filesystem::create_directories(path.parent_path());
    kit::BitmapContext bitmap(size, true, 1);
    bitmap.context().setFillColor(kit::Color::rgb255(200, 40, 40));
    bitmap.context().fillRect(kit::Rect { {}, size });
    const auto png = bitmap.makeImage().pngData();
    ASSERT_TRUE(png);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
}

std::optional<kit::Image> RecordingSearchOwner::getEmptyThumbanilImage()
{
    return FMSDCont::shared().imageNamedCached("fm_unknownIcon.png");
}

void SearchFilesTest::SetUp()
{
    const std::filesystem::path data = folders.userDataFolder();
    // The two versions differ in width, 40 against 20 pixels, so a test can tell from the width
    // which was read.
    writePicture(data / "Thumbnails/Local/Kitchen/sink_2x.png", { 40, 30 });
    writePicture(data / "Thumbnails/Local/Kitchen/sink.png", { 20, 15 });
    writePicture(data / "Thumbnails/Local/plan_2x.png", { 36, 48 });
    folders.setRetinaDisplay(true);
    const std::string xml = kCatalogue;
    owner->catalogue
        = FMXml::initWithData(std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()), folders, {});
    kit::DateFormatter formatter;
    formatter.setDateFormat("yyyy-MM-dd HH:mm");
    now = formatter.dateFromString("2026-03-18 12:00").value();
}

void SearchFilesTest::show(const std::string& profile)
{
    // The old page goes before the host it was shown on, and both go before a new host starts, so
    // show() can be called repeatedly in one test.
    page = nullptr;
    host = nullptr;
    host = std::make_unique<kit::TestHost>(profile);
    FMSDCont::resetProcessValuesForTesting();
    FMSDCont::shared().setGUITheme(3);
    auto root = std::make_shared<kit::View>();
    root->setBackgroundColor(kit::Color::rgb255(39, 40, 45));
    host->show(root);
    FMSDCont& sd = FMSDCont::shared();
    // The clock is passed as a callback that reads the fixture's member, so "Today" does not
    // depend on the day the tests run.
    page = FMSearchFilesView::create(owner, sd.iPad(), 0, [this] { return now; });
    page->setFrame(kit::Rect::make(0, 0, sd.screenWidth(), sd.screenHeight() - 29));
    root->addSubview(page);
    page->updateTheme();
    page->layoutIfNeeded();
}

void SearchFilesTest::finishSearch()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(test::kPatience);
    while (page->activityIndicator().isAnimating() && std::chrono::steady_clock::now() < deadline) {
        // Results arrive as work posted to the main thread, so the loop has to run that work
        // itself, or the spinner would not stop before the deadline.
        std::this_thread::yield();
        host->runPostedWork();
    }
    ASSERT_FALSE(page->activityIndicator().isAnimating());
    host->advance(0.3); // the table's fade
}

void SearchFilesTest::drainQueue()
{
    // The empty block returns only after the blocks queued before it, so whatever they posted is
    // already waiting for runPostedWork().
    page->searchQueue().dispatchSync([] {});
    host->runPostedWork();
    host->advance(0.3);
}
