#include "kit/ui/Layer.h"

namespace kit {

namespace {
    unsigned long long changes = 0;
}

unsigned long long Layer::changeCount() { return changes; }

void Layer::noteChange() { ++changes; }

LayerState& Layer::mutableModel()
{
    noteChange();
    return state;
}

void Layer::setHidden(bool hidden)
{
    isHidden = hidden;
    noteChange();
}

void Layer::setMasksToBounds(bool masksToBounds)
{
    masks = masksToBounds;
    noteChange();
}

void Layer::setContentsScale(double contentsScale)
{
    scale = contentsScale;
    noteChange();
}

void Layer::setContents(std::optional<Image> contents)
{
    image = std::move(contents);
    noteChange();
}

} // namespace kit
