#pragma once

#include "kit/ui/ReusePool.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableLayout.h"
#include "kit/ui/TableViewCell.h"

#include <map>
#include <optional>

namespace kit {

class TableView;

enum class TableViewStyle { plain = 0, grouped = 1 };
enum class TableViewCellSeparatorStyle { none = 0, singleLine = 1 };
enum class TableViewScrollPosition { none = 0, top = 1, middle = 2, bottom = 3 };

// Where a table's rows come from.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int tableViewNumberOfRowsInSection(TableView&, int section) = 0;
    // Should reuse a cell through `dequeueReusableCell` when one is waiting.
    virtual std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, IndexPath path) = 0;
    // A non-empty title gives the section a header (or footer) in the table's own look.
    virtual std::string tableViewTitleForHeaderInSection(TableView&, int) { return {}; }
    virtual std::string tableViewTitleForFooterInSection(TableView&, int) { return {}; }
};

// What a table asks and tells beyond its rows; it also hears the table's scrolling. An answer of
// none from a height question means the table's own height for that kind.
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, IndexPath) { return std::nullopt; }
    virtual std::optional<double> tableViewHeightForHeaderInSection(TableView&, int) { return std::nullopt; }
    virtual std::optional<double> tableViewHeightForFooterInSection(TableView&, int) { return std::nullopt; }
    virtual std::shared_ptr<View> tableViewViewForHeaderInSection(TableView&, int) { return nullptr; }
    virtual std::shared_ptr<View> tableViewViewForFooterInSection(TableView&, int) { return nullptr; }
    virtual void tableViewWillDisplayCell(TableView&, TableViewCell&, IndexPath) { }
    virtual void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath) { }
};

// A vertical list of rows in sections, plain or grouped, with headers and footers. Only the rows
// in view have cells: as the table scrolls, cells that leave are set aside by reuse identifier
// and the data source gets them back for the rows that come in. `reloadData` asks everything
// anew. A tap on a row (one the scroll did not take over) selects it and tells the delegate.
// Thread: main.
class TableView : public ScrollView {
public:
    static constexpr double kDefaultRowHeight = 44;

    explicit TableView(Rect frame = {}, TableViewStyle style = TableViewStyle::plain);

    TableViewStyle style() const { return tableStyle; }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource) { source = std::move(dataSource); }
    // Also the scroll delegate.
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

    double rowHeight() const { return fixedRowHeight; }
    void setRowHeight(double height);
    double sectionHeaderHeight() const { return headerHeight; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return footerHeight; }
    void setSectionFooterHeight(double height);
    TableViewCellSeparatorStyle separatorStyle() const { return separators; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    const Color& separatorColor() const { return separatorTint; }
    void setSeparatorColor(Color color);
    bool allowsSelection() const { return selectable; }
    void setAllowsSelection(bool allows) { selectable = allows; }

    void reloadData();
    // Changes of row heights, animated: between the two calls the data source and delegate may
    // change heights (not the number of rows); `endUpdates` asks the heights anew and the changed
    // rows grow or shrink while the rows below move, in one animation. Cells in view stay as they
    // are. The calls nest; the outermost end applies.
    void beginUpdates();
    void endUpdates();
    static constexpr double kUpdateAnimationDuration = 0.3;
    // A cell set aside with that identifier, or none; the data source makes a new one then.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);

    int numberOfSections() const { return layout.numberOfSections(); }
    int numberOfRowsInSection(int section) const { return layout.numberOfRows(section); }
    Rect rectForRowAtIndexPath(IndexPath path) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;
    // The cell of a row in view, or none.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath path) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;

    std::optional<IndexPath> indexPathForSelectedRow() const { return selectedRow; }
    void selectRowAtIndexPath(std::optional<IndexPath> path, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(IndexPath path, bool animated);
    void scrollToRowAtIndexPath(IndexPath path, TableViewScrollPosition position, bool animated);

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

protected:
    void contentOffsetDidChange() override;

private:
    std::shared_ptr<TableViewDelegate> tableDelegate() const { return delegateLink.lock(); }
    double sectionSpacing() const;
    void rebuildLayout();
    void tile();
    void placeSupplements();
    std::shared_ptr<View> makeSupplement(int section, bool header);
    void clearRows();
    void setHighlightedRow(std::optional<IndexPath> path);

    TableViewStyle tableStyle;
    std::weak_ptr<TableViewDataSource> source;
    std::weak_ptr<TableViewDelegate> delegateLink;
    TableLayout layout;
    double fixedRowHeight = kDefaultRowHeight;
    double headerHeight = 22;
    double footerHeight = 22;
    TableViewCellSeparatorStyle separators = TableViewCellSeparatorStyle::singleLine;
    Color separatorTint = Color::white(0.78);
    bool selectable = true;
    bool loaded = false;
    int updateDepth = 0;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible;
    std::map<IndexPath, std::shared_ptr<View>> separatorLines;
    // Every section's header and footer view (sections are few), headers keyed by section and
    // footers by -1 - section.
    std::map<int, std::shared_ptr<View>> supplements;
    ReusePool<TableViewCell> pool;
    std::optional<IndexPath> selectedRow;
    std::optional<IndexPath> highlightedRow;
};

} // namespace kit
