#include "app/editor/LinePanelPages.h"

#include "app/drawing/LineDrawObject.h"
#include "app/editor/ToolBarAddonView.h"
#include "app/foundation/PopupResources.h"
#include "app/model/TypedLength.h"
#include "kit/ui/ControlEvents.h"

namespace {

constexpr double kFadedAlpha = 0.6;
constexpr std::array<const char*, 4> kCopyPictures { "copyLeft.png", "copyUp.png", "copyDown.png", "copyRight.png" };
constexpr std::array<const char*, 4> kGroupKeys { "METRIC", "IMPERIAL", "CHINESE", "JAPANESE" };

void addLine(kit::View& parent, const kit::Rect& frame)
{
    auto line = std::make_shared<kit::View>(frame);
    line->setBackgroundColor(kit::Color::black());
    parent.addSubview(line);
}

kit::Font lightFont(double size)
{
    return kit::Font::named("HelveticaNeue-Light", size).value_or(kit::Font::systemFont(size));
}

} // namespace

std::shared_ptr<LineColorPage> LineColorPage::make(double width, double rowHeight, std::function<void(int)> chosen)
{
    std::shared_ptr<LineColorPage> page(new LineColorPage({ 0, 0, width, 2 * rowHeight }));
    const kit::Size cell { width / 4, rowHeight };
    for (int index = 0; index < 8; ++index) {
        auto button = std::make_shared<kit::Button>(
            kit::Rect { (index % 4) * cell.width, (index / 4) * rowHeight, cell.width, cell.height });
        button->setTag(index);
        button->addSubview(ToolBarAddonView::getEditAddonViewWithImageName(
            "colorTab" + DrawObject::shapeColorName(index) + ".png", std::nullopt, cell));
        button->addTarget([chosen, index](kit::Control&) { chosen(index); }, kit::kControlEventTouchUpInside);
        page->addSubview(button);
        page->buttons[static_cast<std::size_t>(index)] = button;
    }
    for (int row = 0; row < 2; ++row)
        for (int i = 1; i < 4; ++i)
            addLine(*page, { i * cell.width - 0.5, row * rowHeight, 1, rowHeight });
    addLine(*page, { 0, rowHeight - 0.5, width, 1 });
    return page;
}

LineColorPage::LineColorPage(const kit::Rect& frame)
    : kit::View(frame)
{
}

void LineColorPage::refresh(const LineDrawObject& line)
{
    for (const auto& button : buttons)
        button->setAlpha(button->tag() == line.shapeColor() ? 1.0 : kFadedAlpha);
}

std::shared_ptr<LineUnitPage> LineUnitPage::make(
    double width, double rowHeight, double height, std::function<void(std::int64_t)> chosen)
{
    std::shared_ptr<LineUnitPage> page(new LineUnitPage({ 0, 0, width, height }, rowHeight, std::move(chosen)));
    page->build();
    return page;
}

LineUnitPage::LineUnitPage(const kit::Rect& frame, double rowHeight, std::function<void(std::int64_t)> chosen)
    : kit::View(frame)
    , rowHeight(rowHeight)
    , chosen(std::move(chosen))
{
}

void LineUnitPage::build()
{
    const double width = frame().size.width;
    // The group bar lies just under the unit row.
    auto bar = std::make_shared<kit::View>(kit::Rect { 0, rowHeight, width, kGroupBarHeight });
    bar->setBackgroundColor(kit::Color::rgb255(42, 46, 52));
    addSubview(bar);
    const std::weak_ptr<LineUnitPage> weak = std::static_pointer_cast<LineUnitPage>(shared_from_this());
    for (int group = 0; group < 4; ++group) {
        auto button = std::make_shared<kit::Button>(kit::Rect { group * width / 4, 0, width / 4, kGroupBarHeight });
        button->setTag(group);
        button->setTitle(popup_resources::text(kGroupKeys[static_cast<std::size_t>(group)], popup_resources::kProductTable),
            kit::kControlStateNormal);
        button->titleLabel().setFont(kit::Font::boldSystemFont(12));
        button->addTarget(
            [weak, group](kit::Control&) {
                if (const auto self = weak.lock())
                    self->populateUnitSelectionFieldToUnitIndex(group);
            },
            kit::kControlEventTouchDown);
        bar->addSubview(button);
        groups[static_cast<std::size_t>(group)] = button;
    }
}

