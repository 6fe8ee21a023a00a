/*
 * Builds the button pages that the line and arc panels show: colours, shapes with label positions,
 * units and tools. Each factory computes its layout from the width and row height it is given, and
 * tags its buttons with the value they stand for rather than their place. A tap passes that value
 * to a callback from the panel; the pages do not change the drawn object themselves. In the other
 * direction, the refresh and mark methods compare tags with the object's value and fade the
 * buttons that differ. The line's unit page alone rebuilds part of itself after creation, when
 * another unit group is shown.
 */
#include "app/editor/LinePanelPages.h"

#include "app/drawing/LineDrawObject.h"
#include "app/editor/ToolBarAddonView.h"
#include "app/foundation/PopupResources.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/model/TypedLength.h"
#include "kit/ui/ControlEvents.h"
#include "kit/ui/ImageView.h"

namespace {

// Used by the line's shape, unit and tools pages. The colour page takes its alpha from its caller,
// so the line panel's own 0.6 has to be changed along with this one.
constexpr double kLineFadedAlpha = 0.6;
// The arc panel fades what is not chosen a little less.
constexpr std::array<const char*, 4> kCopyPictures { "copyLeft.png", "copyUp.png", "copyDown.png", "copyRight.png" };

// The unit rows' divider picture, centred at `center`.
void addDivider(kit::View& parent, kit::Point center, double rowHeight)
{
    // If the picture cannot be loaded, the view becomes one point wide and a row high and stays
    // empty, so the layout goes on without it.
    const auto divider = StaticDataContainer::shared().imageNamed("editPopDevider.png");
    auto view = std::make_shared<kit::ImageView>(
        kit::Rect { 0, 0, divider ? divider->size().width : 1, divider ? divider->size().height : rowHeight });
    view->setImage(divider);
    view->setCenter(center);
    parent.addSubview(view);
}

// Falls back to the system font of the same size where the named font is not available.
kit::Font lightFont(double size)
{
    return kit::Font::named("HelveticaNeue-Light", size).value_or(kit::Font::systemFont(size));
}

} // namespace

void addPanelLine(kit::View& parent, const kit::Rect& frame)
{
    auto line = std::make_shared<kit::View>(frame);
    line->setBackgroundColor(kit::Color::black());
    parent.addSubview(line);
}

std::shared_ptr<ColorPage> ColorPage::make(
    double width, double rowHeight, double fadedAlpha, std::function<void(int)> chosen, const Colors& colors)
{
    std::shared_ptr<ColorPage> page(new ColorPage({ 0, 0, width, 2 * rowHeight }, fadedAlpha));
    const kit::Size cell { width / 4, rowHeight };
    for (int index = 0; index < 8; ++index) {
        // Fills the page row by row: index 5 is column 1 of row 1, which on a page 400 wide starts
        // at x 100, one row down.
        auto button = std::make_shared<kit::Button>(
            kit::Rect { (index % 4) * cell.width, (index / 4) * rowHeight, cell.width, cell.height });
        // The place and the colour differ when the caller passes its own order. The tag, the
        // picture and the callback all use the colour, so reordering needs no change elsewhere.
        const int color = colors[static_cast<std::size_t>(index)];
        button->setTag(color);
        button->addSubview(ToolBarAddonView::getEditAddonViewWithImageName(
            "colorTab" + DrawObject::shapeColorName(color) + ".png", std::nullopt, cell));
        button->addTarget([chosen, color](kit::Control&) { chosen(color); }, kit::kControlEventTouchUpInside);
        page->addSubview(button);
        page->buttons[static_cast<std::size_t>(index)] = button;
    }
    // Taking off half a point centres each one-point line on the cell edge: with cells of 100 the
    // first runs from 99.5 to 100.5.
    for (int row = 0; row < 2; ++row)
        for (int i = 1; i < 4; ++i)
            addPanelLine(*page, { i * cell.width - 0.5, row * rowHeight, 1, rowHeight });
    addPanelLine(*page, { 0, rowHeight - 0.5, width, 1 });
    return page;
}

ColorPage::ColorPage(const kit::Rect& frame, double fadedAlpha)
    : kit::View(frame)
    , fadedAlpha(fadedAlpha)
{
}

