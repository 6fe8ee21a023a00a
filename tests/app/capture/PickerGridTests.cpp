/*
 * Drives the photo picker's grid through a simulated device and checks its layout, ticking,
 * closing and handling of photo access. The fixture supplies the host, a temporary folder of
 * pictures and an owner that records the outcome and closes the picker. Most tests start a host,
 * add pictures, open the picker and then tap it. Tests that must see the picker before its opening
 * slide or loading is over create it by hand instead of calling open().
 */
#include "kit/foundation/Text.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "tests/app/capture/PickerFixture.h"
#include "tests/support/RectExpectations.h"
#include "tests/support/Stage.h"

#include <cmath>

using kit::Rect;

namespace {

using PhotoLibraryPickerGrid = PickerTest;

std::string doneTitle(PhotoLibraryPicker& picker)
{
    return picker.doneButton().titleForState(kit::kControlStateNormal).value_or("");
}

} // namespace

TEST_F(PhotoLibraryPickerGrid, PlacesCellsByDeviceAndOrientation)
{
    struct Case {
        const char* profile;
        int orientation;
        double size;
        int columns;
        double spacing;
        double margin;
    };
    // On the iphone-se upright the numbers fill the width exactly: margins of 4 on both sides,
    // four cells of 75 and three gaps of 4 make 320. On the ipad, 9 + 5 * 75 + 4 * 4 + 9 gives
    // 409, the width of the panel rather than of the screen.
    const Case cases[] = {
        { "ipad", 1, 75, 5, 4, 9 },
        { "iphone-8", 1, 86, 4, 4, 9 },
        { "iphone-x", 1, 86, 4, 4, 9 },
        { "iphone-8-plus", 1, 95, 4, 4, 11 },
        { "iphone-se", 1, 75, 4, 4, 4 },
        { "iphone-4s", 1, 75, 4, 4, 4 },
        { "iphone-4s", 3, 75, 6, 4, 4 },
        { "iphone-se", 4, 75, 7, 5, 4 },
        { "iphone-8", 3, 86, 7, 4, 20 },
        { "iphone-8-plus", 3, 95, 7, 4, 23 },
        { "iphone-x", 4, 86, 8, 4, 44 },
    };
    // The pictures are files in the fixture's folder, so they can be written before a host exists
    // and they remain when start() replaces it. Nine are enough to begin a second row even with
    // eight columns.
    addPictures(9);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " in orientation " + std::to_string(c.orientation));
        picker.reset();
        start(c.profile, c.orientation);
        open();
        const auto& cells = picker->cells();
        ASSERT_EQ(cells.size(), 9u);
        const double step = c.size + c.spacing;
        EXPECT_EQ(cells[0]->frame(), Rect::make(c.margin, 2, c.size, c.size));
        EXPECT_EQ(cells[1]->frame(), Rect::make(c.margin + step, 2, c.size, c.size));
        EXPECT_EQ(cells[std::size_t(c.columns)]->frame(), Rect::make(c.margin, 2 + step, c.size, c.size));
        // With five columns, nine pictures need two rows, so the ipad label starts at 2 * 79 + 10
        // = 168.
        const double rows = std::ceil(9.0 / c.columns);
        EXPECT_EQ(picker->countLabel().frame().minY(), rows * step + 10);
        picker->close(false);
    }
}

