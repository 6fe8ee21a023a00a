#pragma once

#include "app/foundation/DismissableView.h"
#include "app/foundation/MainEditingStaticObjectContainerProtocol.h"
#include "app/model/EditingPanelSlots.h"

#include "kit/graphics/Geometry.h"

#include <memory>
#include <vector>

class ArcDrawObject;

// The arc editing panel as an angle arc hands itself over to it. The editor owns the panel proper
// and installs its `Maker`; the arcs share two panels, one per layout, made on first use, centred on
// the screen and kept by the main-editing registry until its flush.
//
// What the arc expects of the panel: `setOwner` names the arc it edits; `updateFrame` lays it out
// and calls the arc's `adjustTransitionAccordingToFrameHeight`; `show` fills it from the arc (shape,
// colour, unit, with the keypad in front) and shows it; its keypad turns the arc's computed value
// off (`setDefaultValue` false); `dismiss` commits the arc's style as the default for new arcs,
// clears `currentEditingView` and closes it. `resignResponder` and `becomeResponder` end and resume
// text entry, giving the keyboard back to the text field (prefix or suffix) that had it.
// Thread: main.
class ArcDrawEditingPanel : public DismissableView, public MainEditingStaticObjectContainerProtocol {
public:
    using Layout = EditingPanelLayout;
    using Maker = EditingPanelSlots<ArcDrawEditingPanel>::Maker;

    // Installed by the editor when it starts; until then arcs open no panel.
    static void setMaker(Maker maker);
    static std::shared_ptr<ArcDrawEditingPanel> sharedPanel(Layout layout);
    static std::vector<std::shared_ptr<ArcDrawEditingPanel>> existingPanels();

    virtual void setCenter(kit::Point center) = 0;
    virtual void setOwner(const std::shared_ptr<ArcDrawObject>& owner) = 0;
    virtual void show(const std::shared_ptr<ArcDrawObject>& owner) = 0;
    virtual void resignResponder() = 0;
    virtual void becomeResponder() = 0;
};
