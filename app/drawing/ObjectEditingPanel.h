#pragma once

#include "app/foundation/DismissableView.h"

#include "kit/graphics/Geometry.h"

#include <memory>
#include <string>

// What a drawing object asks of its kind's editing panel, which the editor makes (see
// `EditingPanelSlots`). The owner is not retained. Thread: main.
class ObjectEditingPanel : public DismissableView {
public:
    virtual void setOwner(const std::shared_ptr<DrawObject>& owner) = 0;
    virtual void setCenter(kit::Point center) = 0;
    // Lays the panel out for the orientation and keyboard and reports the height it covers to the
    // owner's `adjustTransitionAccordingToFrameHeight`.
    virtual void updateFrame() = 0;
    // Fills the panel from the owner and shows it.
    virtual void show(const std::shared_ptr<DrawObject>& owner) = 0;
    // Ends text entry; true when the panel's text field had the keyboard.
    virtual bool resignResponder() = 0;
    virtual void becomeResponder() = 0;
    // The framed label's panel shows the label's text; other panels have no text field.
    virtual void setTextToTextField(const std::string&) { }
};
