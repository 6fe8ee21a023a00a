/*
 * Stacks sections down a running y and answers position queries from the stored bands. The
 * constructor does all the placing, and the lookups only read, so changed heights need a new
 * object.
 */
#include "kit/ui/TableLayout.h"

namespace kit {

TableLayout::TableLayout(std::vector<Section> specs, double sectionSpacing)
{
    // With a spacing of 18, a header of 20, two rows of 44 and a footer of 10, the header lies at
    // 18, the rows at 38 and 82, the footer at 126, and the height is 136.
    double y = 0;
    for (const auto& spec : specs) {
        Placed placed;
        y += sectionSpacing;
        placed.header = { y, spec.headerHeight };
        y += spec.headerHeight;
        for (double rowHeight : spec.rowHeights) {
            placed.rows.push_back({ y, rowHeight });
            y += rowHeight;
        }
        placed.footer = { y, spec.footerHeight };
        y += spec.footerHeight;
        sections.push_back(std::move(placed));
    }
    height = y;
}

int TableLayout::numberOfRows(int section) const
{
    if (section < 0 || section >= numberOfSections())
        return 0;
    return static_cast<int>(sections[static_cast<std::size_t>(section)].rows.size());
}

TableLayout::Band TableLayout::rowBand(IndexPath path) const
{
    // numberOfRows gives 0 for an unknown section, so this test also rejects a bad section before
    // it is used as an index.
    if (path.row < 0 || path.row >= numberOfRows(path.section))
        return {};
    return sections[static_cast<std::size_t>(path.section)].rows[static_cast<std::size_t>(path.row)];
}

TableLayout::Band TableLayout::headerBand(int section) const
{
    if (section < 0 || section >= numberOfSections())
        return {};
    return sections[static_cast<std::size_t>(section)].header;
}

TableLayout::Band TableLayout::footerBand(int section) const
{
    if (section < 0 || section >= numberOfSections())
        return {};
    return sections[static_cast<std::size_t>(section)].footer;
}

std::vector<IndexPath> TableLayout::rowsInBand(double top, double bottom) const
{
    std::vector<IndexPath> paths;
    for (int s = 0; s < numberOfSections(); ++s) {
        const auto& rows = sections[static_cast<std::size_t>(s)].rows;
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            const Band& band = rows[static_cast<std::size_t>(r)];
            // Rows that merely touch an edge of the band are left out. The height test drops
            // hidden rows, which could otherwise pass when they lie inside the band.
            if (band.height > 0 && band.y < bottom && band.y + band.height > top)
                paths.push_back({ s, r });
        }
    }
    return paths;
}

bool TableLayout::rowAt(double y, IndexPath& path) const
{
    for (int s = 0; s < numberOfSections(); ++s) {
        const auto& rows = sections[static_cast<std::size_t>(s)].rows;
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            const Band& band = rows[static_cast<std::size_t>(r)];
            // A y on a shared edge belongs to the lower row. Headers, footers and gaps match
            // nothing and leave path untouched.
            if (y >= band.y && y < band.y + band.height) {
                path = { s, r };
                return true;
            }
        }
    }
    return false;
}

} // namespace kit
