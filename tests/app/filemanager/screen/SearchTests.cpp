/*
 * Drives the search page through the whole screen: openKitchen builds a device and its library,
 * search scrolls to the page, types and waits for the results, and rowCentre turns a result row
 * into a point to tap. The calls depend on each other in that order. Two clocks are involved:
 * animations move only when the host's clock is advanced, while the wait for results runs against
 * real time. Phones type into the tool bar's field and tablets into a field on the page, so
 * several cases run on both.
 */
#include "app/foundation/FMSDCont.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Patience.h"
#include "tests/support/RectExpectations.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// "Local" (1) holds "Kitchen" (3) with twenty documents "Plan 1" to "Plan 20", each with a red
// thumbnail, and "Walls" (4); "Shared" (2) is empty.
class SearchTest : public ScreenTest {
protected:
    // The screen outlives the test as the window's root controller: no field may be left editing.
    void TearDown() override
    {
        // Google Test calls TearDown even when SetUp failed, so there may be no host.
        if (host)
            kit::endEditing(host->window(), true);
        // Runs last because it waits for the thumbnail workers, after editing has ended.
        ScreenTest::TearDown();
    }

    void openKitchen(const std::string& device)
    {
        useDevice(device);
        kit::UserDefaults::standard()->setBool("preloadedFilesCopied", true);
        std::string xml
            = R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES"><Folder key="3" title="Kitchen">)";
        // The titles fix the result counts the tests rely on: "plan 1" matches Plan 1 and Plan 10
        // to 19, eleven in all, "plan 20" matches one, and "plan" matches all twenty.
        for (int key = 1; key <= 20; ++key) {
            xml += kit::format(
                R"(<File key="%d" title="Plan %d" file="Plan %d.qlf" modified="2026-03-18 10:00" thumbnail="p%d.png"/>)",
                key, key, key, key);
            std::filesystem::create_directories(userData() / "Documents/Local/Kitchen");
            std::ofstream(userData() / kit::format("Documents/Local/Kitchen/Plan %d.qlf", key)) << key;
            // Both file names are written so that a picture is there whichever of the two the
            // display's scale calls for.
            writePicture(userData() / kit::format("Thumbnails/Local/Kitchen/p%d_2x.png", key));
            writePicture(userData() / kit::format("Thumbnails/Local/Kitchen/p%d.png", key));
        }
        xml += R"(</Folder><Folder key="4" title="Walls"/></Folder><Folder key="2" title="Shared" isRoot="YES"/></XML>)";
        // Written before open(), which reads the catalogue when it opens the library.
        writeCatalogue(xml);
        open();
    }

    // Scrolls the file pane to the search page and types into the field the page listens to.
    void search(const std::string& text)
    {
        // Offset 0 is the search page; the first grid page starts one screen width further on.
        // Arriving here starts editing, which is what gives the typed text a field to go to.
        screen->filesView().setContentOffset({ 0, 0 });
        host->advance(0.5);
        host->type(text);
        auto& page = screen->searchFilesPage();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(test::kPatience);
        // The results arrive as work posted to the main thread, so the loop has to run that work
        // itself while it yields to the searching thread. Sleeping alone would never stop the
        // spinner. The spinner is expected to be running by the time type() returns, since a still
        // one ends the loop at once.
        while (page.activityIndicator().isAnimating() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
            host->runPostedWork();
        }
        // On a timeout this leaves search() only, so the tests check the number of results again
        // before they use a row.
        ASSERT_FALSE(page.activityIndicator().isAnimating());
        host->advance(0.3);
    }

    // The point is 150 points in from the row's left edge and halfway down it, converted to window
    // coordinates, which host->tap expects. A 40 point high first row gives (150, 20) within the
    // table.
    kit::Point rowCentre(int row)
    {
        auto& table = screen->searchFilesPage().searchResultsTable();
        const auto rect = table.rectForRowAtIndexPath({ 0, row });
        return table.convertPointToView({ rect.origin.x + 150, rect.origin.y + rect.size.height / 2 }, nullptr);
    }
};

TEST_F(SearchTest, ThePageActivatesAtTheSearchThresholdOfThePane)
{
    // `inside` and `outside` are neighbouring whole offsets on either side of the device's
    // threshold, so a shift of one point in either direction fails the case.
    struct Case {
        const char* device;
        double inside;
        double outside;
    };
    // The pane reports whole points: on a tablet the threshold is 7.68.
    for (const auto& c : { Case { "iphone-x", 4, 5 }, Case { "ipad", 7, 8 } }) {
        SCOPED_TRACE(c.device);
        openKitchen(c.device);
        auto& page = screen->searchFilesPage();
        kit::TextField* field = FMSDCont::shared().iPad() ? page.searchField() : screen->toolbar().searchFieldView();
        ASSERT_TRUE(field);
        EXPECT_EQ(page.searchField() != nullptr, FMSDCont::shared().iPad());
        // Created afresh for each device and after the screen has opened, so the message found
        // below must come from this scroll.
        test::LogCapture log;
        screen->filesView().setContentOffset({ c.inside, 0 });
        EXPECT_TRUE(field->isEditing());
        EXPECT_EQ(screen->toolbar().state(), FMToolbar::kSearch);
        EXPECT_TRUE(log.contains("startFileSearch"));
        // One point further out is enough to end editing again; no animation has to run first.
        screen->filesView().setContentOffset({ c.outside, 0 });
        EXPECT_FALSE(field->isEditing());
    }
}

