/*
 * Turns a touch on a row of equal segments into a selected index and draws the result. Titles and
 * enabled flags sit in two parallel vectors, so insertion and removal change both and then shift
 * the index to keep it on the same segment. A touch goes from beginTracking through segmentAt to
 * the index, and drawing uses the same segmentRect geometry, so the area hit matches the area
 * shown.
 */
#include "kit/ui/SegmentedControl.h"

#include "kit/graphics/Context.h"
#include "kit/graphics/TextLayout.h"

#include <algorithm>

namespace kit {

namespace {

    constexpr double kCornerRadius = 4;
    // Gives titleForSegment something that outlives the call to refer to when the index is out of
    // range.
    const std::string kNoTitle;

} // namespace

// The flags are sized from the member titles, which is filled first because the header declares it
// before segmentEnabled; that declaration order must stay.
SegmentedControl::SegmentedControl(std::vector<std::string> segmentTitles, Rect frame)
    : Control(frame)
    , titles(std::move(segmentTitles))
    , segmentEnabled(titles.size(), true)
{
    setBackgroundColor(Color::clear());
    setOpaque(false);
}

const std::string& SegmentedControl::titleForSegment(int segment) const
{
    if (segment < 0 || segment >= numberOfSegments())
        return kNoTitle;
    return titles[static_cast<std::size_t>(segment)];
}

void SegmentedControl::setTitle(std::string title, int segment)
{
    if (segment < 0 || segment >= numberOfSegments())
        return;
    titles[static_cast<std::size_t>(segment)] = std::move(title);
    setNeedsDisplay();
}

void SegmentedControl::insertSegment(std::string title, int segment)
{
    // An index outside the row is clamped, not refused: with 3 segments, -1 inserts at the front
    // and 9 appends.
    const auto at = static_cast<std::size_t>(std::clamp(segment, 0, numberOfSegments()));
    titles.insert(titles.begin() + static_cast<std::ptrdiff_t>(at), std::move(title));
    segmentEnabled.insert(segmentEnabled.begin() + static_cast<std::ptrdiff_t>(at), true);
    // With segment 1 selected, inserting at 1 moves the selection to 2. No selection is -1, below
    // any insertion point, so it stays as it is.
    if (selected >= static_cast<int>(at))
        ++selected;
    setNeedsDisplay();
}

void SegmentedControl::removeSegment(int segment)
{
    if (segment < 0 || segment >= numberOfSegments())
        return;
    titles.erase(titles.begin() + segment);
    segmentEnabled.erase(segmentEnabled.begin() + segment);
    // Removing the selected segment leaves none selected; removing an earlier one moves the index
    // down, so 2 becomes 1.
    if (selected == segment)
        selected = kNoSegment;
    else if (selected > segment)
        --selected;
    setNeedsDisplay();
}

void SegmentedControl::setEnabledForSegment(bool enabled, int segment)
{
    if (segment < 0 || segment >= numberOfSegments())
        return;
    segmentEnabled[static_cast<std::size_t>(segment)] = enabled;
    setNeedsDisplay();
}

bool SegmentedControl::isEnabledForSegment(int segment) const
{
    return segment >= 0 && segment < numberOfSegments() && segmentEnabled[static_cast<std::size_t>(segment)];
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    // An index out of range clears the selection. A disabled segment can still be selected this
    // way, as only touches check the flag.
    selected = index >= 0 && index < numberOfSegments() ? index : kNoSegment;
    setNeedsDisplay();
}

void SegmentedControl::setTintColor(Color color)
{
    tint = std::move(color);
    setNeedsDisplay();
}

Rect SegmentedControl::segmentRect(int segment) const
{
    const Rect box = bounds();
    // The test avoids dividing by zero in an empty control. A width of 300 with 3 segments gives
    // 100 each, so segment 2 starts 200 from the left.
    const double width = numberOfSegments() > 0 ? box.width() / numberOfSegments() : 0;
    return Rect::make(box.minX() + segment * width, box.minY(), width, box.height());
}

int SegmentedControl::segmentAt(Point location) const
{
    for (int segment = 0; segment < numberOfSegments(); ++segment) {
        const Rect rect = segmentRect(segment);
        // Only x counts, and a point on a shared edge belongs to the segment on its right.
        if (location.x >= rect.minX() && location.x < rect.maxX())
            return segment;
    }
    return kNoSegment;
}

bool SegmentedControl::beginTracking(Point location)
{
    const int segment = segmentAt(location);
    // A miss gives kNoSegment, which fails the range check in isEnabledForSegment, so one test
    // covers both misses and disabled segments.
    if (!isEnabledForSegment(segment))
        return false;
    const bool changed = segment != selected;
    selected = segment;
    setNeedsDisplay();
    if (changed || isMomentary)
        sendActionsForControlEvents(kControlEventValueChanged);
    return true;
}

void SegmentedControl::endTracking(Point)
{
    if (!isMomentary)
        return;
    selected = kNoSegment;
    setNeedsDisplay();
}

void SegmentedControl::drawRect(Context& context, const Rect&)
{
    // A 1 point stroke is centred on its path, so half a point of inset keeps it inside the
    // bounds.
    const Rect outline = bounds().insetBy(0.5, 0.5);
    const Color shown = enabled() ? tint : tint.withAlpha(tint.alpha * 0.4);
    if (selected != kNoSegment) {
        // The clip rounds the fill of the end segments; restoring the state keeps it off the
        // outline and titles drawn next.
        context.saveGState();
        context.clip(Path::roundedRect(outline, kCornerRadius));
        context.setFillColor(shown);
        context.fillRect(segmentRect(selected));
        context.restoreGState();
    }
    context.setStrokeColor(shown);
    context.setLineWidth(1);
    context.strokePath(Path::roundedRect(outline, kCornerRadius));
    for (int segment = 0; segment < numberOfSegments(); ++segment) {
        const Rect rect = segmentRect(segment);
        if (segment > 0)
            context.strokeLine({ rect.minX(), outline.minY() }, { rect.minX(), outline.maxY() });
        TextStyle style;
        style.font = Font::systemFont(13);
        style.alignment = TextAlignment::center;
        style.lineBreakMode = LineBreakMode::truncateTail;
        style.numberOfLines = 1;
        style.color = segment == selected ? Color::white() : shown;
        if (!isEnabledForSegment(segment))
            style.color = style.color.withAlpha(0.4);
        const double height = style.font.lineHeight();
        context.drawText(titles[static_cast<std::size_t>(segment)],
            Rect::make(rect.minX() + 4, rect.midY() - height / 2, rect.width() - 8, height), style);
    }
}

} // namespace kit
