#pragma once

#include <memory>

class DrawObject;

// The editing panel open for one drawing object, as the editor registers it in
// `StaticDataContainer` `currentEditingView`: whoever opens another panel first dismisses it.
// Thread: main.
class DismissableView {
public:
    virtual ~DismissableView() = default;

    // Commits the edited object's style as its kind's default, shows the editor's tool bar again,
    // clears `currentEditingView` and closes; `next` is the object taking over the editing, or none.
    virtual void dismiss(const std::shared_ptr<DrawObject>& next) = 0;
};
