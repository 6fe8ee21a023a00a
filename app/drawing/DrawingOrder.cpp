/*
 * Moves one object to its new place by erasing it first, so its old position cannot influence
 * where the new one is found.
 */
#include "app/drawing/DrawingOrder.h"

#include "app/drawing/ImageDrawObject.h"

#include <algorithm>

namespace {

bool isPicture(const std::shared_ptr<DrawObject>& object)
{
    return dynamic_cast<const ImageDrawObject*>(object.get()) != nullptr;
}

} // namespace

void DrawingOrder::bringToFront(
    std::vector<std::shared_ptr<DrawObject>>& order, const std::shared_ptr<DrawObject>& object)
{
    std::erase(order, object);
    const auto* picture = dynamic_cast<const ImageDrawObject*>(object.get());
    if (!picture || picture->canBeInFront()) {
        order.push_back(object);
        return;
    }
    // In the order picture, picture, text, the object lands at index 2, beneath the text.
    order.insert(std::find_if_not(order.begin(), order.end(), isPicture), object);
}
