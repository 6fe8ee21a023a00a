/*
 * Forwards the panel class's static calls to one shared EditingPanelSlots, so the maker and the
 * panels have a single home.
 */
#include "app/model/ArcDrawEditingPanel.h"

namespace {

EditingPanelSlots<ArcDrawEditingPanel>& slots()
{
    // Constructed on the first call, so it is ready however early that comes.
    static EditingPanelSlots<ArcDrawEditingPanel> shared;
    return shared;
}

} // namespace

void ArcDrawEditingPanel::setMaker(Maker maker) { slots().setMaker(std::move(maker)); }

std::shared_ptr<ArcDrawEditingPanel> ArcDrawEditingPanel::sharedPanel(Layout layout)
{
    return slots().sharedPanel(layout);
}

std::vector<std::shared_ptr<ArcDrawEditingPanel>> ArcDrawEditingPanel::existingPanels()
{
    return slots().existingPanels();
}
