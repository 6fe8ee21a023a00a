/*
 * Checks the vertical arithmetic of a table and the store of reusable items, both without any
 * view. The layout tests build two sections with twoSections() and ask for bands, each a start and
 * a height, and for the rows found at given positions.
 */
#include "kit/ui/ReusePool.h"
#include "kit/ui/TableLayout.h"

#include <gtest/gtest.h>

using kit::IndexPath;
using kit::TableLayout;

namespace {

// Each section is given as header height, footer height and row heights.
TableLayout twoSections(double spacing)
{
    return TableLayout({ { 20, 10, { 44, 44, 60 } }, { 0, 0, { 44 } } }, spacing);
}

} // namespace

TEST(TableLayout, PlacesHeadersRowsAndFootersInOrder)
{
    struct Case {
        const char* name;
        double spacing;
        TableLayout::Band header0, row02, footer0, row10;
        double height;
    };
    // With spacing 35 the first section starts at 35 and its footer ends at 213; another 35 puts
    // the next row at 248, and its 44 points end the content at 292.
    const Case cases[] = {
        { "plain", 0, { 0, 20 }, { 108, 60 }, { 168, 10 }, { 178, 44 }, 222 },
        { "grouped spacing above each section", 35, { 35, 20 }, { 143, 60 }, { 203, 10 }, { 248, 44 }, 292 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TableLayout layout = twoSections(c.spacing);
        EXPECT_EQ(layout.headerBand(0), c.header0);
        EXPECT_EQ(layout.rowBand({ 0, 2 }), c.row02);
        EXPECT_EQ(layout.footerBand(0), c.footer0);
        EXPECT_EQ(layout.rowBand({ 1, 0 }), c.row10);
        EXPECT_DOUBLE_EQ(layout.contentHeight(), c.height);
    }
    const TableLayout layout = twoSections(0);
    // Rows and sections that do not exist give an empty band or a count of zero.
    EXPECT_EQ(layout.rowBand({ 0, 3 }), TableLayout::Band {});
    EXPECT_EQ(layout.rowBand({ 2, 0 }), TableLayout::Band {});
    EXPECT_EQ(layout.numberOfRows(5), 0);
}

TEST(TableLayout, FindsRowsInAVisibleBand)
{
    const TableLayout layout = twoSections(0);
    EXPECT_EQ(layout.rowsInBand(0, 20), std::vector<IndexPath> {});
    EXPECT_EQ(layout.rowsInBand(60, 110), (std::vector<IndexPath> { { 0, 0 }, { 0, 1 }, { 0, 2 } }));
    EXPECT_EQ(layout.rowsInBand(165, 300), (std::vector<IndexPath> { { 0, 2 }, { 1, 0 } }));
    IndexPath path;
    // Row 0 covers 20 to 64. A band's end is exclusive, so 64 belongs to row 1.
    EXPECT_TRUE(layout.rowAt(64, path));
    EXPECT_EQ(path, (IndexPath { 0, 1 }));
    EXPECT_FALSE(layout.rowAt(170, path)); // the footer
}

TEST(ReusePool, HandsBackOnlyItemsOfTheSameIdentifier)
{
    kit::ReusePool<int> pool;
    auto a = std::make_shared<int>(1);
    auto b = std::make_shared<int>(2);
    pool.put("cell", a);
    pool.put("header", b);
    EXPECT_EQ(pool.take("other"), nullptr);
    EXPECT_EQ(pool.take("cell"), a);
    // Taking an item removes it from the pool.
    EXPECT_EQ(pool.take("cell"), nullptr);
    EXPECT_EQ(pool.count("header"), 1u);
}
