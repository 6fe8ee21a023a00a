#pragma once

#include "kit/ui/Control.h"

namespace kit {

// A row of dots, one per page, the current one brighter. A tap on either side of the current dot
// moves one page that way and sends value changed. The current page stays within the pages.
// Thread: main.
class PageControl : public Control {
public:
    explicit PageControl(Rect frame = {});

    int numberOfPages() const { return pages; }
    void setNumberOfPages(int numberOfPages);
    int currentPage() const { return current; }
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesSingle; }
    void setHidesForSinglePage(bool hides);
    void setPageIndicatorTintColor(Color color);
    void setCurrentPageIndicatorTintColor(Color color);

    Size sizeForNumberOfPages(int pages) const;

    void endTracking(Point location) override;
    bool drawsContent() const override { return true; }
    void drawRect(Context& context, const Rect& rect) override;

private:
    int pages = 0;
    int current = 0;
    bool hidesSingle = false;
    Color dotTint = Color::white(1, 0.35);
    Color currentTint = Color::white();
};

} // namespace kit
