// The screen's roads drawn frame by frame as the host draws them: each frame, which redraws only
// what changed, shows what a whole redraw of the tree shows.
#include "app/foundation/FMSDCont.h"
#include "kit/ui/TextField.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/support/Artefacts.h"

#include <functional>
#include <gmock/gmock.h>

namespace {

using testing::IsEmpty;

class FramesTest : public BrowsingTest {
protected:
    void TearDown() override
    {
        if (host)
            kit::endEditing(host->window(), true);
        BrowsingTest::TearDown();
    }

    // Ends the road: no frame on it showed anything but a whole redraw, and its last screen is kept.
    void expectFramesAsWholeRedraws(const char* artefact)
    {
        host->advance(1);
        EXPECT_THAT(host->framesUnlikeWholeRedraw(), IsEmpty());
        const auto png = host->screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, artefact);
    }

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
    host->tap(panel.dateOrderButton());
    host->advance(0.5);
    host->tap(panel.nameOrderButton());
    expectFramesAsWholeRedraws("filemanager-frames-sort-by-date.png");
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
                const kit::Point middle = paneMiddle();
                host->swipe({ middle.x + 100, middle.y }, { middle.x - 100, middle.y });
                host->advance(1);
                host->swipe({ middle.x - 100, middle.y }, { middle.x + 100, middle.y });
            } },
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        openLibrary("iphone-x", 30);
        host->checkFramesAgainstWholeRedraw();
        road.walk();
        expectFramesAsWholeRedraws("filemanager-frames-row-lines.png");
    }
}

} // namespace