// A colour that is not on the page leaves all eight buttons faded.
void ColorPage::refresh(std::int32_t color)
{
    for (const auto& button : buttons)
        button->setAlpha(button->tag() == color ? 1.0 : fadedAlpha);
}

std::shared_ptr<ShapePage> ShapePage::makeForLine(double width, double rowHeight, Actions actions)
{
    std::shared_ptr<ShapePage> page(new ShapePage({ 0, 0, width, 3 * rowHeight }, kLineFadedAlpha));
    const kit::Size cell { width / 4, rowHeight };
    for (int shape = 0; shape < 7; ++shape) {
        // The second row's three are centred, half a cell in.
        const double x = shape < 4 ? shape * cell.width : (shape - 4 + 0.5) * cell.width;
        // On a page 400 wide, shape 5 gets x = (5 - 4 + 0.5) * 100 = 150 and lies in the second
        // row.
        const double y = shape < 4 ? 0 : rowHeight;
        auto button = std::make_shared<kit::Button>(kit::Rect { x, y, cell.width, cell.height });
        button->setTag(shape);
        button->addSubview(ToolBarAddonView::getEditAddonViewWithImageName(
            "arrow" + std::to_string(shape) + ".png", std::nullopt, cell));
        // Copies the one action it needs, because `actions` is gone once the page has been made.
        button->addTarget([action = actions.shape, shape](kit::Control&) { action(shape); }, kit::kControlEventTouchUpInside);
        page->addSubview(button);
        page->shapes.push_back(button);
    }
    for (int i = 1; i < 4; ++i)
        addPanelLine(*page, { i * cell.width - 0.5, 0, 1, rowHeight });
    // The second row's buttons span cells 0.5 to 3.5, so the edges between them fall at 1.5 and
    // 2.5.
    for (const double x : { 1.5, 2.5 })
        addPanelLine(*page, { x * cell.width - 0.5, rowHeight, 1, rowHeight });
    // The last two lines, two points apart, form the double rule between shapes and positions. The
    // position row starts at the lower one, hence the extra 2 in its y below.
    for (const double y : { rowHeight, 2 * rowHeight, 2 * rowHeight + 2 })
        addPanelLine(*page, { 0, y - 0.5, width, 1 });
    page->addPositionRow(2 * rowHeight + 2, rowHeight, "arrowPosition", true, actions);
    return page;
}

// Each shape takes a third of the width and both upper rows. The pictures are set as the buttons'
// own images, not laid over them as on the line's page.
std::shared_ptr<ShapePage> ShapePage::makeForArc(double width, double rowHeight, Actions actions)
{
    std::shared_ptr<ShapePage> page(new ShapePage({ 0, 0, width, 3 * rowHeight }, ArcUnitPage::kFadedAlpha));
    const double third = width / 3;
    for (int shape = 0; shape < 3; ++shape) {
        auto button = std::make_shared<kit::Button>(kit::Rect { shape * third, 0, third, 2 * rowHeight });
        button->setTag(shape);
        button->setImage(StaticDataContainer::shared().imageNamed("angle" + std::to_string(shape) + ".png"),
            kit::kControlStateNormal);
        button->addTarget([action = actions.shape, shape](kit::Control&) { action(shape); }, kit::kControlEventTouchUpInside);
        page->addSubview(button);
        page->shapes.push_back(button);
    }
    for (int i = 1; i < 3; ++i)
        addPanelLine(*page, { i * third - 0.5, 0, 1, 2 * rowHeight });
    // Here the double rule straddles the row edge, one point to each side, so the position row
    // starts at exactly two rows and the page keeps to three.
    for (const double y : { 2 * rowHeight - 1, 2 * rowHeight + 1 })
        addPanelLine(*page, { 0, y - 0.5, width, 1 });
    page->addPositionRow(2 * rowHeight, rowHeight, "anglePosition", false, actions);
    return page;
}

ShapePage::ShapePage(const kit::Rect& frame, double fadedAlpha)
    : kit::View(frame)
    , fadedAlpha(fadedAlpha)
{
}

