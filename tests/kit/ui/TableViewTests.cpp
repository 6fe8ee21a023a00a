/*
 * Shows a TableView on a test host and checks its geometry, its reuse of cells, selection by
 * touch, reloading and animated height changes. The data sources number their rows through the
 * cell labels, so a cell's text tells which row it was last filled for. Rows also counts the cells
 * it has to make, and Growing counts how often it is asked for one; these counters show whether
 * the table reuses or keeps cells. A table needs its data source and delegate in place before
 * reloadData(), which reads from them.
 */
#include "Finger.h"
#include "kit/ui/TableView.h"

#include <gtest/gtest.h>

using kit::IndexPath;
using kit::Rect;
using kit::TableView;
using kit::TableViewCell;

namespace {

// A long list of numbered rows in two sections; counts the cells it had to make.
class Rows final : public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    int numberOfSectionsInTableView(TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(TableView&, int section) override { return section == 0 ? 3 : 200; }
    // Tries the reuse queue first, so made rises only when no spare cell is waiting. The label is
    // set on both paths because a reused cell still carries the text of its former row.
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, IndexPath path) override
    {
        auto cell = table.dequeueReusableCell("Row");
        if (!cell) {
            cell = std::make_shared<TableViewCell>("Row");
            ++made;
        }
        cell->textLabel().setText(std::to_string(path.section) + ":" + std::to_string(path.row));
        return cell;
    }
    // An empty title gives the section no header at all: the rows of section 1 start directly at
    // 22 + 180 = 202.
    std::string tableViewTitleForHeaderInSection(TableView&, int section) override
    {
        return section == 0 ? "Favourites" : "";
    }
    // No value leaves the height to the table, which uses 44 points for the rows of section 1.
    std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, IndexPath path) override
    {
        if (path.section == 0)
            return 60.0;
        return std::nullopt;
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath path) override { selected.push_back(path); }

    int made = 0;
    std::vector<IndexPath> selected;
};

class TableViewTest : public testing::Test {
protected:
    TableViewTest()
    {
        host.show(root);
        root->addSubview(table);
        table->setDataSource(rows);
        table->setDelegate(rows);
        table->reloadData();
    }

    kit::TestHost host { "iphone-8" };
    std::shared_ptr<kit::View> root = std::make_shared<kit::View>(Rect::make(0, 0, 320, 480));
    std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect::make(0, 0, 320, 480));
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    test::Finger finger { host };
};

// A row without a cell gives "none", so a comparison fails with a readable text instead of
// following a null pointer.
std::string textOf(const std::shared_ptr<TableViewCell>& cell)
{
    return cell ? cell->textLabel().text() : "none";
}

} // namespace

TEST_F(TableViewTest, LaysOutHeadersFixedAndPerRowHeights)
{
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(1), 200);
    // Header 22, three rows of 60, then rows of 44 from 202.
    EXPECT_EQ(table->rectForRowAtIndexPath({ 0, 0 }), Rect::make(0, 22, 320, 60));
    EXPECT_EQ(table->rectForRowAtIndexPath({ 1, 2 }), Rect::make(0, 202 + 88, 320, 44));
    EXPECT_DOUBLE_EQ(table->contentSize().height, 22 + 180 + 200 * 44);
    EXPECT_EQ(textOf(table->cellForRowAtIndexPath({ 0, 1 })), "0:1");
    // y = 210 lies in the band from 202 to 246, the first row of section 1.
    EXPECT_EQ(table->indexPathForRowAtPoint({ 10, 210 }), (IndexPath { 1, 0 }));
}

TEST_F(TableViewTest, ScrollingReusesCellsInsteadOfMakingNewOnes)
{
    const int firstScreen = rows->made;
    // The first section ends at 202, and the 278 points left of 480 take part or all of seven rows
    // of 44. That makes ten cells; the limit leaves room for a few spare ones.
    EXPECT_LE(firstScreen, 12);
    // Passes over more than a hundred rows in steps of 100 points. Without reuse the count of
    // cells made would grow with them; here at most two more are allowed.
    for (double y = 0; y < 5000; y += 100)
        table->setContentOffset({ 0, y });
    EXPECT_LE(rows->made, firstScreen + 2);
    const auto visible = table->indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    for (const auto& path : visible) {
        const auto cell = table->cellForRowAtIndexPath(path);
        // A reused cell must have been both filled and placed afresh for its new row, so text and
        // frame are checked together.
        EXPECT_EQ(textOf(cell), std::to_string(path.section) + ":" + std::to_string(path.row));
        EXPECT_EQ(cell->frame(), table->rectForRowAtIndexPath(path));
    }
    EXPECT_LE(visible.size(), 13u);
}

