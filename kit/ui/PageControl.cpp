/*
 * Draws a centred row of dots and turns a tap beside the current dot into a step of one page.
 * Drawing and tap handling both derive positions from sizeForNumberOfPages, so they agree on where
 * the current dot is. Value changed is sent for taps only, not when code sets the page.
 */
#include "kit/ui/PageControl.h"

#include "kit/graphics/Context.h"

#include <algorithm>

namespace kit {

namespace {

    constexpr double kDotSize = 7;
    constexpr double kDotSpacing = 9;
    constexpr double kHeight = 37;

} // namespace

PageControl::PageControl(Rect frame)
    : Control(frame)
{
    setBackgroundColor(Color::clear());
    setOpaque(false);
}

void PageControl::setNumberOfPages(int numberOfPages)
{
    pages = std::max(0, numberOfPages);
    // Clamps the current page again, as the count may have shrunk below it.
    setCurrentPage(current);
}

void PageControl::setCurrentPage(int page)
{
    // Five pages allow 0 to 4. The inner max keeps the upper bound at 0 when there are no pages,
    // as clamp needs ordered bounds; set the count before the page, or the page becomes 0.
    current = std::clamp(page, 0, std::max(0, pages - 1));
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool hides)
{
    hidesSingle = hides;
    setNeedsDisplay();
}

void PageControl::setPageIndicatorTintColor(Color color)
{
    dotTint = std::move(color);
    setNeedsDisplay();
}

void PageControl::setCurrentPageIndicatorTintColor(Color color)
{
    currentTint = std::move(color);
    setNeedsDisplay();
}

Size PageControl::sizeForNumberOfPages(int count) const
{
    if (count <= 0)
        return { 0, kHeight };
    // Gaps lie between dots only: three dots take 3 * 7 + 2 * 9 = 39 points.
    return { count * kDotSize + (count - 1) * kDotSpacing, kHeight };
}

void PageControl::endTracking(Point location)
{
    if (!TouchTracking::withinSlop(bounds(), location) || pages < 2)
        return;
    const double width = sizeForNumberOfPages(pages).width;
    const double currentX = bounds().midX() - width / 2 + current * (kDotSize + kDotSpacing) + kDotSize / 2;
    const int next = std::clamp(current + (location.x < currentX ? -1 : 1), 0, pages - 1);
    // A tap beyond the first or last page changes nothing and sends no event.
    if (next == current)
        return;
    setCurrentPage(next);
    sendActionsForControlEvents(kControlEventValueChanged);
}

void PageControl::drawRect(Context& context, const Rect&)
{
    if (pages == 0 || (hidesSingle && pages == 1))
        return;
    const double width = sizeForNumberOfPages(pages).width;
    double x = bounds().midX() - width / 2;
    const double y = bounds().midY() - kDotSize / 2;
    for (int page = 0; page < pages; ++page) {
        context.setFillColor(page == current ? currentTint : dotTint);
        context.fillPath(Path::ellipse(Rect::make(x, y, kDotSize, kDotSize)));
        x += kDotSize + kDotSpacing;
    }
}

} // namespace kit