// Shared by both kinds of shape page. The cell width comes from the page's own frame, so the row
// is four cells wide whatever the layout of the shapes above.
void ShapePage::addPositionRow(
    double y, double rowHeight, const std::string& prefix, bool asOverlay, const Actions& actions)
{
    const kit::Size cell { frame().size.width / 4, rowHeight };
    // The line's page lays an add-on view over the button; the arc's page sets the button's image.
    const auto picture = [&](kit::Button& button, const std::string& name) {
        if (asOverlay)
            button.addSubview(ToolBarAddonView::getEditAddonViewWithImageName(name, std::nullopt, cell));
        else
            button.setImage(StaticDataContainer::shared().imageNamed(name), kit::kControlStateNormal);
    };
    // The order fixes the position numbers given to the action and to markPosition: 1 is Up, with
    // the picture "arrowPositionUp.png" on the line's page.
    static constexpr std::array<const char*, 3> kPositions { "Center", "Up", "Down" };
    for (int position = 0; position < 3; ++position) {
        auto button = std::make_shared<kit::Button>(kit::Rect { position * cell.width, y, cell.width, cell.height });
        button->setTag(position);
        picture(*button, prefix + kPositions[static_cast<std::size_t>(position)] + ".png");
        button->addTarget(
            [action = actions.position, position](kit::Control&) { action(position); }, kit::kControlEventTouchUpInside);
        addSubview(button);
        positions.push_back(button);
    }
    // Kept out of `positions`, so marking a position never fades it: flipping is an action, not a
    // state.
    flip = std::make_shared<kit::Button>(kit::Rect { 3 * cell.width, y, cell.width, cell.height });
    picture(*flip, prefix + "Flip.png");
    flip->addTarget([action = actions.flip](kit::Control&) { action(); }, kit::kControlEventTouchUpInside);
    addSubview(flip);
    // A double line before the flip button.
    for (const double x : { cell.width, 2 * cell.width, 3 * cell.width - 1, 3 * cell.width + 1 })
        addPanelLine(*this, { x - 0.5, y, 1, rowHeight });
}

void ShapePage::refresh(int shape, int position)
{
    markShape(shape);
    markPosition(position);
}

// Goes by tag; a number that no button carries fades them all.
void ShapePage::markShape(int shape)
{
    for (const auto& button : shapes)
        button->setAlpha(button->tag() == shape ? 1.0 : fadedAlpha);
}

void ShapePage::markPosition(int position)
{
    for (const auto& button : positions)
        button->setAlpha(button->tag() == position ? 1.0 : fadedAlpha);
}

std::shared_ptr<ArcUnitPage> ArcUnitPage::make(double width, double rowHeight, std::function<void(int)> chosen)
{
    std::shared_ptr<ArcUnitPage> page(new ArcUnitPage({ 0, 0, width, 2 * rowHeight }));
    // The index in this list is the unit number that is tagged, reported and compared in refresh.
    static constexpr std::array<const char*, 3> kUnits { "deg", "rad", "grad" };
    const double third = width / 3;
    for (int unit = 0; unit < 3; ++unit) {
        auto button = std::make_shared<kit::Button>(kit::Rect { unit * third, 0, third, rowHeight });
        button->setTag(unit);
        button->setTitle(kUnits[static_cast<std::size_t>(unit)], kit::kControlStateNormal);
        button->titleLabel().setFont(lightFont(24));
        button->addTarget([chosen, unit](kit::Control&) { chosen(unit); }, kit::kControlEventTouchUpInside);
        page->addSubview(button);
        page->units[static_cast<std::size_t>(unit)] = button;
        // Dividers go between units, so the first gets none: three units, two dividers.
        if (unit > 0)
            addDivider(*page, { unit * third, rowHeight / 2 }, rowHeight);
    }
    return page;
}

ArcUnitPage::ArcUnitPage(const kit::Rect& frame)
    : kit::View(frame)
{
}

void ArcUnitPage::refresh(std::int64_t unit)
{
    for (const auto& button : units)
        button->setAlpha(button->tag() == unit ? 1.0 : ArcUnitPage::kFadedAlpha);
}

std::shared_ptr<LineUnitPage> LineUnitPage::make(double width, double rowHeight, double height,
    std::function<void(std::int64_t)> chosen, std::function<void(int)> groupTapped)
{
    std::shared_ptr<LineUnitPage> page(
        new LineUnitPage({ 0, 0, width, height }, rowHeight, std::move(chosen), std::move(groupTapped)));
    // Cannot move into the constructor: build calls shared_from_this, which needs a shared pointer
    // that already owns the page. The page has no unit row until refresh or a group tap fills it.
    page->build();
    return page;
}

