// The editing screen's measuring tools: entering and leaving a tool, the result bar's text, the
// unit a result is shown in, and the Measure tool's estimates from a reference line.
#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/LineDrawObject.h"
#include "app/editor/ProjectEditingView.h"
#include "app/editor/ToolBarButtonItem.h"
#include "app/editor/ToolsInformationView.h"
#include "app/foundation/PopupResources.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/model/TypedLength.h"
#include "kit/foundation/Text.h"
#include "kit/ui/ControlEvents.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

using editor_services::sd;

// Lies outside the 1 to 5 range of kRules: this tool combines no lines into a result but writes
// estimates into other lines through autoMeasure.
constexpr std::int32_t kMeasureTool = 6;

using popup_resources::productText;

// The formats number their placeholders only as a hint to translators; values fill them in order.
std::string inOrder(const std::string& format)
{
    // Drops the digits between '%' and '@' and copies everything else, so "To %1@ deselect %d
    // %2@!" becomes "To %@ deselect %d %@!". Digits that end in another letter, as in "%02d", are
    // kept.
    std::string plain;
    for (std::size_t k = 0; k < format.size(); ++k) {
        plain += format[k];
        if (format[k] != '%')
            continue;
        std::size_t end = k + 1;
        while (end < format.size() && format[end] >= '0' && format[end] <= '9')
            ++end;
        // Steps back one place because the loop's increment then lands on '@', which is copied as
        // usual.
        if (end > k + 1 && end < format.size() && format[end] == '@')
            k = end - 1;
    }
    return plain;
}

// Lengths, areas and volumes scale by the unit factor once, twice or three times; an exponent of 0
// would give 1.
double power(double scale, std::int64_t exponent)
{
    double factor = 1;
    for (std::int64_t k = 0; k < exponent; ++k)
        factor *= scale;
    return factor;
}

// Feet and inches computes as feet; a unit group is four indexes, and only imperial reaches its
// fourth unit (yards).
struct UnitRange {
    // The index the search begins at, while top is a position inside the group of four, compared
    // with the index modulo 4, not an index itself.
    std::int64_t start;
    std::int64_t top;
};

UnitRange unitRange(std::int64_t metricIndex)
{
    const std::int64_t start = metricIndex == TypedLength::kFeetAndInchesIndex ? 6 : metricIndex;
    return { start, start >= 4 && start <= 7 ? 3 : 2 };
}

// The unit in which `metres` (metres to the power `exponent`) reads between 0.1 and 1000 where the
// group allows it.
std::int64_t displayUnit(double metres, std::int64_t metricIndex, std::int64_t exponent)
{
    // The value climbs to larger units first, then steps down. 30 metres starting at inches (index
    // 5) is about 1181, so it moves to feet (index 6) and reads about 98.4.
    const auto [start, top] = unitRange(metricIndex);
    std::int64_t unit = start;
    const auto quantity = [&] { return metres * power(TypedLength::scaleForMetricIndex(unit), exponent); };
    while (quantity() >= 1000 && unit % 4 < top)
        ++unit;
    // This loop can undo a climb: for an area with units 1000 apart, 2000 would become 0.002 and
    // step back to 2000. A zero quantity runs down to the first unit of its group, where the
    // modulo test ends the loop.
    while (quantity() < 0.1 && unit % 4 != 0)
        --unit;
    return unit;
}

std::string noun(std::int64_t count)
{
    return count == 1 ? kit::lowercased(productText("Arrow")) : productText("arrows");
}

struct ToolRule {
    const char* name; // null: no formula text
    const char* purpose;
    // A minimum for tool 1, an exact count for the others; satisfied and prompt both depend on it.
    std::int64_t required;
};

// Indexed by tool number minus one, so the order must follow the tags of the tool buttons. An
// entry with a null name gets its formula text from stringFromToolSelections instead.
constexpr ToolRule kRules[] = {
    { "Sum", "sum arrows", 1 },
    { "Square", "calculate square surface area", 2 },
    { "Volume", "calculate cubic volume", 3 },
    { nullptr, "calculate hypotenuse of triangle", 2 },
    { nullptr, "calculate a leg of triangle", 2 },
};