void LineUnitPage::refresh(const LineDrawObject& line)
{
    lineUnit = line.metricIndex();
    populateUnitSelectionFieldToUnitIndex(static_cast<int>(lineUnit / 4));
}

void LineUnitPage::updateUnitGroupSelectionSetToIndex(int group)
{
    for (const auto& button : groups) {
        const bool marked = button->tag() == group;
        button->setTitleColor(
            marked ? kit::Color::rgb(40 / 255.0, 194 / 255.0, 1.0) : kit::Color::white().withAlpha(0.7),
            kit::kControlStateNormal);
        button->setAlpha(marked ? 1.0 : kFadedAlpha);
    }
}

void LineUnitPage::populateUnitSelectionFieldToUnitIndex(int group)
{
    units.clear();
    updateUnitGroupSelectionSetToIndex(group);
    if (unitSelectionField)
        unitSelectionField->removeFromSuperview();
    const double width = frame().size.width;
    unitSelectionField = std::make_shared<kit::View>(kit::Rect { 0, 0, width, rowHeight });
    addSubview(unitSelectionField);
    // The metric group has no fourth unit: its three are centred.
    const bool metric = group == 0;
    const int count = metric ? 3 : 4;
    const double offset = metric ? 0.5 : 0;
    for (int i = 0; i < count; ++i) {
        const std::int64_t unit = 4 * group + i;
        auto button = std::make_shared<kit::Button>(kit::Rect { (i + offset) * width / 4, 0, width / 4, rowHeight });
        button->setTag(static_cast<int>(unit));
        button->setTitle(std::string(TypedLength::symbolForMetricIndex(unit)), kit::kControlStateNormal);
        button->titleLabel().setFont(lightFont(24));
        button->setAlpha(unit == lineUnit ? 1.0 : kFadedAlpha);
        button->addTarget([this, unit](kit::Control&) { chosen(unit); }, kit::kControlEventTouchUpInside);
        if (i > 0)
            addLine(*unitSelectionField, { (i + offset) * width / 4 - 0.5, 0, 1, rowHeight });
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
        const int count = kDivisions[k];
        auto button = std::make_shared<kit::Button>(
            kit::Rect { static_cast<double>(k) * cell.width, 0, cell.width, cell.height });
        button->setTag(count);
        button->setTitle("1/" + std::to_string(count), kit::kControlStateNormal);
        button->titleLabel().setFont(lightFont(24));
        button->setAlpha(kFadedAlpha);
        button->addTarget([divide, count](kit::Control&) { divide(count); }, kit::kControlEventTouchUpInside);
        page->addSubview(button);
        page->dividers[k] = button;
        if (k > 0)
            addLine(*page, { static_cast<double>(k) * cell.width - 0.5, 0, 1, rowHeight });
    }
    for (int direction = 0; direction < 4; ++direction) {
        auto button = std::make_shared<kit::Button>(
            kit::Rect { (direction + 1) * cell.width, rowHeight, cell.width, cell.height });
        button->setTag(direction);
        button->addSubview(ToolBarAddonView::getEditAddonViewWithImageName(
            kCopyPictures[static_cast<std::size_t>(direction)], std::nullopt, cell));
        button->setAlpha(kFadedAlpha);
        button->addTarget(
            [duplicate, direction](kit::Control&) { duplicate(direction); }, kit::kControlEventTouchUpInside);
        page->addSubview(button);
        page->copies[static_cast<std::size_t>(direction)] = button;
        if (direction > 0)
            addLine(*page, { (direction + 1) * cell.width - 0.5, rowHeight, 1, rowHeight });
    }
    addLine(*page, { 0, rowHeight - 0.5, width, 1 });
    return page;
}

LineToolPage::LineToolPage(const kit::Rect& frame)
    : kit::View(frame)
{
}