LineUnitPage::LineUnitPage(const kit::Rect& frame, double rowHeight, std::function<void(std::int64_t)> chosen,
    std::function<void(int)> groupTapped)
    : kit::View(frame)
    , rowHeight(rowHeight)
    , chosen(std::move(chosen))
    , groupTapped(std::move(groupTapped))
{
}

void LineUnitPage::build()
{
    const double width = frame().size.width;
    // The group bar closes the page at the foot of the panel's content area (the page less the tab
    // row): just under the unit row on a phone, two points below it on a tablet's taller page.
    const double barTop = frame().size.height - kGroupBarHeight - rowHeight;
    // With rows of 60, a phone's page of 141 puts the bar at 141 - 21 - 60 = 60, and a tablet's
    // page of 143 puts it at 62.
    auto bar = std::make_shared<kit::ImageView>(kit::Rect { 0, barTop, width, kGroupBarHeight });
    bar->setImage(StaticDataContainer::shared().imageNamed("popToggleBarBg.png"));
    // The group buttons are subviews of this picture, so it has to accept touches for them to
    // receive any.
    bar->setUserInteractionEnabled(true);
    addSubview(bar);
    // The page owns the buttons and they own their callbacks; a shared pointer in those would keep
    // the page alive for good.
    const std::weak_ptr<LineUnitPage> weak = std::static_pointer_cast<LineUnitPage>(shared_from_this());
    for (int group = 0; group < 4; ++group) {
        auto button = std::make_shared<kit::Button>(kit::Rect { group * width / 4, 0, width / 4, kGroupBarHeight });
        button->setTag(group);
        button->setTitle(popup_resources::text(kGroupKeys[static_cast<std::size_t>(group)], popup_resources::kProductTable),
            kit::kControlStateNormal);
        button->titleLabel().setFont(kit::Font::boldSystemFont(12));
        // Acts on touch down, unlike the choices on these pages, so the row changes as soon as a
        // group is pressed.
        button->addTarget(
            [weak, group](kit::Control&) {
                if (const auto self = weak.lock()) {
                    // The listener is optional; an empty function would throw when called.
                    if (self->groupTapped)
                        self->groupTapped(group);
                    self->populateUnitSelectionFieldToUnitIndex(group);
                }
            },
            kit::kControlEventTouchDown);
        bar->addSubview(button);
        groups[static_cast<std::size_t>(group)] = button;
    }
}

void LineUnitPage::refresh(const LineDrawObject& line)
{
    // Has to be set before the row is filled, which compares each unit with it to find the one to
    // mark.
    lineUnit = line.metricIndex();
    // Unit numbers run in blocks of four per group, so integer division finds the group: unit 6 is
    // in group 1.
    populateUnitSelectionFieldToUnitIndex(static_cast<int>(lineUnit / 4));
}

void LineUnitPage::updateUnitGroupSelectionSetToIndex(int group)
{
    for (const auto& button : groups) {
        const bool marked = button->tag() == group;
        // Unmarked titles are dimmed twice, by 0.7 in the colour and by the fade on the button.
        button->setTitleColor(
            marked ? kit::Color::rgb(40 / 255.0, 194 / 255.0, 1.0) : kit::Color::white().withAlpha(0.7),
            kit::kControlStateNormal);
        button->setAlpha(marked ? 1.0 : kLineFadedAlpha);
    }
}