// Expects a count that satisfied has rejected, so the number shown is at least 1. With tool 3 and
// one line selected, 3 - 1 = 2 gives "select 2 arrows more"; with tool 2 and three lines, 3 - 2 =
// 1 gives "deselect 1 arrow". Tool 1 accepts extra lines and never reaches the first branch.
std::string prompt(std::int32_t tool, const ToolRule& rule, std::int64_t count)
{
    const std::string purpose = productText(rule.purpose);
    if (count > rule.required) {
        const std::int64_t extra = count - rule.required;
        return kit::format(inOrder(productText("To %1@ deselect %d %2@!")), purpose, extra, noun(extra));
    }
    const std::int64_t missing = rule.required - count;
    return kit::format(inOrder(productText("To %1@ select %2@%d %4@%5@!")), purpose,
        tool == 1 ? productText("at least") + " " : std::string(), missing, noun(missing),
        count > 0 ? " " + productText("more") : std::string());
}

// The table is read without a range check, so callers must have limited the tool to 1 to 5.
bool satisfied(std::int32_t tool, std::int64_t count)
{
    return tool == 1 ? count >= 1 : count == kRules[tool - 1].required;
}

} // namespace

void ProjectEditingView::resampleHighValue(double& value, std::int64_t& metricIndex, std::int64_t exponent)
{
    const std::int64_t unit = displayUnit(value, metricIndex, exponent);
    const double factor = power(TypedLength::scaleForMetricIndex(unit), exponent);
    value = value * factor / factor;
    metricIndex = unit;
}

// Keeps the order of the canvas's selection, which matters to callers: the result's unit comes
// from the last line and the Measure tool's reference is the first. Selected objects of other
// kinds are left out and do not count towards a tool's requirement. Without a canvas the list is
// empty.
std::vector<std::shared_ptr<LineDrawObject>> ProjectEditingView::selectedLines() const
{
    std::vector<std::shared_ptr<LineDrawObject>> lines;
    if (canvas)
        for (const auto& object : canvas->selectedArrowStack())
            if (auto line = std::dynamic_pointer_cast<LineDrawObject>(object))
                lines.push_back(std::move(line));
    return lines;
}

// Combines the selected lines in metres, picks a readable unit and returns the text. As a side
// effect it stores the unrounded number and its unit in toolValue and toolMetricIndex, from which
// lineFromToolResult later builds a line. With no lines or a tool outside 1 to 5 it returns an
// empty string and leaves both members as they were.
std::string ProjectEditingView::rawStringFromToolSelections()
{
    const auto lines = selectedLines();
    if (currentSelectionMode < 1 || currentSelectionMode > 5 || lines.empty())
        return {};
    const std::int32_t tool = currentSelectionMode;
    // A sum starts at 0 and a product at 1; tools 4 and 5 accumulate in squares and replace this
    // value after the loop.
    double metres = tool == 1 ? 0 : 1;
    double squares = 0;
    for (const auto& line : lines) {
        // For tool 5 the first line gives its own square and the second the absolute difference,
        // so the order of selection does not matter: 3 and 5 give 9, then |9 - 25| = 16, and a leg
        // of 4. Tool 4 adds instead: 3 and 4 give 25, and a hypotenuse of 5.
        const double x = line->universalValue();
        if (tool == 1)
            metres += x;
        else if (tool <= 3)
            metres *= x;
        else if (tool == 4)
            squares += x * x;
        else
            squares = std::abs(squares - x * x);
    }
    if (tool >= 4)
        metres = static_cast<double>(std::sqrt(static_cast<float>(squares)));
    const std::int64_t exponent = tool == 2 ? 2 : tool == 3 ? 3 : 1;

    const std::int64_t unit = displayUnit(metres, lines.back()->metricIndex(), exponent);
    toolValue = metres * power(TypedLength::scaleForMetricIndex(unit), exponent);
    toolMetricIndex = unit;
    const char* mark = tool == 2 ? "²" : tool == 3 ? "³" : "";
    return sd().roundedStringWithDoubleValue(toolValue) + TypedLength::unitTextWithOverridenMetricIndex(unit) + mark;
}

