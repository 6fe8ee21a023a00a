#include "app/model/LineDrawEditingPanel.h"

namespace {

EditingPanelSlots<LineDrawEditingPanel>& slots()
{
    static EditingPanelSlots<LineDrawEditingPanel> shared;
    return shared;
}

} // namespace

void LineDrawEditingPanel::setMaker(Maker maker) { slots().setMaker(std::move(maker)); }

std::shared_ptr<LineDrawEditingPanel> LineDrawEditingPanel::sharedPanel(Layout layout)
{
    return slots().sharedPanel(layout);
}

std::vector<std::shared_ptr<LineDrawEditingPanel>> LineDrawEditingPanel::existingPanels()
{
    return slots().existingPanels();
}
