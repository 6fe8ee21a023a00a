#pragma once

#include "app/foundation/CircleProgressView.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

#include <memory>
#include <optional>

// The progress of a cloud transfer on a document or folder item: in the grid a ring over the
// thumbnail with the transfer picture inside and the percentage below; in the list a bar filling
// the row from the left with the percentage over it. The views exist only while it is shown.
// Thread: main.
class ItemProgress final {
public:
    bool shown() const { return ring != nullptr; }
    // Makes the views when there are none and puts them on top of `item`, in this order.
    void show(kit::View& item, std::optional<kit::Image> picture, kit::Rect thumbnail, bool list);
    // Places the views for `percent` (0 to 100); nothing while they are not shown.
    void apply(double percent, const kit::View& item, kit::Rect thumbnail, bool list);
    void hide();

    CircleProgressView* ringView() const { return ring.get(); }
    kit::ImageView* pictureView() const { return picture.get(); }
    kit::Label* percentLabel() const { return label.get(); }
    kit::View* listBar() const { return bar.get(); }

private:
    std::shared_ptr<CircleProgressView> ring;
    std::shared_ptr<kit::ImageView> picture;
    std::shared_ptr<kit::Label> label;
    std::shared_ptr<kit::View> bar;
};