TEST_F(PhotoLibraryPickerGrid, CountLabelFollowsTheRows)
{
    start("iphone-se");
    struct Case {
        int pictures;
        const char* label;
        double labelY;
        double contentHeight;
    };
    // Each row adds 79, the cell of 75 and its gap of 4. Four pictures fill one row and put the
    // label at 89, and the fifth opens another row and moves it to 168. The content ends 40 below
    // the label's top.
    const Case cases[] = {
        { 0, "0 Photos", 10, 50 },
        { 4, "4 Photos", 89, 129 },
        { 5, "5 Photos", 168, 208 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pictures);
        // The folder keeps its pictures between rounds, so just the difference is added: none,
        // then four, then one.
        addPictures(c.pictures - pictureCount);
        open();
        EXPECT_EQ(picker->cells().size(), std::size_t(c.pictures));
        EXPECT_EQ(picker->countLabel().text(), c.label);
        EXPECT_EQ(picker->countLabel().frame(), Rect::make(0, c.labelY, 320, 30));
        EXPECT_EQ(picker->grid().contentSize().height, c.contentHeight);
        EXPECT_EQ(picker->titleLabel().text(), "Photo Library");
        EXPECT_EQ(doneTitle(*picker), "Done");
        // Done with nothing ticked cancels.
        host->tap(picker->doneButton());
        EXPECT_EQ(owner->events, std::vector<std::string> { "cancelled" });
        EXPECT_FALSE(picker->superview());
        owner->events.clear();
    }
}

TEST_F(PhotoLibraryPickerGrid, TicksUpToTheLimitAndHandsOverInGridOrder)
{
    start("iphone-se");
    addPictures(51);
    open(50);
    // The grid opens at its end, on the newest pictures.
    EXPECT_GT(picker->grid().contentOffset().y, 0);
    EXPECT_EQ(picker->grid().contentOffset().y, picker->grid().contentSize().height - picker->grid().bounds().height());

    // The index runs from 50 down to 0, so the oldest picture is tapped last and is the one that
    // exceeds the limit of 50.
    for (std::size_t i = 51; i-- > 0;)
        tapCell(i);
    EXPECT_EQ(picker->selectedCount(), 50);
    EXPECT_FALSE(picker->cells()[0]->selected()); // the 51st tick was undone
    EXPECT_EQ(doneTitle(*picker), "Use (50)");

    // Both cells are already ticked, so these taps remove their ticks and leave 48.
    tapCell(30);
    tapCell(2);
    EXPECT_EQ(picker->selectedCount(), 48);
    EXPECT_EQ(doneTitle(*picker), "Use (48)");
    // The title bar makes room for the longer Done title.
    const Rect done = picker->doneButton().frame();
    EXPECT_EQ(done.maxX(), 320 - 8);
    EXPECT_EQ(picker->titleLabel().frame().minX(), done.width() + 10);

    host->tap(picker->doneButton());
    ASSERT_EQ(owner->events, std::vector<std::string> { "picked" });
    ASSERT_EQ(owner->picked.size(), 48u);
    std::vector<std::string> expected;
    // The cells were tapped from the end, yet the pictures must be handed over in ascending order.
    // Numbers 1 to 50 without 2 and 30 make 48; number 0 never kept its tick.
    for (int i = 1; i < 51; ++i)
        if (i != 2 && i != 30)
            expected.push_back(kit::format("p%03d.png", i));
    std::vector<std::string> picked;
    for (const auto& item : owner->picked)
        picked.push_back(identifierOf(item));
    EXPECT_EQ(picked, expected);
}

TEST_F(PhotoLibraryPickerGrid, TabletPanelIsCentredAndATapOutsideCancels)
{
    start("ipad");
    addPictures(3);
    open();
    EXPECT_EQ(picker->panel().frame(), Rect::make((768 - 409) / 2.0, (1024 - 568) / 2.0, 409, 568));
    host->tap(picker->cells()[0]->convertPointToView({ 5, 5 }, nullptr));
    host->tap(picker->panel().convertPointToView({ 200, 20 }, nullptr)); // the title bar is inside
    EXPECT_TRUE(owner->events.empty());
    // The panel covers x from 179.5 to 588.5 and y from 228 to 796, so this point lies to its left
    // and below it.
    host->tap(kit::Point { 60, 900 });
    EXPECT_EQ(owner->events, std::vector<std::string> { "cancelled" });
}

