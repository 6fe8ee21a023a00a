#pragma once

#include "kit/ui/View.h"

#include <memory>

// What a setup page tells the pager that shows it.
// Thread: main.
class SetupViewDelegate {
public:
    virtual ~SetupViewDelegate() = default;
    // The user has finished the page.
    virtual void setupViewWillEnd() = 0;
};

// A page of the first-run setup assistant. The assistant becomes its delegate when the page is
// added, and calls `activate` when it turns to the page; a page that starts something on screen
// (an animation) overrides it.
// Thread: main.
class SetupView : public kit::View {
public:
    using kit::View::View;

    void setDelegate(std::weak_ptr<SetupViewDelegate> setupDelegate) { delegate = std::move(setupDelegate); }
    virtual void activate() { }

protected:
    // Tells the delegate, if it is still there, that the page is done.
    void endSetupView();

private:
    std::weak_ptr<SetupViewDelegate> delegate;
};
