/*
 * Shows a table in a scroll view, holding cells only for the rows in view. rebuildLayout asks the
 * data source and delegate for counts, heights, headers and footers and builds a TableLayout; tile
 * compares the rows inside the bounds with the visible cells, pools those that left and requests
 * new ones. A changed content offset runs tile, reloadData empties the rows and rebuilds, and
 * endUpdates rebuilds around the cells already shown so that it can animate them. Nothing is tiled
 * until reloadData has run once.
 */
#include "kit/ui/TableView.h"

#include "kit/ui/Touch.h"

#include <algorithm>

namespace kit {

namespace {

    constexpr double kGroupedSectionSpacing = 18;
    constexpr double kSeparatorInset = 15;
    constexpr double kSeparatorThickness = 0.5;

    // Headers and footers share one map: headers use 0, 1, 2 and footers -1, -2, -3. The offset of
    // one keeps the footer of section 0 apart from its header.
    int footerKey(int section)
    {
        return -1 - section;
    }

} // namespace

TableView::TableView(Rect frame, TableViewStyle style)
    : ScrollView(frame)
    , tableStyle(style)
{
    setBackgroundColor(style == TableViewStyle::grouped ? Color::rgb255(239, 239, 244) : Color::white());
    setAlwaysBounceVertical(true);
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate)
{
    // The copy comes first, as the move below empties the parameter.
    delegateLink = delegate;
    ScrollView::setDelegate(std::move(delegate));
}

void TableView::setRowHeight(double height)
{
    fixedRowHeight = height;
    // Heights are fixed into the layout when it is built, so a loaded table must rebuild; before
    // that, storing the value is enough.
    if (loaded)
        reloadData();
}

void TableView::setSectionHeaderHeight(double height)
{
    headerHeight = height;
    if (loaded)
        reloadData();
}

void TableView::setSectionFooterHeight(double height)
{
    footerHeight = height;
    if (loaded)
        reloadData();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style)
{
    separators = style;
    setNeedsLayout();
}

void TableView::setSeparatorColor(Color color)
{
    separatorTint = std::move(color);
    // Recolours the lines on screen; later ones take the stored colour when tile makes them.
    for (auto& [path, line] : separatorLines)
        line->setBackgroundColor(separatorTint);
}

double TableView::sectionSpacing() const
{
    return tableStyle == TableViewStyle::grouped ? kGroupedSectionSpacing : 0;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier)
{
    // The result may be null, and the caller then has to make a cell itself.
    auto cell = pool.take(identifier);
    if (cell)
        cell->prepareForReuse();
    return cell;
}

void TableView::clearRows()
{
    // Cells go into the pool without selection or highlight, so the next row to use them does not
    // inherit the marks. The table's own selectedRow is kept.
    for (auto& [path, cell] : visible) {
        cell->removeFromSuperview();
        cell->setSelected(false);
        cell->setHighlighted(false);
        pool.put(cell->reuseIdentifier(), cell);
    }
    visible.clear();
    for (auto& [path, line] : separatorLines)
        line->removeFromSuperview();
    separatorLines.clear();
}

std::shared_ptr<View> TableView::makeSupplement(int section, bool header)
{
    auto listener = tableDelegate();
    auto data = source.lock();
    if (listener) {
        // A view from the delegate wins over a title from the data source; with neither, the
        // result is null.
        if (auto custom = header ? listener->tableViewViewForHeaderInSection(*this, section)
                                 : listener->tableViewViewForFooterInSection(*this, section))
            return custom;
    }
    const std::string title = !data ? std::string()
        : header                    ? data->tableViewTitleForHeaderInSection(*this, section)
                                    : data->tableViewTitleForFooterInSection(*this, section);
    if (title.empty())
        return nullptr;
    auto band = std::make_shared<View>();
    const bool grouped = tableStyle == TableViewStyle::grouped;
    band->setBackgroundColor(grouped ? Color::clear() : Color::rgb255(247, 247, 247));
    band->setOpaque(!grouped);
    // The label has no size yet; placeSupplements gives it one when the band is placed.
    auto label = std::make_shared<Label>(Rect::make(kSeparatorInset, 0, 0, 0));
    label->setText(title);
    label->setFont(grouped ? Font::systemFont(13) : Font::boldSystemFont(15));
    label->setTextColor(grouped ? Color::white(0.43) : Color::black());
    // The tag by which placeSupplements finds this label again.
    label->setTag(1);
    band->addSubview(label);
    return band;
}

void TableView::rebuildLayout()
{
    auto data = source.lock();
    auto listener = tableDelegate();
    // The old views must leave the screen before the map is cleared, as the table then no longer
    // has them to remove.
    for (auto& [key, view] : supplements)
        view->removeFromSuperview();
    supplements.clear();
    std::vector<TableLayout::Section> sections;
    // Without a data source the table has no sections, and negative counts are treated as zero.
    const int sectionCount = data ? std::max(0, data->numberOfSectionsInTableView(*this)) : 0;
    for (int s = 0; s < sectionCount; ++s) {
        TableLayout::Section section;
        const int rows = std::max(0, data->tableViewNumberOfRowsInSection(*this, s));
        for (int r = 0; r < rows; ++r) {
            std::optional<double> height;
            if (listener)
                height = listener->tableViewHeightForRowAtIndexPath(*this, { s, r });
            // A delegate that gives no height leaves the row at fixedRowHeight. A negative height
            // becomes 0, which hides the row.
            section.rowHeights.push_back(std::max(0.0, height.value_or(fixedRowHeight)));
        }
        for (bool header : { true, false }) {
            auto view = makeSupplement(s, header);
            std::optional<double> height;
            if (listener)
                height = header ? listener->tableViewHeightForHeaderInSection(*this, s)
                                : listener->tableViewHeightForFooterInSection(*this, s);
            // The delegate's height comes first, then the default if there is a view, otherwise 0.
            // A section without a title thus takes no header space, while a delegate height of 10
            // reserves 10 points even with no view.
            const double shown = height.value_or(view ? (header ? headerHeight : footerHeight) : 0);
            (header ? section.headerHeight : section.footerHeight) = std::max(0.0, shown);
            if (view && shown > 0)
                supplements[header ? s : footerKey(s)] = view;
        }
        sections.push_back(std::move(section));
    }
    layout = TableLayout(std::move(sections), sectionSpacing());
    setContentSize({ bounds().width(), layout.contentHeight() });
}

void TableView::reloadData()
{
    // Must be set before tile, which returns at once while it is false.
    loaded = true;
    clearRows();
    rebuildLayout();
    // The selection is kept by position, not by content, and is dropped if that position is now
    // missing or has no height.
    if (selectedRow && layout.rowBand(*selectedRow).height <= 0)
        selectedRow.reset();
    highlightedRow.reset();
    placeSupplements();
    tile();
}

void TableView::beginUpdates()
{
    ++updateDepth;
}

void TableView::endUpdates()
{
    // Only the outermost call does the work: at depth 2 this returns with 1 left, and the next
    // call goes on. A call with no matching beginUpdates also goes on.
    if (updateDepth > 0 && --updateDepth > 0)
        return;
    if (!loaded)
        return;
    // The frames are recorded before the rebuild, because tile overwrites them. Cells still in
    // view are kept and not requested again, so this changes positions, not cell contents.
    std::map<IndexPath, Rect> before;
    for (const auto& [path, cell] : visible)
        before[path] = cell->frame();
    std::map<IndexPath, Rect> linesBefore;
    for (const auto& [path, line] : separatorLines)
        linesBefore[path] = line->frame();
    rebuildLayout();
    placeSupplements();
    // Rows coming into view are placed at once; those already shown start where they were.
    tile();
    // Each entry holds a view's final frame while the view itself is put back at its old one, so
    // the animation has both ends. A row pushed from y 132 to 176 starts at 132 again and slides
    // down.
    std::vector<std::pair<std::shared_ptr<View>, Rect>> moves;
    for (const auto& [path, cell] : visible) {
        if (auto old = before.find(path); old != before.end()) {
            moves.emplace_back(cell, cell->frame());
            cell->setFrame(old->second);
        }
    }
    for (const auto& [path, line] : separatorLines) {
        if (auto old = linesBefore.find(path); old != linesBefore.end()) {
            moves.emplace_back(line, line->frame());
            line->setFrame(old->second);
        }
    }
    View::animate(kUpdateAnimationDuration, [&] {
        for (const auto& [view, frame] : moves)
            view->setFrame(frame);
    });
}

Rect TableView::rectForRowAtIndexPath(IndexPath path) const
{
    const auto band = layout.rowBand(path);
    // Missing and hidden rows both give the empty rectangle, which scrollToRowAtIndexPath uses as
    // its sign to do nothing.
    if (band.height <= 0)
        return {};
    return Rect::make(0, band.y, bounds().width(), band.height);
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) const
{
    IndexPath path;
    if (!layout.rowAt(point.y, path))
        return std::nullopt;
    return path;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(IndexPath path) const
{
    auto found = visible.find(path);
    return found == visible.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const
{
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (const auto& [path, cell] : visible)
        cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const
{
    std::vector<IndexPath> paths;
    for (const auto& [path, cell] : visible)
        paths.push_back(path);
    return paths;
}

void TableView::placeSupplements()
{
    const double width = bounds().width();
    for (auto& [key, view] : supplements) {
        // The footer formula is its own inverse: key -3 gives section 2.
        const int section = key >= 0 ? key : -1 - key;
        const auto band = key >= 0 ? layout.headerBand(section) : layout.footerBand(section);
        view->setFrame(Rect::make(0, band.y, width, band.height));
        // Tag 1 and a single subview mark the band built by makeSupplement; a custom view with
        // several subviews keeps its own arrangement.
        if (auto* label = view->viewWithTag(1); label && view->subviews().size() == 1)
            label->setFrame(Rect::make(kSeparatorInset, 0, width - 2 * kSeparatorInset, band.height));
        // This runs on each layout pass, so a view already in place is not added again.
        if (view->superview() != this)
            addSubview(view);
    }
}

void TableView::tile()
{
    if (!loaded)
        return;
    const Rect shown = bounds();
    const double top = shown.minY();
    const double bottom = shown.maxY();
    const auto wanted = layout.rowsInBand(top, bottom);

    // Rows that left are pooled before new ones are requested, so the data source can dequeue
    // those same cells in this pass.
    for (auto it = visible.begin(); it != visible.end();) {
        // The search relies on rowsInBand listing rows by section and then row, the order in which
        // IndexPath compares.
        if (std::binary_search(wanted.begin(), wanted.end(), it->first)) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        it->second->setSelected(false);
        it->second->setHighlighted(false);
        pool.put(it->second->reuseIdentifier(), it->second);
        if (auto line = separatorLines.find(it->first); line != separatorLines.end()) {
            line->second->removeFromSuperview();
            separatorLines.erase(line);
        }
        // Erasing yields the next position, which is why the loop itself has no increment.
        it = visible.erase(it);
    }

    auto data = source.lock();
    for (const auto& path : wanted) {
        // The lookup adds an empty entry for a row not yet shown, so a null cell means the row is
        // new.
        auto& cell = visible[path];
        if (!cell) {
            cell = data ? data->tableViewCellForRowAtIndexPath(*this, path) : nullptr;
            // A blank cell stands in when there is no data source or it returns null, as the code
            // below needs a cell.
            if (!cell)
                cell = std::make_shared<TableViewCell>();
            // The marks come from the table's state, so a selected row that scrolls away and back
            // is shown selected again.
            cell->setSelected(selectedRow == path);
            cell->setHighlighted(highlightedRow == path);
            // Placed at the back, so separators, headers and footers already added stay above it.
            insertSubviewAt(cell, 0);
            // For a new row the delegate is called before the frame below is set, so it should not
            // rely on the cell's size.
            if (auto listener = tableDelegate())
                listener->tableViewWillDisplayCell(*this, *cell, path);
        }
        cell->setFrame(rectForRowAtIndexPath(path));
        const bool lastInSection = path.row == layout.numberOfRows(path.section) - 1;
        if (separators == TableViewCellSeparatorStyle::singleLine) {
            auto& line = separatorLines[path];
            if (!line) {
                line = std::make_shared<View>();
                line->setBackgroundColor(separatorTint);
                line->setUserInteractionEnabled(false);
                addSubview(line);
            }
            // In a grouped table the last line of a section spans the full width; others start at
            // 15, so a 320 point row gets a line of 305.
            const double inset = lastInSection && tableStyle == TableViewStyle::grouped ? 0 : kSeparatorInset;
            const Rect frame = cell->frame();
            // The line takes the last half point of the row: a row from 0 to 44 has it at 43.5.
            line->setFrame(
                Rect::make(inset, frame.maxY() - kSeparatorThickness, frame.width() - inset, kSeparatorThickness));
        } else if (auto line = separatorLines.find(path); line != separatorLines.end()) {
            line->second->removeFromSuperview();
            separatorLines.erase(line);
        }
    }
}

void TableView::layoutSubviews()
{
    // Only the width follows the bounds; row heights stay as the last rebuild left them.
    if (loaded && contentSize().width != bounds().width())
        setContentSize({ bounds().width(), layout.contentHeight() });
    placeSupplements();
    tile();
    ScrollView::layoutSubviews();
}

void TableView::contentOffsetDidChange()
{
    tile();
}

void TableView::setHighlightedRow(std::optional<IndexPath> path)
{
    // The old row may have scrolled out and have no cell; tile already cleared its mark then.
    if (highlightedRow)
        if (auto cell = cellForRowAtIndexPath(*highlightedRow))
            cell->setHighlighted(false);
    highlightedRow = path;
    if (path)
        if (auto cell = cellForRowAtIndexPath(*path))
            cell->setHighlighted(true);
}

void TableView::selectRowAtIndexPath(std::optional<IndexPath> path, bool animated, TableViewScrollPosition position)
{
    if (selectedRow)
        if (auto cell = cellForRowAtIndexPath(*selectedRow))
            cell->setSelected(false, animated);
    // A path that is missing or hidden clears the selection, just as no path does. The delegate is
    // not told of changes made here.
    selectedRow = path && layout.rowBand(*path).height > 0 ? path : std::nullopt;
    if (!selectedRow)
        return;
    if (auto cell = cellForRowAtIndexPath(*selectedRow))
        cell->setSelected(true, animated);
    if (position != TableViewScrollPosition::none)
        scrollToRowAtIndexPath(*selectedRow, position, animated);
}

void TableView::deselectRowAtIndexPath(IndexPath path, bool animated)
{
    // A path other than the selected one is ignored, so a late call cannot clear a newer
    // selection.
    if (selectedRow != path)
        return;
    if (auto cell = cellForRowAtIndexPath(path))
        cell->setSelected(false, animated);
    selectedRow.reset();
}

void TableView::scrollToRowAtIndexPath(IndexPath path, TableViewScrollPosition position, bool animated)
{
    const Rect row = rectForRowAtIndexPath(path);
    if (row.height() <= 0)
        return;
    const double height = bounds().height();
    double y = contentOffset().y;
    switch (position) {
    case TableViewScrollPosition::none:
        scrollRectToVisible(row, animated);
        return;
    case TableViewScrollPosition::top:
        y = row.minY();
        break;
    case TableViewScrollPosition::middle:
        y = row.midY() - height / 2;
        break;
    case TableViewScrollPosition::bottom:
        y = row.maxY() - height;
        break;
    }
    // Keeps the offset inside the content. With 1000 points of content, a height of 400 and no
    // insets the limit is 600, so a row at 900 asked to the top stops there. For short content the
    // max stops the upper limit falling below the lower one, as std::clamp requires.
    const double maximum = std::max(-contentInset().top, layout.contentHeight() + contentInset().bottom - height);
    setContentOffset({ contentOffset().x, std::clamp(y, -contentInset().top, maximum) }, animated);
}

void TableView::touchesBegan(const TouchSet& touches, const Event& event)
{
    // A touch that starts during deceleration goes to the scroll view and selects nothing.
    if (!selectable || touches.size() != 1 || isDecelerating()) {
        ScrollView::touchesBegan(touches, event);
        return;
    }
    // The highlight also records who handles the rest of the touch: if no row was hit it stays
    // empty, and the end or cancel goes to the scroll view.
    setHighlightedRow(indexPathForRowAtPoint(touches.front()->locationInView(this)));
}

void TableView::touchesEnded(const TouchSet& touches, const Event& event)
{
    if (!highlightedRow) {
        ScrollView::touchesEnded(touches, event);
        return;
    }
    // The delegate may drop the last outside reference to the table during the call below.
    auto keepAlive = shared_from_this();
    // Copied because the next line empties highlightedRow.
    const IndexPath path = *highlightedRow;
    setHighlightedRow(std::nullopt);
    // Lifting over a different row, or over none, cancels the choice.
    if (touches.empty() || indexPathForRowAtPoint(touches.front()->locationInView(this)) != path)
        return;
    // The selection is stored before the delegate is called, so it finds the new row already
    // selected.
    selectRowAtIndexPath(path, false, TableViewScrollPosition::none);
    if (auto listener = tableDelegate())
        listener->tableViewDidSelectRowAtIndexPath(*this, path);
}

void TableView::touchesCancelled(const TouchSet& touches, const Event& event)
{
    if (!highlightedRow) {
        ScrollView::touchesCancelled(touches, event);
        return;
    }
    // Only the highlight goes; an earlier selection remains.
    setHighlightedRow(std::nullopt);
}

} // namespace kit
