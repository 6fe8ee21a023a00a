// The screen's roads drawn frame by frame as the host draws them: each frame, which redraws only
// what changed, shows what a whole redraw of the tree shows.
#include "app/cloud/CloudActionQueue.h"
#include "app/filemanager/onboarding/HintView.h"
#include "app/filemanager/screen/FileManagerCloud.h"
#include "app/foundation/FMSDCont.h"
#include "app/library/DocumentLibrary.h"
#include "kit/foundation/Md5.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/TextField.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/support/Artefacts.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>

namespace {

using testing::IsEmpty;

// A test opens its library, has the host compare each drawn frame with a whole redraw, walks its
// road, and ends with expectFramesAsWholeRedraws. A view that moves without redrawing the area it
// left shows up as a differing frame.
class FramesTest : public BrowsingTest {
protected:
    void TearDown() override
    {
        // The host may be missing if set-up stopped early. Roads that type can leave a field in
        // editing, which is ended while the window still exists.
        if (host)
            kit::endEditing(host->window(), true);
        BrowsingTest::TearDown();
    }

    // Ends the road: no frame on it showed anything but a whole redraw, and its last screen is kept.
    void expectFramesAsWholeRedraws(const char* artefact)
    {
        // The extra second lets running animations finish, so their last frames are compared too.
        host->advance(1);
        EXPECT_THAT(host->framesUnlikeWholeRedraw(), IsEmpty());
        const auto png = host->screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, artefact);
    }

    // Every row line the pane shows lies between two rows of tiles, none across one.
    void expectNoRowLineAcrossTheTiles()
    {
        auto& pane = screen->filesView();
        for (int number = 1; number <= 4; ++number) {
            const auto& line = pane.separatorLine(number);
            if (line.hidden() || line.alpha() <= 0)
                continue;
            const double y = line.frame().midY();
            // The comparison is strict, so a line that just touches a tile's edge is accepted.
            for (const auto& item : pane.items())
                EXPECT_FALSE(y > item->frame().minY() && y < item->frame().maxY())
                    << "row line " << number << " at " << y << " crosses the tile " << item->key();
        }
    }

    // The centre is given in the superview's coordinates, so the conversion starts there; null as
    // the target means the window, where the host's touches are placed.
    kit::Point paneMiddle()
    {
        auto& files = screen->filesView();
        return files.superview()->convertPointToView(files.center(), nullptr);
    }
};

TEST_F(FramesTest, SortingByDateWithThePanelOpenLeavesNoLineBehind)
{
    openLibrary("iphone-x", 12);
    host->checkFramesAgainstWholeRedraw();
    screen->showDisplayControlls();
    host->advance(0.5);
    auto& panel = *screen->displayView();
    host->tap(panel.customOrderButton()); // the active button slides the three out
    host->advance(0.5);
    host->tap(panel.dateOrderButton());
    host->advance(0.5);
    // By now date is the active order, so this second tap slides the buttons out again and brings
    // the name button within reach.
    host->tap(panel.dateOrderButton());
    host->advance(0.5);
    host->tap(panel.nameOrderButton());
    expectFramesAsWholeRedraws("filemanager-frames-sort-by-date.png");
    expectNoRowLineAcrossTheTiles();
}

TEST_F(FramesTest, SearchingAndPagingKeepTheGridsRowLines)
{
    struct Road {
        const char* name;
        std::function<void()> walk;
    };
    const Road roads[] = {
        { "search, type, cancel",
            [this] {
                screen->filesView().setContentOffset({ 0, 0 });
                host->advance(0.5);
                host->type("pl");
                host->advance(0.5);
                host->tap(screen->toolbar().cancelSearchButtonView());
            } },
        { "page right and back",
            [this] {
                // The finger travels 200 points, from 100 right of the middle to 100 left of it,
                // and then back; the second between lets the first page change settle.
                const kit::Point middle = paneMiddle();
                host->swipe({ middle.x + 100, middle.y }, { middle.x - 100, middle.y });
                host->advance(1);
                host->swipe({ middle.x - 100, middle.y }, { middle.x + 100, middle.y });
            } },
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        // Opened anew for each road, so neither starts from the pane the other left.
        openLibrary("iphone-x", 30);
        host->checkFramesAgainstWholeRedraw();
        road.walk();
        expectFramesAsWholeRedraws("filemanager-frames-row-lines.png");
    }
}