TEST_F(PhotoLibraryPickerGrid, PhonePanelSlidesInAndOut)
{
    start("iphone-se");
    addPictures(1);
    picker = PhotoLibraryPicker::create(PhotoLibSDCont::shared().statusBarOffsetScreenRect(), 0, {}, {});
    root->addSubview(picker);
    // The frame already has its final value when the slide starts, so the movement can be seen
    // only in the presentation layer.
    EXPECT_EQ(picker->panel().frame(), Rect::make(0, 0, 320, 548));
    // A layer's position is its centre here, so half the height of 548 is taken off to get the top
    // edge.
    auto onScreenY = [&] { return picker->panel().layer().presentation().position.y - 548 / 2.0; };
    host->advance(0.15);
    EXPECT_GT(onScreenY(), 0);
    EXPECT_LT(onScreenY(), 568);
    host->advance(0.2);
    EXPECT_EQ(onScreenY(), 0);
    waitForThumbnails();

    // Without an owner that answers, Done with a tick closes the picker itself, sliding down.
    tapCell(0);
    host->tap(picker->doneButton());
    // The picker has to stay in the view tree while it slides down; it is removed once the
    // animation has run.
    EXPECT_TRUE(picker->superview());
    host->advance(0.35);
    EXPECT_FALSE(picker->superview());
}

TEST_F(PhotoLibraryPickerGrid, AccessDeniedShowsTheSettingsAlert)
{
    start("iphone-se");
    addPictures(2);
    kit::PhotoLibrary::shared().setAuthorizationStatus(kit::PhotoAuthorizationStatus::denied);
    // With no cells, the thumbnail wait inside open() is met at once, so it succeeds here too.
    open();
    EXPECT_TRUE(picker->cells().empty());
    auto alert = test::shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), PhotoLibraryPicker::kAccessAlertTag);
    EXPECT_EQ(alert->title(), "");
    EXPECT_NE(alert->message().find("Quillon"), std::string::npos);
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Settings");
    host->tap(*alert->buttonAtIndex(1));
    const auto& opened = kit::Application::shared().openedURLs();
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), "app-settings:");
    // Gives the alert time to go away after the tap before its absence is checked.
    host->advance(0.5);
    EXPECT_FALSE(test::shownAlert());
}

TEST_F(PhotoLibraryPickerGrid, UndecidedAccessIsAskedAndTheGridLoadsAgain)
{
    start("iphone-se");
    addPictures(3);
    kit::PhotoLibrary::shared().setAuthorizationStatus(kit::PhotoAuthorizationStatus::notDetermined);
    picker = PhotoLibraryPicker::create(PhotoLibSDCont::shared().statusBarOffsetScreenRect(), 0, {}, owner);
    root->addSubview(picker);
    EXPECT_TRUE(picker->cells().empty());
    // The answer to the access request arrives as posted work. Until that runs the grid is empty,
    // and afterwards it fills without being opened again.
    host->runPostedWork();
    EXPECT_EQ(kit::PhotoLibrary::shared().authorizationStatus(), kit::PhotoAuthorizationStatus::authorized);
    EXPECT_EQ(picker->cells().size(), 3u);
    EXPECT_EQ(picker->countLabel().text(), "3 Photos");
    EXPECT_TRUE(waitForThumbnails());
    EXPECT_FALSE(test::shownAlert());
}

TEST_F(PhotoLibraryPickerGrid, LoaderLetsAClosedPickerGo)
{
    start("iphone-se");
    addPictures(40);
    picker = PhotoLibraryPicker::create(PhotoLibSDCont::shared().statusBarOffsetScreenRect(), 0, {}, owner);
    root->addSubview(picker);
    std::weak_ptr<PhotoLibraryPicker> gone = picker;
    picker->close(false);
    // Closing takes the picker out of the root view and this drops the fixture's own reference, so
    // a picker still alive would be held by something else, such as its thumbnail loader. It also
    // makes TearDown skip its wait for thumbnails.
    picker.reset();
    EXPECT_TRUE(gone.expired());
    // Lets work posted for the picker run after it has been destroyed, which must not depend on it
    // still being there.
    host->runPostedWork();
}
