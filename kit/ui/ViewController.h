#pragma once

#include "kit/ui/Responder.h"
#include "kit/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class NavigationController;
class Window;

// Owns one screen's view and answers for it. The view is made on first use (`loadView`, then
// `viewDidLoad`); appearance callbacks come in will/did pairs around every transition that shows
// or hides it (being made the window's root, pushed, popped, presented, dismissed), with child
// controllers told along with their parent. Layout hooks run around the layout of a view made by
// the default `loadView`. A controller presents another modally over the window; the presented
// controllers form a chain through `presentedViewController`. Rotation callbacks run when the
// interface turns to an orientation the controller supports.
// Thread: main.
class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    ~ViewController() override;

    // Loads the view when needed.
    const std::shared_ptr<View>& view();
    bool isViewLoaded() const { return rootView != nullptr; }
    void setView(std::shared_ptr<View> view);
    const std::string& title() const { return controllerTitle; }
    void setTitle(std::string title) { controllerTitle = std::move(title); }

    // Makes the view: the default is a plain view over the screen's bounds.
    virtual void loadView();
    virtual void viewDidLoad() { }
    virtual void viewWillAppear(bool /*animated*/) { }
    virtual void viewDidAppear(bool /*animated*/) { }
    virtual void viewWillDisappear(bool /*animated*/) { }
    virtual void viewDidDisappear(bool /*animated*/) { }
    virtual void viewWillLayoutSubviews() { }
    virtual void viewDidLayoutSubviews() { }

    // Interface orientations as a mask; the default allows all but upside down on phones and all
    // on tablets.
    virtual unsigned supportedInterfaceOrientations() const;
    virtual bool shouldAutorotate() const { return true; }
    virtual void willRotateToInterfaceOrientation(int /*orientation*/, double /*duration*/) { }
    virtual void didRotateFromInterfaceOrientation(int /*fromOrientation*/) { }
    virtual bool prefersStatusBarHidden() const { return false; }
    // 0 dark text, 1 light text.
    virtual int preferredStatusBarStyle() const { return 0; }
    // Asks again whether the status bar shows: the controller on top of the presentation chain
    // (from the root of this controller's window) decides. Also done on every presentation change.
    void setNeedsStatusBarAppearanceUpdate();

    // Children: their views are the parent's business; appearance follows the parent's.
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children; }
    ViewController* parentViewController() const { return parent; }
    virtual void willMoveToParentViewController(ViewController* /*parent*/) { }
    virtual void didMoveToParentViewController(ViewController* /*parent*/) { }
    // The navigation controller this controller is in, if any.
    NavigationController* navigationController() const;

    // Modal presentation over the whole window: the presented view slides up from the bottom
    // (animated, 0.3 s) or appears at once; `completion` runs when it is in place. A controller
    // that already presents passes the request to the one it presents.
    void presentViewController(
        std::shared_ptr<ViewController> controller, bool animated, std::function<void()> completion = {});
    // Dismisses what this controller presents (or, when it presents nothing, itself from its
    // presenter), together with everything presented above it.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    const std::shared_ptr<ViewController>& presentedViewController() const { return presented; }
    ViewController* presentingViewController() const { return presenter; }

    // Puts the controller's view into the window as its root and tells it it appears.
    static void setRootViewController(Window& window, std::shared_ptr<ViewController> controller);
    static std::shared_ptr<ViewController> rootViewController(const Window& window);

    // For containers: tells the controller (and its children) its view is about to appear or has
    // appeared, disappear or has disappeared.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

    Responder* nextResponder() const override;

private:
    friend class ControllerView;
    void orientationChanged(int deviceOrientation);

    std::shared_ptr<View> rootView;
    std::string controllerTitle;
    std::vector<std::shared_ptr<ViewController>> children;
    ViewController* parent = nullptr;
    std::shared_ptr<ViewController> presented;
    ViewController* presenter = nullptr;
    // The appearance transition under way: 1 appearing, -1 disappearing, 0 none.
    int transition = 0;
    bool transitionAnimated = false;
    int orientationObserver = 0;
    // The interface orientation a root controller last laid its screens out for.
    int shownOrientation = 1;
};

} // namespace kit
