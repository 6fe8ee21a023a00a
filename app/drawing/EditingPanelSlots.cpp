/*
 * Creates a kind's editing panels on demand, keeps them for reuse and puts one on the screen.
 * `panelFor` picks a slot by device and orientation and fills it if it is empty; `present` accepts
 * its result as it comes, null included. A release object ties the slots to the main-editing
 * registry.
 */
#include "app/drawing/EditingPanelSlots.h"

#include "app/foundation/MainEditingStaticObjectContainerProtocol.h"
#include "app/foundation/StaticDataContainer.h"

namespace {

// Empties a kind's slots when the main-editing registry is flushed.
class SlotsRelease final : public MainEditingStaticObjectContainerProtocol {
public:
    explicit SlotsRelease(EditingPanelSlots& slots)
        : slots(slots)
    {
    }
    void releaseStaticObjects() override { slots.releaseStaticObjects(); }

private:
    EditingPanelSlots& slots; // the kind's slots live for the whole process
};

} // namespace

std::shared_ptr<ObjectEditingPanel> EditingPanelSlots::panelFor(const std::shared_ptr<DrawObject>& owner)
{
    auto& statics = StaticDataContainer::shared();
    const int orientation = statics.curentInterfaceOrientation();
    const bool phoneLandscape = !statics.iPad() && (orientation == 3 || orientation == 4);
    auto& panel = slots[phoneLandscape ? 1 : 0];
    if (!panel) {
        if (!maker)
            return nullptr;
        panel = maker(phoneLandscape);
        if (!panel)
            return nullptr;
        panel->setCenter(statics.screenCenter());
        // Each panel made adds a registration, and either one empties both slots; a second release
        // then just clears empty slots.
        StaticDataContainer::addObjectToMainEditingStaticObjectContainer(std::make_shared<SlotsRelease>(*this));
    }
    // Done for a reused panel too, since it may still be bound to the object edited before.
    panel->setOwner(owner);
    return panel;
}

void EditingPanelSlots::resignResponders() const
{
    for (const auto& panel : slots)
        if (panel)
            panel->resignResponder();
}

void EditingPanelSlots::becomeResponders() const
{
    for (const auto& panel : slots)
        if (panel)
            panel->becomeResponder();
}

void EditingPanelSlots::present(const std::shared_ptr<ObjectEditingPanel>& panel, const std::shared_ptr<DrawObject>& owner)
{
    if (!panel)
        return;
    StaticDataContainer::shared().setCurrentEditingView(panel);
    panel->updateFrame();
    panel->show(owner);
}

void EditingPanelSlots::releaseStaticObjects()
{
    // The maker is kept, so `panelFor` can fill the slots again.
    slots = {};
}
