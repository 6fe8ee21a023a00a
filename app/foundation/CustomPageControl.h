#pragma once

#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// A page indicator drawn from pictures: a centred row of dots 6 points apart, one per page, the
// current page's dot in the active picture. An optional special pair stands for the first dot
// (the file manager's search page) whether or not it is current. The current page is clamped to
// the pages there are (0 when there are none).
// Thread: main.
class CustomPageControl final : public kit::View {
public:
    CustomPageControl(kit::Rect frame, kit::Image inactivePointImage, kit::Image activePointImage,
        std::optional<kit::Image> inactiveSpecialPoint, std::optional<kit::Image> activeSpecialPoint);

    void setNumberOfPages(std::int64_t pages);
    std::int64_t numberOfPages() const { return pageCount; }
    void setCurrentPage(std::int64_t page);
    std::int64_t currentPage() const { return current; }
    // New pictures (after a change of theme) for every dot.
    void setInactivePointImage(kit::Image inactivePointImage, kit::Image activePointImage,
        std::optional<kit::Image> inactiveSpecialPoint, std::optional<kit::Image> activeSpecialPoint);
    void layoutPoints();

    const std::vector<std::shared_ptr<kit::ImageView>>& points() const { return dots; }

    void layoutSubviews() override { layoutPoints(); }

private:
    kit::Image inactive;
    kit::Image active;
    std::optional<kit::Image> inactiveSpecial;
    std::optional<kit::Image> activeSpecial;
    std::vector<std::shared_ptr<kit::ImageView>> dots;
    std::int64_t pageCount = 0;
    std::int64_t current = 0;
};