// Export is hidden first so that every early return, whether prompt or error, leaves it hidden; it
// reappears only once a result has been computed and the popup has something to export.
std::string ProjectEditingView::stringFromToolSelections()
{
    if (toolInfo && toolInfo->exportButton())
        toolInfo->exportButton()->setHidden(true);
    const auto count = static_cast<std::int64_t>(selectedLines().size());
    const std::int32_t tool = currentSelectionMode;
    if (tool == kMeasureTool)
        return productText(count == 0 ? "Select one arrow as reference to calculate other arrows!"
                                      : "Select any arrow to set approx. value based on reference arrow!");
    if (tool < 1 || tool > 5)
        return productText("Error!");
    const ToolRule& rule = kRules[tool - 1];
    if (!satisfied(tool, count))
        return prompt(tool, rule, count);

    const std::string result = rawStringFromToolSelections();
    if (toolInfo && toolInfo->exportButton())
        toolInfo->exportButton()->setHidden(false);
    if (rule.name)
        return kit::format("%@ = %@", kit::uppercased(productText(rule.name)), result);
    return kit::format(productText(tool == 4 ? "c = %@" : "b = %@"), result);
}

void ProjectEditingView::updateToolViewText()
{
    if (toolInfo)
        toolInfo->setText(stringFromToolSelections());
}

// Returns false when the Measure tool is off, the selection is not exactly one line, or the object
// is not a line. Otherwise it returns true, even when the line keeps its value.
bool ProjectEditingView::autoMeasure(const std::shared_ptr<DrawObject>& object)
{
    const auto line = std::dynamic_pointer_cast<LineDrawObject>(object);
    const auto stack = selectedLines();
    if (currentSelectionMode != kMeasureTool || stack.size() != 1 || !line)
        return false;
    // This covers the reference line too, which must not be measured against itself.
    if (line->selected())
        return true;
    const auto& reference = stack.front();
    const std::int64_t unit = reference->metricIndex();
    const float referenceLength = reference->lenght();
    // The ratio of drawn lengths scales the reference's real value. A reference of 2 metres drawn
    // 100 long makes a line drawn 150 long 2 × 1.5 = 3 metres, expressed in the reference's unit.
    // A zero length gives ratio 0 here and is turned away below.
    const auto ratio = referenceLength != 0 ? line->lenght() / referenceLength : 0.0f;
    const auto estimate = static_cast<float>(
        reference->universalValue() * TypedLength::scaleForMetricIndex(unit) * static_cast<double>(ratio));
    // A reference without length or an estimate an integer cannot hold leaves the line as it is.
    if (referenceLength == 0 || !std::isfinite(estimate)
        || std::abs(estimate) >= static_cast<float>(std::numeric_limits<std::int32_t>::max())) {
        if (canvas)
            canvas->performLockerBlink();
        return true;
    }

    line->setMetricIndex(unit);
    line->setPrefixText("~");
    if (unit == TypedLength::kFeetAndInchesIndex) {
        // Feet and inches reads its parts as feet, inches and a fraction, not as a decimal.
        line->setValueWithUniversalValue(static_cast<double>(estimate) / TypedLength::scaleForMetricIndex(unit));
    } else {
        // The fraction is cut, not rounded, to two digits: 3.0625 gives 3 and 6. The "%02d" below
        // keeps the leading zero, so the line reads 3.06 and not 3.6. The range test above makes
        // the conversion to an integer valid.
        const auto whole = static_cast<std::int32_t>(estimate);
        const auto hundredths = static_cast<std::int32_t>((estimate - static_cast<float>(whole)) * 100.0f);
        FractionedString typed;
        typed.append(kit::format("%d", whole));
        typed.fraction();
        typed.append(kit::format("%02d", hundredths));
        line->setFractionedString(typed);
    }
    line->updateTextLabel();
    line->setSelected(true);
    return true;
}

