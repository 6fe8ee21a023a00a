#pragma once

#include "app/drawing/ObjectEditingPanel.h"

#include <array>
#include <functional>
#include <memory>

// The two editing panels one kind of drawing object shares, normal and phone-landscape, made on
// first use by the maker the editor installs, centred on the screen and registered for release
// with the main-editing registry: when the canvas goes, both slots are emptied and the next edit
// makes new panels. Without a maker there is no panel.
// Thread: main.
class EditingPanelSlots final {
public:
    using Maker = std::function<std::shared_ptr<ObjectEditingPanel>(bool phoneLandscape)>;

    void setMaker(Maker panelMaker) { maker = std::move(panelMaker); }

    // The panel for the current layout, bound to `owner`: the normal one on an iPad or in a
    // portrait interface orientation, the phone-landscape one otherwise.
    std::shared_ptr<ObjectEditingPanel> panelFor(const std::shared_ptr<DrawObject>& owner);
    // The panels made so far: normal, then phone-landscape (either may be null).
    const std::array<std::shared_ptr<ObjectEditingPanel>, 2>& panels() const { return slots; }
    // Ends or resumes text entry on every panel made so far.
    void resignResponders() const;
    void becomeResponders() const;
    void releaseStaticObjects();

    // Makes `panel` the editing view on the screen, lays it out and fills it from `owner`; nothing
    // without a panel.
    static void present(const std::shared_ptr<ObjectEditingPanel>& panel, const std::shared_ptr<DrawObject>& owner);

private:
    Maker maker;
    std::array<std::shared_ptr<ObjectEditingPanel>, 2> slots;
};
