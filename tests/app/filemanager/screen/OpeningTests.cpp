/*
 * Opens folders and search results in the file manager screen and checks what the screen then
 * shows: title, band, add arrow, page and opened document. The tests drive the screen by its own
 * calls and move its animations on with host->advance, so one check before an advance and one
 * after it pin down how long a change takes. Folders go by number, the same number serving
 * openFolderByKey and the second argument of openSearchItem. Each test calls openLibrary before it
 * touches the screen. The fixture's two helpers read and clear the add arrow, which three of the
 * tests examine.
 */
#include "app/foundation/FMSDCont.h"
#include "kit/foundation/Text.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Device.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/support/Artefacts.h"

#include <cmath>
#include <utility>

namespace {

class OpeningTest : public BrowsingTest {
protected:
    // Tells a bounce by the animation stored under its key, not by the arrow's position, so the
    // answer holds at whatever point of the bounce it is asked.
    bool arrowBounces() { return screen->animatedArrow().layer().animationForKey("arrowAnimation") != nullptr; }

    // Puts the arrow back to unseen and still, so that whatever a test finds afterwards was done
    // by its next showTapToAddButton and not left over from an earlier one.
    void resetArrow()
    {
        screen->animatedArrow().setAlpha(0);
        screen->animatedArrow().layer().removeAllAnimations();
    }
};

TEST_F(OpeningTest, TheToolBarTitleNamesTheOpenFolderAndLocalGivesTheApplicationTitle)
{
    openLibrary();
    struct Case {
        const char* name;
        std::int64_t key;
        std::string title;
    };
    // The order matters a little: Local comes after "Kitchen", so its row also proves that a
    // folder's name gives way to the application title.
    const Case cases[] = {
        { "Shared root", 2, "Shared" },
        { "sub-folder", 3, "Kitchen" },
        { "Local root", 1, FMSDCont::shared().mainApplicationTitle() },
        { "folder off the bar", 5, "Drawers" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openFolderByKey(c.key);
        // Stops here when no folder is open, because the next lines dereference it.
        ASSERT_TRUE(screen->folder());
        EXPECT_EQ(screen->folder()->xmlKey(), c.key);
        EXPECT_EQ(screen->toolbar().title(), c.title);
    }
}

TEST_F(OpeningTest, TheBandsMiddlePieceCrossFadesQuicklyTowardsARootAndSlowlyAwayFromOne)
{
    openLibrary();
    auto& piece = screen->bandMiddlePiece();
    const auto rootPiece = FMSDCont::shared().imageNamedCached("fm_nogaM_root.png");
    const auto folderPiece = FMSDCont::shared().imageNamedCached("fm_nogaM.png");
    EXPECT_EQ(piece.image(), rootPiece);

    screen->openSearchItem(-1, 3);
    // Going away from a root, the new piece fades in as a subview on top while the view keeps its
    // old image. When the fade ends, the subview goes and the view takes the new image. The checks
    // at 0.4 s and 0.6 s place that end between them.
    ASSERT_EQ(piece.subviews().size(), 1u);
    host->advance(0.4);
    EXPECT_EQ(piece.subviews().size(), 1u) << "still fading in after 0.4 s";
    EXPECT_EQ(piece.image(), rootPiece);
    host->advance(0.2);
    EXPECT_TRUE(piece.subviews().empty());
    EXPECT_EQ(piece.image(), folderPiece);

    // Another sub-folder leaves the piece alone.
    screen->openSearchItem(-1, 4);
    EXPECT_TRUE(piece.subviews().empty());

    screen->openSearchItem(-1, 1);
    // Towards a root the roles are swapped: the view takes the root image at once and the subview
    // holds the old piece while it fades out. This fade is over within 0.15 s, against more than
    // 0.4 s the other way.
    EXPECT_EQ(piece.image(), rootPiece) << "switched at once under the fading old piece";
    ASSERT_EQ(piece.subviews().size(), 1u);
    host->advance(0.15);
    EXPECT_TRUE(piece.subviews().empty());
}

TEST_F(OpeningTest, TheAddArrowShowsInAnEmptyFolderUnlessSomethingStandsInTheWay)
{
    openLibrary();
    openFolderByKey(4); // "Walls" is empty
    EXPECT_DOUBLE_EQ(screen->animatedArrow().alpha(), 1);
    EXPECT_TRUE(arrowBounces());

    const double w = FMSDCont::shared().screenWidth();
    // One plain view stands for each of the panels, since its mere presence in the screen's
    // pointer has to keep the arrow away.
    auto panel = std::make_shared<kit::View>();
    struct Case {
        const char* name;
        std::function<void()> block;
        std::function<void()> unblock;
    };
    // Each row pairs a state that keeps the arrow away with the step that lifts it. An unblock
    // must restore the empty folder as it was, because the next row starts from there. The lambdas
    // look up screen->folder() when they run, so they act on the folder open at that moment.
    const Case cases[] = {
        { "list scrolled up to its panel", [&] { screen->setDisplayType(1); }, [&] { screen->setDisplayType(0); } },
        { "search page showing",
            [&] {
                // Offset w is the folder's first page, so being a single point short of it already
                // counts as having the search page in view.
                screen->filesView().setContentOffset({ w - 1, 0 });
            },
            [&] {
                screen->filesView().setContentOffset({ w, 0 });
            } },
        { "tutorial", [&] { screen->connectionTutorialsView() = panel; },
            [&] { screen->connectionTutorialsView().reset(); } },
        { "edit state", [&] { screen->toolbar().setState(FMToolbar::kEdit); },
            [&] { screen->toolbar().setState(FMToolbar::kNormal); } },
        { "password shade", [&] { screen->passwordShadeView() = panel; },
            [&] { screen->passwordShadeView().reset(); } },
        { "cloud sign-in", [&] { screen->koofrLoginPanel() = panel; }, [&] { screen->koofrLoginPanel().reset(); } },
        { "cloud profile", [&] { screen->koofrUserSettingsPanel() = panel; },
            [&] { screen->koofrUserSettingsPanel().reset(); } },
        { "cloud links", [&] { screen->linksPanel() = panel; }, [&] { screen->linksPanel().reset(); } },
        { "read-only folder", [&] { screen->folder()->setPermissions(1); },
            [&] { screen->folder()->setPermissions(0); } },
        { "unsynchronised folder", [&] { screen->folder()->setPermissions(2); },
            [&] { screen->folder()->setPermissions(0); } },
        { "the Shared root", [&] { openFolderByKey(2); }, [&] { openFolderByKey(4); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.block();
        // Lets whatever the block started run out first, so that it can't touch the arrow after
        // the reset.
        host->advance(1);
        // With the arrow cleared beforehand, alpha 0 below means that showTapToAddButton declined
        // to show it, whether or not the block itself had hidden it.
        resetArrow();
        screen->showTapToAddButton();
        host->advance(1);
        EXPECT_DOUBLE_EQ(screen->animatedArrow().alpha(), 0);
        EXPECT_FALSE(arrowBounces());
        c.unblock();
        host->advance(1);
        resetArrow();
        screen->showTapToAddButton();
        host->advance(1);
        EXPECT_DOUBLE_EQ(screen->animatedArrow().alpha(), 1) << "shows again once unblocked";
    }
    // A folder with documents sends it away.
    openFolderByKey(1);
    // The last row left the arrow at alpha 1, so the 0 found here comes from opening this folder.
    // No time is advanced: the arrow has to be gone at once.
    EXPECT_DOUBLE_EQ(screen->animatedArrow().alpha(), 0);
}

TEST_F(OpeningTest, TheArrowBouncesOnceAndAHideUndoneWithinItsFadeKeepsTheBounce)
{
    openLibrary();
    openFolderByKey(4);
    resetArrow();
    screen->showTapToAddButton();
    const auto bounce = screen->animatedArrow().layer().animationForKey("arrowAnimation");
    ASSERT_TRUE(bounce);
    // A second show must leave the running animation in place. A new one under the same key would
    // start the bounce over and make the arrow jump.
    screen->showTapToAddButton();
    EXPECT_EQ(screen->animatedArrow().layer().animationForKey("arrowAnimation"), bounce);
    const auto* group = dynamic_cast<const kit::AnimationGroup*>(bounce.get());
    ASSERT_TRUE(group);
    EXPECT_DOUBLE_EQ(group->duration, 1.2);
    EXPECT_EQ(group->repeatCount, kit::Animation::kRepeatForever);
    ASSERT_EQ(group->animations.size(), 2u);
    const auto* down = dynamic_cast<const kit::BasicAnimation*>(group->animations[0].get());
    const auto* up = dynamic_cast<const kit::BasicAnimation*>(group->animations[1].get());
    ASSERT_TRUE(down && up);
    const double top = FMSDCont::shared().statusBarHeight();
    EXPECT_EQ(down->keyPath, "position.y");
    // The way down starts at the height where the way up ends, so the endless repeat joins without
    // a jump. The second half begins at 0.6 s, the middle of the 1.2 s group.
    EXPECT_EQ(down->fromValue, kit::AnimationValue(top + 80));
    EXPECT_EQ(up->toValue, kit::AnimationValue(top + 80));
    EXPECT_DOUBLE_EQ(up->beginTime, 0.6);
    host->advance(1);

    // The show comes 0.1 s into the hide's fade. The full second that follows gives the
    // interrupted hide time to finish, and its end must not strip the bounce from an arrow that is
    // wanted again.
    screen->hideTapToAddButton();
    host->advance(0.1);
    screen->showTapToAddButton();
    host->advance(1);
    EXPECT_EQ(screen->animatedArrow().layer().animationForKey("arrowAnimation"), bounce);
    EXPECT_DOUBLE_EQ(screen->animatedArrow().alpha(), 1);

    // Left alone, the same hide does take the bounce away within 0.3 s.
    screen->hideTapToAddButton();
    host->advance(0.3);
    EXPECT_FALSE(arrowBounces());
}

TEST_F(OpeningTest, TheBouncingArrowRedrawsOnlyTheAreaItSweeps)
{
    openLibrary();
    openFolderByKey(4);
    ASSERT_TRUE(arrowBounces());
    const double scale = kit::Device::scale();
    kit::Compositor window(kit::Application::shared().keyWindow(), scale);
    // The first update draws the window as it stands, so that later ones report just what changed
    // since.
    ASSERT_TRUE(window.update());
    // The bounce moves the arrow's centre between these heights; its width stays where it is.
    auto& arrow = screen->animatedArrow();
    // Only the x position and the size are used from this frame; the height on the screen is
    // worked out below from the ends of the bounce.
    const kit::Rect frame = arrow.convertRectToView(arrow.bounds(), nullptr);
    // The centre runs from 60 to 80 below the status bar, hence the extra 20 in the swept height.
    // With a status bar of 20 and an arrow 40 high, the area would start at 20 + 60 - 20 = 60 and
    // be 60 high, ending at 120, which is the lowest centre, 100, plus half the arrow.
    const double top = FMSDCont::shared().statusBarHeight() + 60 - frame.height() / 2;
    const kit::Rect swept = kit::Rect::make(frame.minX(), top, frame.width(), 20 + frame.height());
    // Drawn areas are counted in pixels, so the swept area is scaled to match and widened by 2
    // pixels on each side for edges that fall between pixels.
    const kit::Rect allowed = kit::AffineTransform::makeScale(scale, scale).apply(swept).insetBy(-2, -2);
    // A frame is drawn where the arrow moved a whole pixel, and only then.
    const auto pixelRow = [&] { return std::lround(arrow.layer().presentation().position.y * scale); };
    long row = pixelRow();
    int moves = 0;
    for (int step = 0; step < 72; ++step) { // one whole bounce at 60 frames a second
        SCOPED_TRACE(step);
        host->advance(1.0 / 60);
        // std::exchange stores the new row and returns the old one, so this compares the two. Both
        // calls of pixelRow give the same value because no time passes between them.
        const bool moved = pixelRow() != std::exchange(row, pixelRow());
        moves += moved;
        ASSERT_EQ(window.update(), moved);
        if (moved) {
            // The union equals the allowed area exactly when the drawn pixels lie inside it.
            EXPECT_EQ(window.drawnPixels().unite(allowed), allowed);
        }
    }
    // An arrow standing still would pass each step above, with nothing moved and nothing drawn, so
    // a least number of moves is asked for.
    EXPECT_GE(moves, 20) << "the arrow hardly moved";
    const auto png = window.surface().pngData();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "file-manager-idle-add-arrow.png");
}

TEST_F(OpeningTest, ASearchResultOpensItsFolderAndPagesToItsDocumentBeforeOpeningIt)
{
    openLibrary("iphone-x", 20);
    const double w = FMSDCont::shared().screenWidth();
    // Documents count from 1 here: with 12 tiles a page, document 10 is item 3 + 10 = 13, the
    // first on page 2.
    const auto perPage = FMSDCont::shared().numFilesInRow() * FMSDCont::shared().numRows();
    // The three folders come first, so document perPage - 2 is the first tile of page 2.
    const int onPageTwo = perPage - 2;
    openFolderByKey(3);
    // Folder 3 is open at this point, so the call has to change the folder as well as the page.
    screen->openSearchItem(onPageTwo, 1);
    EXPECT_EQ(screen->folder()->xmlKey(), 1);
    EXPECT_EQ(screen->pageControl().currentPage(), 2);
    // Its thumbnail has arrived, so the document can be opened.
    const auto document = paneDocument(onPageTwo);
    ASSERT_TRUE(document);
    document->setImage(kit::Image::fromPixels(2, 2, std::vector<std::uint8_t>(16, 255)));
    host->advance(0.1);
    EXPECT_TRUE(delegate->openedPaths.empty()) << "opened only once paged there";
    // Now 0.3 s after the search call, paging has ended and the document has been opened, exactly
    // once.
    host->advance(0.2);
    EXPECT_DOUBLE_EQ(screen->filesView().contentOffset().x, 2 * w);
    ASSERT_EQ(delegate->openedPaths.size(), 1u);
    EXPECT_TRUE(delegate->openedPaths.front().ends_with(kit::format("/Plan %d.qlf", onPageTwo)));

    // A missing document leaves the pane where it is.
    screen->openSearchItem(99, 1);
    host->advance(1);
    // Key 99 lies beyond the 20 documents asked for above, so nothing is paged to and the offset
    // stays that of page 2.
    EXPECT_DOUBLE_EQ(screen->filesView().contentOffset().x, 2 * w);

    // File key -1 opens the folder on its first page, coming from the search page.
    screen->openSearchItem(-1, 5);
    EXPECT_EQ(screen->folder()->xmlKey(), 5);
    // The page number is right at once, while the offset is checked after a second, when any
    // movement has ended.
    EXPECT_EQ(screen->filesView().page(), 1);
    host->advance(1);
    EXPECT_DOUBLE_EQ(screen->filesView().contentOffset().x, w);
}

} // namespace
