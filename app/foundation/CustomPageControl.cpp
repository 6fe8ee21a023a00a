#include "app/foundation/CustomPageControl.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/ui/ImageView.h"

#include <cmath>

namespace {

constexpr double kGap = 6;

} // namespace

CustomPageControl::CustomPageControl(kit::Rect frame, kit::Image inactivePointImage, kit::Image activePointImage,
    std::optional<kit::Image> inactiveSpecialPoint, std::optional<kit::Image> activeSpecialPoint)
    : View(frame)
    , inactivePointImage(std::move(inactivePointImage))
    , activePointImage(std::move(activePointImage))
    , inactiveSpecialPointImage(std::move(inactiveSpecialPoint))
    , activeSpecialPointImage(std::move(activeSpecialPoint))
{
}

void CustomPageControl::setNumberOfPages(std::int64_t count)
{
    KIT_ASSERT(kit::isMainThread());
    pageCount = count;
    while (static_cast<std::int64_t>(dots.size()) < count) {
        auto dot = std::make_shared<kit::ImageView>(kit::Rect { {}, inactivePointImage.size() });
        dot->setImage(inactivePointImage);
        addSubview(dot);
        dots.push_back(std::move(dot));
    }
    while (!dots.empty() && static_cast<std::int64_t>(dots.size()) > count) {
        dots.back()->removeFromSuperview();
        dots.pop_back();
    }
    setCurrentPage(current);
    layoutPoints();
}

void CustomPageControl::setCurrentPage(std::int64_t page)
{
    KIT_ASSERT(kit::isMainThread());
    current = page;
    if (current >= pageCount)
        current = pageCount - 1;
    if (current < 0)
        current = 0;
    for (std::size_t i = 0; i < dots.size(); ++i)
        dots[i]->setImage(i == 0 && inactiveSpecialPointImage ? *inactiveSpecialPointImage : inactivePointImage);
    if (current < static_cast<std::int64_t>(dots.size())) {
        const bool special = current == 0 && activeSpecialPointImage;
        dots[static_cast<std::size_t>(current)]->setImage(special ? *activeSpecialPointImage : activePointImage);
    }
}

void CustomPageControl::setInactivePointImage(kit::Image inactive, kit::Image active,
    std::optional<kit::Image> inactiveSpecialPoint, std::optional<kit::Image> activeSpecialPoint)
{
    inactivePointImage = std::move(inactive);
    activePointImage = std::move(active);
    inactiveSpecialPointImage = std::move(inactiveSpecialPoint);
    activeSpecialPointImage = std::move(activeSpecialPoint);
    setNumberOfPages(pageCount);
}

void CustomPageControl::layoutPoints()
{
    // Whole-number steps keep every dot on the pixel grid.
    const auto d = static_cast<std::int64_t>(inactivePointImage.size().width);
    const std::int64_t step = d + static_cast<std::int64_t>(kGap);
    const std::int64_t h = d / 2;
    const auto n = static_cast<std::int64_t>(dots.size());
    const std::int64_t half = n / 2;
    const double width = bounds().width();
    const double offset = n % 2 == 0 ? 3.0 : -static_cast<double>(h);
    double x = std::trunc(width / 2 - static_cast<double>(step * half) + offset);
    for (const auto& dot : dots) {
        dot->setCenter({ x + static_cast<double>(h), bounds().height() / 2 });
        x = std::trunc(x + static_cast<double>(step));
    }
}

void CustomPageControl::layoutSubviews()
{
    layoutPoints();
}
