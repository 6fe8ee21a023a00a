#pragma once

#include "kit/graphics/Image.h"
#include "kit/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kit {
class ImageView;
}

// A page indicator drawn from pictures: one dot per page, 6 points apart and centred in the
// control, the current page's dot in the active picture. An optional special pair replaces the
// first dot's pictures, current or not. The current page is kept within the pages (0 when there
// are none, and then no dot is active). Every dot has the size of the inactive picture.
// Thread: main.
class CustomPageControl final : public kit::View {
public:
    CustomPageControl(kit::Rect frame, kit::Image inactivePointImage, kit::Image activePointImage,
        std::optional<kit::Image> inactiveSpecialPoint, std::optional<kit::Image> activeSpecialPoint);

    std::int64_t numberOfPages() const { return pageCount; }
    // Adds or removes dots at the end, then clamps the current page and lays the dots out again.
    void setNumberOfPages(std::int64_t count);
    std::int64_t currentPage() const { return current; }
    void setCurrentPage(std::int64_t page);
    // New pictures, for a theme change; the dots are made again in them.
    void setInactivePointImage(kit::Image inactivePointImage, kit::Image activePointImage,
        std::optional<kit::Image> inactiveSpecialPoint, std::optional<kit::Image> activeSpecialPoint);
    // The dot views in page order, as they are shown.
    const std::vector<std::shared_ptr<kit::ImageView>>& points() const { return dots; }

    void layoutPoints();
    void layoutSubviews() override;

private:
    kit::Image inactivePointImage;
    kit::Image activePointImage;
    std::optional<kit::Image> inactiveSpecialPointImage;
    std::optional<kit::Image> activeSpecialPointImage;
    std::vector<std::shared_ptr<kit::ImageView>> dots;
    std::int64_t pageCount = 0;
    std::int64_t current = 0;
};
