/*
 * Keeps one image view per page and gives each its picture and place. setNumberOfPages adds or
 * removes dots at the end, then has setCurrentPage choose the pictures and layoutPoints place the
 * row, so the other setters can rely on the dots matching the count.
 */
#include "app/foundation/CustomPageControl.h"

#include <cmath>

CustomPageControl::CustomPageControl(kit::Rect frame, kit::Image inactivePointImage, kit::Image activePointImage,
    std::optional<kit::Image> inactiveSpecialPoint, std::optional<kit::Image> activeSpecialPoint)
    : View(frame)
    , inactive(std::move(inactivePointImage))
    , active(std::move(activePointImage))
    , inactiveSpecial(std::move(inactiveSpecialPoint))
    , activeSpecial(std::move(activeSpecialPoint))
{
    setBackgroundColor(kit::Color::clear());
    setOpaque(false);
}

void CustomPageControl::setNumberOfPages(std::int64_t pages)
{
    pageCount = pages;
    while (static_cast<std::int64_t>(dots.size()) < pages) {
        auto dot
            = std::make_shared<kit::ImageView>(kit::Rect::make(0, 0, inactive.size().width, inactive.size().height));
        dot->setImage(inactive);
        addSubview(dot);
        dots.push_back(std::move(dot));
    }
    // Without the floor of 0 a negative count would keep the loop going on an empty list.
    while (static_cast<std::int64_t>(dots.size()) > std::max<std::int64_t>(pages, 0)) {
        dots.back()->removeFromSuperview();
        dots.pop_back();
    }
    // Clamps the current page to the new count and gives fresh dots the right picture.
    setCurrentPage(current);
    layoutPoints();
}

void CustomPageControl::setCurrentPage(std::int64_t page)
{
    // With no pages this yields -1, which the next check lifts to 0.
    current = page >= pageCount ? pageCount - 1 : page;
    if (current < 0)
        current = 0;
    // Every dot is reset first, so the previously active one needs no tracking.
    for (size_t i = 0; i < dots.size(); ++i)
        dots[i]->setImage(i == 0 && inactiveSpecial ? *inactiveSpecial : inactive);
    if (current < static_cast<std::int64_t>(dots.size()))
        dots[current]->setImage(current == 0 && activeSpecial ? *activeSpecial : active);
}

void CustomPageControl::setInactivePointImage(kit::Image inactivePointImage, kit::Image activePointImage,
    std::optional<kit::Image> inactiveSpecialPoint, std::optional<kit::Image> activeSpecialPoint)
{
    inactive = std::move(inactivePointImage);
    active = std::move(activePointImage);
    inactiveSpecial = std::move(inactiveSpecialPoint);
    activeSpecial = std::move(activeSpecialPoint);
    // With the count unchanged no dot is added or removed; the call only repaints them and spaces
    // them for the new picture width.
    setNumberOfPages(pageCount);
}

void CustomPageControl::layoutPoints()
{
    const auto n = static_cast<std::int64_t>(dots.size());
    const auto d = static_cast<std::int64_t>(inactive.size().width);
    const std::int64_t step = d + 6;
    const std::int64_t h = d / 2;
    const std::int64_t half = n / 2;
    const double width = bounds().size.width;
    const double height = bounds().size.height;
    // x is the left edge of the first dot, and the 3 is half the gap. With width 100 and dots 8
    // wide the step is 14: four dots start at 50 - 28 + 3 = 25 and end at 75, three start at 50 -
    // 14 - 4 = 32 and end at 68, both centred on 50.
    double x = n % 2 == 0 ? std::trunc(width / 2 - static_cast<double>(step * half) + 3)
                          : std::trunc(width / 2 - static_cast<double>(step * half) - static_cast<double>(h));
    for (const auto& dot : dots) {
        dot->setCenter({ x + static_cast<double>(h), height / 2 });
        x = std::trunc(x + static_cast<double>(step));
    }
}