TEST_F(SearchTest, OnATabletEditingStartsOnlyWhileNothingIsListed)
{
    openKitchen("ipad");
    search("plan 1");
    auto& page = screen->searchFilesPage();
    ASSERT_EQ(page.items().size(), 11u);
    // 768 is the tablet's portrait width, so this goes to the first grid page and the next scroll
    // comes back to a page that still lists its eleven results.
    screen->filesView().setContentOffset({ 768, 0 });
    host->advance(0.5);
    screen->filesView().setContentOffset({ 0, 0 });
    EXPECT_FALSE(page.searchField()->isEditing());
    EXPECT_EQ(page.searchResultsTable().alpha(), 1);
}

TEST_F(SearchTest, CancelGoesBackToTheFirstPageAndEndsTheSearchState)
{
    openKitchen("iphone-x");
    search("plan");
    ASSERT_EQ(screen->toolbar().state(), FMToolbar::kSearch);
    const double w = FMSDCont::shared().screenWidth();
    screen->onToolbarCancelSearch(screen->toolbar().cancelSearchButtonView());
    // The page dots change at once, while the pane needs the animation that the next advance
    // plays. Page 0 is the search page, so 1 is the first grid page.
    EXPECT_EQ(screen->pageControl().currentPage(), 1);
    host->advance(0.2);
    EXPECT_DOUBLE_EQ(screen->filesView().contentOffset().x, w);
    EXPECT_EQ(screen->toolbar().state(), FMToolbar::kNormal);
    EXPECT_FALSE(screen->toolbar().searchFieldView()->isEditing());
}

TEST_F(SearchTest, ADocumentRowOpensItsFolderPagesToItAndOpensIt)
{
    openKitchen("iphone-x");
    search("plan 20");
    ASSERT_EQ(screen->searchFilesPage().items().size(), 1u);
    host->tap(rowCentre(0));
    // The folder changes as soon as the row is tapped; paging to the document and opening it
    // follow later. After 0.1 nothing has been opened yet, and after 0.3 in all both steps are
    // done.
    EXPECT_EQ(screen->folder()->xmlKey(), 3);
    host->advance(0.1);
    EXPECT_TRUE(delegate->openedPaths.empty()) << "opened only once paged there";
    host->advance(0.2);
    const double w = FMSDCont::shared().screenWidth();
    // Starts at 0 so that a document missing from the pane fails the check below instead of
    // passing by accident.
    std::int64_t page = 0;
    for (const auto& item : screen->filesView().items())
        if (item->xmlKey() == 20)
            page = screen->getPageOfItem(*item);
    EXPECT_GT(page, 1);
    EXPECT_DOUBLE_EQ(screen->filesView().contentOffset().x, w * static_cast<double>(page));
    // Must be an assertion: the next line reads the first element.
    ASSERT_EQ(delegate->openedPaths.size(), 1u);
    EXPECT_TRUE(delegate->openedPaths.front().ends_with("/Plan 20.qlf"));
}

TEST_F(SearchTest, AFolderRowOpensThatFolderOnItsFirstPage)
{
    openKitchen("ipad");
    // "wall" is part of the title "Walls", so this also shows that a partial word in lower case
    // finds a folder.
    search("wall");
    ASSERT_EQ(screen->searchFilesPage().items().size(), 1u);
    host->tap(rowCentre(0));
    host->advance(1);
    EXPECT_EQ(screen->folder()->xmlKey(), 4);
    EXPECT_DOUBLE_EQ(screen->filesView().contentOffset().x, FMSDCont::shared().screenWidth());
}

TEST_F(SearchTest, TheResultsScrollingEndsEditingInTheToolBar)
{
    openKitchen("iphone-x");
    search("plan");
    ASSERT_TRUE(screen->toolbar().searchFieldView()->isEditing());
    // "plan" lists twenty rows, which gives the table something to scroll. Setting the offset from
    // code counts as scrolling here.
    screen->searchFilesPage().searchResultsTable().setContentOffset({ 0, 20 });
    EXPECT_FALSE(screen->toolbar().searchFieldView()->isEditing());
}

