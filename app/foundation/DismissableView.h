#pragma once

#include <memory>

class DrawObject;

// The open object panel as the drawing objects, the canvas and the editor reach it through
// `StaticDataContainer` `currentEditingView`: which object it edits, a new layout (the keyboard came
// up) and its dismissal. Each kind's panel (dimension line, angle arc, framed label, picture) builds
// on it.
// Thread: main.
class DismissableView {
public:
    virtual ~DismissableView() = default;

    // The object being edited, or none.
    virtual std::shared_ptr<DrawObject> owner() const = 0;
    // Lays the panel out for the current orientation and keyboard.
    virtual void updateFrame() = 0;
    // Closes the panel; `successor` is the object about to take over the editing, or none. Commits
    // the owner's style as the default of its kind and clears `currentEditingView`.
    virtual void dismiss(const std::shared_ptr<DrawObject>& successor) = 0;
};