// Toggles the mode: a press while the canvas is already measuring closes the bar, whichever tool
// was pressed. The tool number has to be stored before openResultBar, which uses it to decide on
// the Export button.
void ProjectEditingView::measurmentToolPressed(kit::Control* sender)
{
    currentSelectionMode = sender ? sender->tag() : 0;
    if (currentSelectionMode >= 1 && currentSelectionMode <= 6)
        sendToolEvent(currentSelectionMode);
    if (!canvas)
        return;
    bool toolMode = false;
    if (canvas->modes().measurementToolMode()) {
        if (toolInfo)
            toolInfo->closeAnimated(true);
        // With the bar released, the updateToolViewText call at the end has nothing to write to
        // and returns at once.
        toolInfo.reset();
    } else {
        openResultBar();
        toolMode = true;
    }
    canvas->modes().setMeasurementToolMode(toolMode);
    updateToolViewText();
}

// Needs currentSelectionMode and toolBar to be set. The bar rests on the edge that is the bottom
// for the current orientation, and its closed frame lies just beyond that edge. Upright, with a
// height of 800, a bar of 50 and an inset of 20, it opens at y = 730 and closes at y = 800.
void ProjectEditingView::openResultBar()
{
    const double width = frame().size.width;
    const double height = frame().size.height;
    const double t = barHeight;
    const double inset = sd().homeButtonBarHeight();
    const int orientation = sd().curentInterfaceOrientation();
    kit::Rect opened = kit::Rect::make(0, height - t - inset, width, t);
    kit::Rect closed = kit::Rect::make(0, height, width, t);
    if (orientation == 2) {
        opened = kit::Rect::make(0, inset, width, t);
        closed = kit::Rect::make(0, -t, width, t);
    } else if (orientation == 3) {
        opened = kit::Rect::make(0, 0, t, height);
        closed = kit::Rect::make(-t, 0, t, height);
    } else if (orientation == 4) {
        opened = kit::Rect::make(width - t, 0, t, height);
        closed = kit::Rect::make(width, 0, t, height);
    }
    toolInfo = std::make_shared<ToolsInformationView>(opened, currentSelectionMode != kMeasureTool);
    toolInfo->setClosedFrame(closed);
    toolInfo->setTransform(getCurrentOrientationTransform());
    // onToolViewOptionsButton reads the orientation back from this tag to turn its popup.
    if (toolInfo->exportButton())
        toolInfo->exportButton()->setTag(orientation);
    insertSubviewBelow(toolInfo, *toolBar);
    toolInfo->setImage(sd().imageNamed("mainToolbarBackground.png"));
    // Starting at the closed frame lets showAnimated slide the bar in from beyond the edge.
    toolInfo->placeInFrame(closed);
    toolInfo->doneButton()->addTarget(
        self(), &ProjectEditingView::leaveToolMeasureMode, kit::kControlEventTouchUpInside);
    if (toolInfo->exportButton())
        toolInfo->exportButton()->addTarget(
            self(), &ProjectEditingView::onToolViewOptionsButton, kit::kControlEventTouchUpInside);
    toolInfo->showAnimated(true);
    setToolBarShown(false, true);
}

void ProjectEditingView::turnResultBar()
{
    if (!toolInfo)
        return;
    // The bar is laid out along the edge it was made for: the old one slides out over that edge
    // while a new one for the new bottom edge slides in, with the text fitted to its own width.
    toolInfo->closeAnimated(true);
    openResultBar();
    updateToolViewText();
}

// Serves as the Done button's action and is also called directly with null, so the sender is
// ignored. It drops toolInfo, so callers that need the bar's text must read it beforehand. It also
// works when there is no bar or no canvas.
void ProjectEditingView::leaveToolMeasureMode(kit::Control*)
{
    if (toolInfo)
        toolInfo->closeAnimated(true);
    toolInfo.reset();
    if (canvas)
        canvas->modes().setMeasurementToolMode(false);
    setToolBarShown(true, true);
    if (canvas)
        canvas->clearToolSelection();
}
