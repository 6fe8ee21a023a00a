#pragma once

#include "app/foundation/DismissableView.h"
#include "app/foundation/MainEditingStaticObjectContainerProtocol.h"
#include "app/foundation/WeakSlot.h"

#include "kit/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <vector>

class LineDrawObject;
class ProjectEditingView;

// The line editing panel as a dimension line hands itself over to it. The editor owns the panel
// proper and installs its `Maker`; the lines share two panels, one per layout (the normal one for
// every iPad and phones in portrait, the phone-landscape one), each made on first use, centred on
// the screen and registered with the main-editing registry. The registry keeps it until its flush
// (`releaseStaticObjects`), after which the next edit of a line makes a new one.
//
// What the line expects of the panel: `setOwner` names the line it edits; `updateFrame` lays it out
// and calls the line's `adjustTransitionAccordingToFrameHeight`; `show` fills it from the line
// (shape, colour, unit, value text), shows it and sends the line `setInEditMode` true; `dismiss`
// commits the line's style as the default for new lines, sends `setInEditMode` false, clears
// `currentEditingView` and closes it.
// Thread: main.
class LineDrawEditingPanel : public DismissableView, public MainEditingStaticObjectContainerProtocol {
public:
    enum class Layout { normal, phoneLandscape };
    // Makes a panel of the layout inside the editor view held by the slot.
    using Maker = std::function<std::shared_ptr<LineDrawEditingPanel>(Layout, const WeakSlot<ProjectEditingView>&)>;

    // Installed by the editor when it starts; until then lines open no panel.
    static void setMaker(Maker maker);
    // The shared panel of the layout, made on first use; none without a maker.
    static std::shared_ptr<LineDrawEditingPanel> sharedPanel(Layout layout);
    // The shared panels that exist now (none, one or both).
    static std::vector<std::shared_ptr<LineDrawEditingPanel>> existingPanels();

    virtual void setCenter(kit::Point center) = 0;
    virtual void setOwner(const std::shared_ptr<LineDrawObject>& owner) = 0;
    virtual void show(const std::shared_ptr<LineDrawObject>& owner) = 0;
    // End or resume text entry in the panel.
    virtual void resignResponder() = 0;
    virtual void becomeResponder() = 0;
};