TEST_F(SearchTest, FieldTableAndSpinnerTakeTheirPlaces)
{
    struct Case {
        const char* device;
        int orientation;
        kit::Rect page;
        std::optional<kit::Rect> field;
        kit::Rect table;
        kit::Rect spinner;
    };
    // The tablet's 718 point column is centred: (768 - 718) / 2 = 25 in portrait and (1024 - 718)
    // / 2 = 153 in landscape. A case without a field is the phone, whose table is checked against
    // the status bar height instead.
    const Case cases[] = {
        { "iphone-x", kit::kDeviceOrientationPortrait, {}, std::nullopt, {}, {} },
        { "ipad", kit::kDeviceOrientationPortrait, {}, kit::Rect::make(25, 30, 718, 29),
            kit::Rect::make(25, 80, 718, 760), {} },
        { "ipad", kit::kDeviceOrientationLandscapeLeft, {}, kit::Rect::make(153, 30, 718, 29),
            kit::Rect::make(153, 80, 718, 505), {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.orientation));
        openKitchen(c.device);
        kit::Device::setOrientation(c.orientation);
        host->advance(1);
        FMSDCont& sd = FMSDCont::shared();
        auto& page = screen->searchFilesPage();
        const kit::Rect pane = screen->filesView().frame();
        // The page is lower than the pane, by 23 points on a tablet and 29 on a phone, and the
        // other expected heights are derived from this one.
        const double h = pane.size.height - (sd.iPad() ? 23 : 29);
        test::expectRectNear(page.frame(), kit::Rect::make(0, 0, sd.screenWidth(), h));
        test::expectRectNear(screen->searchShadeView().frame(), kit::Rect::make(0, 0, 2 * sd.screenWidth(), h + 30));
        if (c.field) {
            ASSERT_TRUE(page.searchField());
            test::expectRectNear(page.searchField()->frame(), *c.field);
            test::expectRectNear(page.searchResultsTable().frame(), c.table);
        } else {
            const double bar = sd.statusBarHeight();
            test::expectRectNear(page.searchResultsTable().frame(), kit::Rect::make(0, bar, sd.screenWidth(), h - bar));
        }
        // The spinner is centred across the screen, but vertically it is its top edge that sits at
        // half the height left above the keyboard.
        test::expectRectNear(page.activityIndicator().frame(),
            kit::Rect::make((sd.screenWidth() - 37) / 2, (h - sd.keyboardHeight()) / 2, 37, 37));
        // The orientation is set on the device as a whole, not on the screen, so it is put back
        // before the next case opens.
        kit::Device::setOrientation(kit::kDeviceOrientationPortrait);
        host->advance(1);
    }
}

TEST_F(SearchTest, ResultsOnPhoneAndTabletInLightAndDarkThemes)
{
    struct Case {
        const char* device;
        int theme;
    };
    for (const auto& c : { Case { "iphone-x", 0 }, Case { "iphone-x", 3 }, Case { "ipad", 0 }, Case { "ipad", 3 } }) {
        SCOPED_TRACE(std::string(c.device) + " theme " + std::to_string(c.theme));
        openKitchen(c.device);
        // The theme is applied before the search, so the result cells are created under it.
        FMSDCont::shared().setGUITheme(c.theme);
        screen->updateTheme();
        search("plan 1");
        auto& table = screen->searchFilesPage().searchResultsTable();
        ASSERT_EQ(table.numberOfRowsInSection(0), 11);
        const auto shot = host->screenshot();
        ASSERT_TRUE(shot);
        test::keepArtefact(*shot, kit::format("search-%@-theme%d.png", c.device, c.theme).c_str());
        // The pixels are read from a separate snapshot of the root view, in which window points
        // serve directly as pixel positions; the screenshot above is just kept for viewing.
        const auto picture = test::snapshot(*host->window().rootView());
        // The middle of the first row's picture shows the red thumbnail.
        const auto cell = std::dynamic_pointer_cast<CustomSearchViewCell>(table.cellForRowAtIndexPath({ 0, 0 }));
        ASSERT_TRUE(cell);
        const kit::Rect thumb = cell->fileThumbnail().frame();
        const kit::Point middle = cell->contentView().convertPointToView(
            { thumb.origin.x + thumb.size.width / 2, thumb.origin.y + thumb.size.height / 2 }, nullptr);
        const auto red = test::pixelAt(picture, static_cast<int>(middle.x), static_cast<int>(middle.y));
        // writePicture fills with (200, 40, 40) by default. The limits of 150 and 90 leave room
        // for scaling and blending yet still rule out a grey or white placeholder.
        EXPECT_GT(red.red, 150);
        EXPECT_LT(red.green, 90);
        // Left of the picture the first row's dark background shows in every theme.
        const kit::Point edge = cell->contentView().convertPointToView({ 3, 2 }, nullptr);
        const auto row = test::pixelAt(picture, static_cast<int>(edge.x), static_cast<int>(edge.y));
        // The sum of the three channels must stay under 210, an average below 70 each.
        EXPECT_LT(row.red + row.green + row.blue, 3 * 70);
    }
}

} // namespace
