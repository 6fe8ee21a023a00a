#pragma once

#include <cstddef>
#include <vector>

namespace kit {

// A row's place in a table: its section and its row within the section.
struct IndexPath {
    int section = 0;
    int row = 0;

    auto operator<=>(const IndexPath&) const = default;
};

// The vertical arrangement of a table's sections, headers, rows and footers, without views: where
// each piece lies, how tall the content is and which rows a visible band shows. Thread: any
// (value).
class TableLayout final {
public:
    struct Section {
        double headerHeight = 0;
        double footerHeight = 0;
        std::vector<double> rowHeights;
    };

    TableLayout() = default;
    // `sectionSpacing` is the gap above every section (the grouped style's breathing space).
    TableLayout(std::vector<Section> sections, double sectionSpacing);

    int numberOfSections() const { return static_cast<int>(sections.size()); }
    int numberOfRows(int section) const;
    double contentHeight() const { return height; }

    // Tops and heights in content coordinates; the empty band for a path outside the table.
    struct Band {
        double y = 0;
        double height = 0;
        bool operator==(const Band&) const = default;
    };
    Band rowBand(IndexPath path) const;
    Band headerBand(int section) const;
    Band footerBand(int section) const;

    // Rows that overlap [top, bottom), in order.
    std::vector<IndexPath> rowsInBand(double top, double bottom) const;
    // The row under `y`, if any.
    bool rowAt(double y, IndexPath& path) const;

private:
    struct Placed {
        Band header;
        Band footer;
        std::vector<Band> rows;
    };

    std::vector<Placed> sections;
    double height = 0;
};

} // namespace kit