TEST_F(FramesTest, TheShareTipFollowsItsFolderWhenTheCloudChangesThePane)
{
    constexpr std::int64_t kWalls = 4;
    // As a synchronisation pass brings a folder made on another device.
    const auto cloudFolderFirst = [this] {
        // This enters the folder into the library; the screen learns of it only through
        // folderArrived, the same two steps a pass takes.
        const auto key = screen->documentLibrary().enterFolderFromCloud(1, "Attic", 0);
        ASSERT_TRUE(key);
        screen->cloudSide().folderArrived(*key, 1);
    };
    struct Road {
        const char* name;
        std::function<void()> change;
        // False where the folder itself is deleted, and the tip must then close and not point at
        // an empty place.
        bool folderStays;
    };
    const Road roads[] = {
        { "a folder arrives before it", cloudFolderFirst, true },
        { "the pane is loaded again",
            [&] {
                // Both happen in turn: the arrival moves Walls to another slot, and the reload
                // must then keep the tip with it.
                cloudFolderFirst();
                host->advance(1);
                screen->loadFiles(1);
            },
            true },
        { "the folder goes",
            [this] { ASSERT_TRUE(screen->documentLibrary().deleteFolderWithKey(kWalls, ChangeOrigin::cloud)); },
            false },
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        openLibrary("iphone-x", 6);
        // Put back to false before each showing, as the tip may otherwise count as already shown.
        kit::UserDefaults::standard()->setBool("shareHintShown", false);
        screen->showShareHintForFile(paneFolder(kWalls));
        host->advance(1);
        ASSERT_TRUE(screen->cloudShareHint());
        // Kept so that the end of the test can tell a tip that followed its folder from one that
        // never moved.
        const kit::Point before = screen->cloudShareHint()->origin();
        host->checkFramesAgainstWholeRedraw();
        road.change();
        expectFramesAsWholeRedraws("filemanager-frames-share-tip-follows.png");
        if (!road.folderStays) {
            EXPECT_FALSE(screen->cloudShareHint()) << "the tip goes with its folder";
            continue;
        }
        // Looked up again, since the pane may have made new tiles; the tip must hold the tile now
        // on show and not the earlier one.
        const auto walls = paneFolder(kWalls);
        ASSERT_TRUE(walls);
        ASSERT_TRUE(screen->cloudShareHint());
        EXPECT_EQ(screen->cloudShareHint()->object(), walls);
        // At the lower right corner of the folder's picture in its new slot.
        const double width = screen->filesView().frame().size.width;
        const kit::Rect picture = walls->pictureView().frame();
        // Pages lie side by side in the pane, so the remainder gives the place within the page:
        // with a width of 375, a tile at 390 counts as 15. Both numbers are cut to whole points
        // first.
        const double x0
            = static_cast<double>(static_cast<std::int64_t>(walls->frame().origin.x) % static_cast<std::int64_t>(width))
            + picture.maxX() - 45;
        const double y0 = screen->filesView().frame().origin.y + walls->frame().origin.y + picture.maxY() - 40;
        // Taken together the offsets put the tip's origin 20 points left of the picture's right
        // edge (25 - 45) and 6 below its lower edge (46 - 40).
        EXPECT_EQ(screen->cloudShareHint()->origin(), (kit::Point { x0 + 25, y0 + 46 }));
        EXPECT_NE(screen->cloudShareHint()->origin(), before);
    }
}

TEST_F(FramesTest, TheBouncingAddArrowIsDrawnWholeOverTheFirstTile)
{
    openLibrary("iphone-x", 6);
    screen->showTapToAddButton();
    host->advance(1);
    host->checkFramesAgainstWholeRedraw();
    // One bounce at the host's frame rate; at its bottom the arrow's right arm reaches the first tile.
    for (int frame = 0; frame < 36; ++frame)
        host->advance(1.0 / 30);
    expectFramesAsWholeRedraws("filemanager-frames-add-arrow.png");
}

} // namespace