// Throws away the unit row and builds a new one. A group button can call this from its own tap
// because it sits in the bar, outside the view being replaced.
void LineUnitPage::populateUnitSelectionFieldToUnitIndex(int group)
{
    units.clear();
    updateUnitGroupSelectionSetToIndex(group);
    // There is no row yet on the first call.
    if (unitSelectionField)
        unitSelectionField->removeFromSuperview();
    const double width = frame().size.width;
    unitSelectionField = std::make_shared<kit::View>(kit::Rect { 0, 0, width, rowHeight });
    addSubview(unitSelectionField);
    // The metric group has no fourth unit: its three are centred.
    const bool metric = group == 0;
    // Half a cell of offset centres three units in a row of four cells: on a page 400 wide they
    // start at 50, 150 and 250.
    const int count = metric ? 3 : 4;
    const double offset = metric ? 0.5 : 0;
    for (int i = 0; i < count; ++i) {
        // The reverse of the division in refresh: group 1 holds units 4 to 7. The metric group
        // uses 0 to 2, and number 3 gets no button.
        const std::int64_t unit = 4 * group + i;
        auto button = std::make_shared<kit::Button>(kit::Rect { (i + offset) * width / 4, 0, width / 4, rowHeight });
        button->setTag(static_cast<int>(unit));
        button->setTitle(std::string(TypedLength::symbolForMetricIndex(unit)), kit::kControlStateNormal);
        button->titleLabel().setFont(lightFont(24));
        // Compared with the line's unit, not the last one tapped, so browsing a group that does
        // not hold it shows the whole row faded.
        button->setAlpha(unit == lineUnit ? 1.0 : kLineFadedAlpha);
        button->addTarget([this, unit](kit::Control&) { chosen(unit); }, kit::kControlEventTouchUpInside);
        // The metric row is separated by divider pictures, the other groups by full-height lines;
        // neither is drawn before the first unit.
        if (i > 0 && metric)
            addDivider(*unitSelectionField, { (i + offset) * width / 4, rowHeight / 2 }, rowHeight);
        else if (i > 0)
            addPanelLine(*unitSelectionField, { (i + offset) * width / 4 - 0.5, 0, 1, rowHeight });
        unitSelectionField->addSubview(button);
        units.push_back(button);
    }
}

std::shared_ptr<LineToolPage> LineToolPage::make(
    double width, double rowHeight, std::function<void(int)> divide, std::function<void(int)> duplicate)
{
    std::shared_ptr<LineToolPage> page(new LineToolPage({ 0, 0, width, 2 * rowHeight }));
    const kit::Size cell { width / 6, rowHeight };
    for (std::size_t k = 0; k < kDivisions.size(); ++k) {
        // The count is not the place: the last button, k = 5, divides by 8. Tag, title and
        // callback all carry the count.
        const int count = kDivisions[k];
        auto button = std::make_shared<kit::Button>(
            kit::Rect { static_cast<double>(k) * cell.width, 0, cell.width, cell.height });
        button->setTag(count);
        button->setTitle("1/" + std::to_string(count), kit::kControlStateNormal);
        button->titleLabel().setFont(lightFont(24));
        // Stays faded for good, since a tool is carried out once and leaves no choice to mark.
        button->setAlpha(kLineFadedAlpha);
        button->addTarget([divide, count](kit::Control&) { divide(count); }, kit::kControlEventTouchUpInside);
        page->addSubview(button);
        page->dividers[k] = button;
        if (k > 0)
            addPanelLine(*page, { static_cast<double>(k) * cell.width - 0.5, 0, 1, rowHeight });
    }
    // Four copy buttons in a grid of six cells, leaving one cell free at each side: on a page 600
    // wide they cover 100 to 500.
    for (int direction = 0; direction < 4; ++direction) {
        auto button = std::make_shared<kit::Button>(
            kit::Rect { (direction + 1) * cell.width, rowHeight, cell.width, cell.height });
        button->setTag(direction);
        // The pictures are listed by direction number, 0 to 3: left, up, down, right. That number
        // is also what `duplicate` receives.
        button->addSubview(ToolBarAddonView::getEditAddonViewWithImageName(
            kCopyPictures[static_cast<std::size_t>(direction)], std::nullopt, cell));
        button->setAlpha(kLineFadedAlpha);
        button->addTarget(
            [duplicate, direction](kit::Control&) { duplicate(direction); }, kit::kControlEventTouchUpInside);
        page->addSubview(button);
        page->copies[static_cast<std::size_t>(direction)] = button;
        // Lines go between neighbours, so the outer edges of the group stay open.
        if (direction > 0)
            addPanelLine(*page, { (direction + 1) * cell.width - 0.5, rowHeight, 1, rowHeight });
    }
    addPanelLine(*page, { 0, rowHeight - 0.5, width, 1 });
    return page;
}

LineToolPage::LineToolPage(const kit::Rect& frame)
    : kit::View(frame)
{
}