TEST_F(TableViewTest, TapSelectsARowButAScrollDoesNot)
{
    // y = 30 falls in the first row, which covers 22 to 82.
    host.tap({ 100, 30 });
    EXPECT_EQ(rows->selected, std::vector<IndexPath> { (IndexPath { 0, 0 }) });
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath { 0, 0 }));
    EXPECT_TRUE(table->cellForRowAtIndexPath({ 0, 0 })->selected());

    // The finger goes down on a row and then moves 150 points. The table scrolls, and the
    // selection made by the tap above stays the only one.
    host.drag({ { 100, 300 }, { 100, 150 } }, 10 * 0.02);
    host.advance(10);
    EXPECT_EQ(rows->selected.size(), 1u);
    EXPECT_GT(table->contentOffset().y, 100);

    table->deselectRowAtIndexPath({ 0, 0 }, false);
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

TEST_F(TableViewTest, ReloadAsksAgainAndSeparatorsFollowTheStyle)
{
    // Separators are recognised among the table's direct subviews by their height of exactly half
    // a point, so a change of that thickness has to be followed here.
    auto countSeparators = [this] {
        int lines = 0;
        for (const auto& view : table->subviews()) {
            if (view->frame().height() == 0.5)
                ++lines;
        }
        return lines;
    };
    EXPECT_GT(countSeparators(), 5);
    // The lines are counted again only after a reload, which also has to bring back the cells with
    // their texts.
    table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::none);
    table->reloadData();
    EXPECT_EQ(countSeparators(), 0);
    EXPECT_EQ(textOf(table->cellForRowAtIndexPath({ 0, 2 })), "0:2");
}

namespace {

// Three rows; row heights come from a table the test changes.
class Growing final : public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    // The number of sections is not overridden; the default is a single one, as the content height
    // of 250 + 60 + 60 = 370 further down confirms.
    int tableViewNumberOfRowsInSection(TableView&, int) override { return 3; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, IndexPath path) override
    {
        ++asked;
        auto cell = table.dequeueReusableCell("Row");
        if (!cell)
            cell = std::make_shared<TableViewCell>("Row");
        cell->textLabel().setText(std::to_string(path.row));
        return cell;
    }
    std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, IndexPath path) override
    {
        return heights[static_cast<std::size_t>(path.row)];
    }

    // One entry per row, indexed without a bounds check, so it has to stay as long as the row
    // count above.
    std::vector<double> heights { 60, 60, 60 };
    int asked = 0;
};

} // namespace

TEST(TableViewUpdates, ARowGrowsAndTheRowsBelowMoveInOneAnimationKeepingTheirCells)
{
    kit::TestHost host { "iphone-8" };
    auto table = std::make_shared<TableView>(Rect::make(0, 0, 320, 480));
    auto rows = std::make_shared<Growing>();
    host.show(table);
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->reloadData();
    // Kept as pointers so that the later checks can tell the very same cell from a new one with
    // equal text.
    const auto first = table->cellForRowAtIndexPath({ 0, 0 });
    const auto third = table->cellForRowAtIndexPath({ 0, 2 });
    const int asked = rows->asked;

    // The table does not notice this by itself. The empty pair of update calls below makes it ask
    // for the heights again.
    rows->heights[0] = 250;
    table->beginUpdates();
    table->endUpdates();
    EXPECT_EQ(rows->asked, asked) << "cells in view are kept, not asked for again";
    EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 0 }), first);
    EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 2 }), third);
    const double width = table->bounds().width();
    // The frames take their final values at once, with the third row at 250 + 60 = 310. Only the
    // presentation layer moves over time.
    EXPECT_EQ(first->frame(), Rect::make(0, 0, width, 250));
    EXPECT_EQ(third->frame(), Rect::make(0, 310, width, 60));
    EXPECT_DOUBLE_EQ(table->contentSize().height, 370);
    // On screen the third row starts where it was and moves down with the first one's growth.
    EXPECT_NEAR(third->layer().presentation().position.y, 150, 1e-6);
    // A layer's position is its centre, so the third row travels from 120 + 30 = 150 to 310 + 30 =
    // 340 on screen.
    host.advance(TableView::kUpdateAnimationDuration / 2);
    const double halfway = third->layer().presentation().position.y;
    EXPECT_GT(halfway, 150);
    EXPECT_LT(halfway, 340);
    // Together with the half above this goes past the end of the animation, so the row has
    // arrived.
    host.advance(TableView::kUpdateAnimationDuration);
    EXPECT_NEAR(third->layer().presentation().position.y, 340, 1e-6);

    // Shrinking back moves it up again; nested calls apply once, at the outermost end.
    rows->heights[0] = 60;
    table->beginUpdates();
    table->beginUpdates();
    table->endUpdates();
    // The inner end leaves the old layout standing. Only the outer one applies the new height and
    // moves the row to 60 + 60 = 120.
    EXPECT_EQ(third->frame().minY(), 310);
    table->endUpdates();
    EXPECT_EQ(third->frame().minY(), 120);
}