namespace {

// An earlier run renamed "Archive" to "Files" and "Plan" to "Site" and was killed once their records
// were stored, before its catalogue landed. They are brought into the catalogue as the library
// opens, before the screen shows anything: its first frame and every one after show "Files" and
// "Site" as a whole redraw does, never "Archive" or "Plan".
TEST_F(FramesTest, ChangesStoredAheadOfTheCatalogueShowFromTheFirstFrame)
{
    kit::UserDefaults::standard()->setBool("preloadedFilesCopied", true);
    // The catalogue still has the old names while the disk below has the new ones, the state such
    // a stop leaves. The stored hash is that of "plan", the very bytes written to Site.qlf.
    writeCatalogue(kit::format(R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES">)"
                               R"(<Folder key="3" title="Archive"></Folder>)"
                               R"(<File key="1" title="Plan" file="Plan.qlf" koofrHash="%@"></File>)"
                               R"(</Folder><Folder key="2" title="Shared" isRoot="YES"></Folder></XML>)",
        kit::md5Hex("plan")));
    const auto documents = userData() / "Documents" / "Local";
    std::filesystem::create_directories(documents / "Files");
    // The unnamed stream closes at the end of this statement, so the bytes are on disk before the
    // library opens.
    std::ofstream(documents / "Site.qlf") << "plan";
    // The stored records carry old and new paths for the folder and the document; they are the
    // only place where the two names are tied together.
    kit::UserDefaults::standard()->setObject(CloudActionQueue::kQueueKey,
        kit::Value::Array {
            kit::Value::Dictionary { { "action", std::int64_t(CloudActionQueue::kRenameFolder) },
                { "oldFolderPath", "Local/Archive" }, { "newFolderPath", "Local/Files" } },
            kit::Value::Dictionary { { "action", std::int64_t(CloudActionQueue::kRenameFile) },
                { "oldFilePath", "Local/Plan.qlf" }, { "newFilePath", "Local/Site.qlf" } } });
    // Switched on before opening, unlike in the other tests, so that the very first frame is
    // compared as well.
    host->checkFramesAgainstWholeRedraw();
    open();
    std::vector<std::string> shown;
    // Fixed items are the pane's own and not part of the catalogue, so they are left out.
    for (const auto& item : screen->filesView().items())
        if (!item->isFixed())
            shown.push_back(item->title());
    EXPECT_THAT(shown, testing::UnorderedElementsAre("Files", "Site"));
    expectFramesAsWholeRedraws("filemanager-after-startup-records.png");
}

// Roads where one view moves, fades or slides over others that change meanwhile.
TEST_F(FramesTest, ViewsMovingOrFadingOverAChangingPaneLeaveNothingBehind)
{
    // The first step sets the scene and is not compared; only frames drawn during the second one
    // are.
    struct Road {
        const char* name;
        std::function<void()> before;
        std::function<void()> walk;
    };
    const auto tileCentre = [this](const std::shared_ptr<ZEBItemView>& tile) {
        return tile->superview()->convertPointToView(tile->center(), nullptr);
    };
    const Road roads[] = {
        { "sort panel closes over the row lines",
            [this] {
                screen->showDisplayControlls();
                host->advance(1);
            },
            [this] {
                // The panel is turned round twice, 0.1 seconds apart, so each slide starts while
                // the one before is still under way.
                screen->hideDisplayControlls();
                host->advance(0.1);
                screen->showDisplayControlls();
                host->advance(0.1);
                screen->hideDisplayControlls();
            } },
        { "tip over a pane that scrolls",
            [this] {
                kit::UserDefaults::standard()->setBool("shareHintShown", false);
                screen->showShareHintForFile(paneFolder(4));
                host->advance(1);
            },
            [this] {
                const kit::Point middle = paneMiddle();
                // The finger moves up 150 points in half a second, so the pane scrolls beneath a
                // tip that is already fully shown.
                host->drag({ middle, { middle.x, middle.y - 150 } }, 0.5);
            } },
        { "tip fades out while the pane reloads",
            [this] {
                kit::UserDefaults::standard()->setBool("shareHintShown", false);
                screen->showShareHintForFile(paneFolder(4));
                host->advance(1);
            },
            [this] {
                screen->closeHints();
                // The reload falls 0.05 seconds into the fade, while the tip is still partly
                // visible over the tiles being replaced.
                host->advance(0.05);
                screen->loadFiles(1);
                host->advance(0.05);
            } },
        { "rename keyboard slides away", [] {},
            [&] {
                screen->itemsViewBeginRenameItem(screen->filesView(), *paneDocument(1));
                host->advance(1);
                host->type("Zed");
                // Ending the rename by the toolbar's button sends the keyboard away just as the
                // tile takes its new title.
                screen->onToolbarDone(screen->toolbar().doneButtonView());
            } },
        { "edit mode selects and leaves", [] {},
            [&] {
                screen->enterEditMode();
                host->advance(0.5);
                host->tap(tileCentre(paneDocument(1)));
                host->tap(tileCentre(paneDocument(2)));
                host->advance(0.5);
                screen->leaveEditMode();
            } },
        { "add menu opens and closes while the pane reloads", [] {},
            [&] {
                screen->onToolbarAdd(screen->toolbar().addButtonView());
                host->advance(0.3);
                // A tap near the left edge closes the menu, and the reload follows at once, so the
                // menu leaves over a changing pane.
                host->tap({ 5, 300 });
                screen->loadFiles(1);
            } },
        { "a folder opened and left", [] {},
            [&] {
                host->tap(tileCentre(paneFolder(3)));
                host->advance(1);
                // Loading folder 1 leads back to Local without a tap.
                screen->loadFiles(1);
            } },
        { "a tile moved under the tip while the tip fades in", [] {},
            [&] {
                kit::UserDefaults::standard()->setBool("shareHintShown", false);
                screen->showShareHintForFile(paneFolder(4));
                // Only 0.05 seconds pass, so the arriving folder shifts the tile while the tip is
                // still fading in and has to be drawn at a new place.
                host->advance(0.05);
                const auto key = screen->documentLibrary().enterFolderFromCloud(1, "Attic", 0);
                ASSERT_TRUE(key);
                screen->cloudSide().folderArrived(*key, 1);
            } },
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        openLibrary("iphone-x", 30);
        // Run ahead of the comparison, so a fault counted below belongs to the walk itself.
        road.before();
        host->checkFramesAgainstWholeRedraw();
        road.walk();
        // The joined name lives until the call has returned, which keeps the pointer from c_str
        // valid throughout.
        expectFramesAsWholeRedraws((std::string("filemanager-frames-") + road.name + ".png").c_str());
    }
}

} // namespace
