/*
 * Keeps a screen's view, its appearance callbacks and its modal chain in step. A view is loaded on
 * first use through view(), and code that shows or hides it brackets the change with
 * beginAppearanceTransition and endAppearanceTransition, which also pass through the children.
 * Root controllers live in a private list, since a window itself holds just a view. Presented
 * controllers hang together through presented, which owns, and presenter, a plain back pointer, so
 * both ends of a link must be set and cleared together. A root controller also listens for
 * orientation changes on behalf of the chain above it.
 */
#include "kit/ui/ViewController.h"

#include "kit/ui/Application.h"
#include "kit/ui/Device.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"

#include <algorithm>

namespace kit {

namespace {

    constexpr double kPresentationDuration = 0.3;
    constexpr double kRotationDuration = 0.3;

    // The window is held weakly so the list does not prolong its life; the controller is held
    // strongly because the list may be its sole owner.
    struct RootEntry {
        std::weak_ptr<View> window;
        std::shared_ptr<ViewController> controller;
    };

    // The root controller of each window, held while it is the root and its window lives; entries of
    // windows that are gone are dropped whenever the list is used.
    std::vector<RootEntry>& rootControllers()
    {
        static std::vector<RootEntry> entries;
        std::erase_if(entries, [](const RootEntry& entry) { return entry.window.expired(); });
        return entries;
    }

    // The pointer is good only until the next call of rootControllers(), which may erase entries,
    // or until an entry is added.
    RootEntry* rootEntryFor(const Window& window)
    {
        for (auto& entry : rootControllers()) {
            if (entry.window.lock().get() == &window)
                return &entry;
        }
        return nullptr;
    }

} // namespace

// The view the default `loadView` makes: it runs its controller's layout hooks around its own
// layout and lays its controller's view out to fill it.
class ControllerView final : public View {
public:
    ControllerView(Rect frame, ViewController& owner)
        : View(frame)
        , owner(owner)
    {
    }
    // The will hook runs before the base layout, so frames it changes are used in the same pass;
    // the did hook sees the result.
    void layoutSubviews() override
    {
        owner.viewWillLayoutSubviews();
        View::layoutSubviews();
        owner.viewDidLayoutSubviews();
    }

private:
    ViewController& owner; // the controller owns this view
};

ViewController::ViewController() = default;

ViewController::~ViewController()
{
    // Zero stands for no registration, as on a controller that was never a root.
    if (orientationObserver)
        Device::removeOrientationObserver(orientationObserver);
    // Another owner may keep a child or the presented controller alive past this one.
    for (const auto& child : children)
        child->parent = nullptr;
    if (presented)
        presented->presenter = nullptr;
}

// The view is in place before viewDidLoad runs, so that hook may call view() freely. A loadView
// override must use setView instead: while rootView is null, view() would start loading again.
const std::shared_ptr<View>& ViewController::view()
{
    if (!rootView) {
        loadView();
        // An override of loadView that sets no view still gets a plain one, so viewDidLoad and the
        // callers never meet a null view.
        if (!rootView)
            setView(std::make_shared<View>(Device::screenBounds()));
        viewDidLoad();
    }
    return rootView;
}

void ViewController::setView(std::shared_ptr<View> view)
{
    rootView = std::move(view);
    // weak_from_this is empty until a shared_ptr owns the controller, so a view set in a
    // constructor would be handed an empty pointer.
    if (rootView)
        rootView->setController(weak_from_this());
}

void ViewController::loadView()
{
    auto made = std::make_shared<ControllerView>(Device::screenBounds(), *this);
    made->setBackgroundColor(Color::white());
    setView(std::move(made));
}

unsigned ViewController::supportedInterfaceOrientations() const
{
    return Device::idiom() == UserInterfaceIdiom::pad ? kInterfaceOrientationMaskAll
                                                      : kInterfaceOrientationMaskAllButUpsideDown;
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child)
{
    if (!child || child->parent == this)
        return;
    // A child has one parent at a time. Leaving the old one first also means that
    // parentViewController() is null when willMoveToParentViewController runs.
    child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    children.push_back(child);
    child->parent = this;
}

void ViewController::removeFromParentViewController()
{
    if (!parent)
        return;
    // The parent's list may hold the last reference; without this one the erase could destroy the
    // controller before the lines below use it.
    auto keepAlive = shared_from_this();
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keepAlive), siblings.end());
    parent = nullptr;
    didMoveToParentViewController(nullptr);
}

// The search starts at the parent, so a navigation controller does not find itself, and it follows
// parent links only, not presenter links.
NavigationController* ViewController::navigationController() const
{
    for (ViewController* up = parent; up; up = up->parent) {
        if (auto* navigation = dynamic_cast<NavigationController*>(up))
            return navigation;
    }
    return nullptr;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    transition = appearing ? 1 : -1;
    transitionAnimated = animated;
    if (appearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
    // Iterating over a copy lets a hook add or remove children, and keeps each child alive until
    // its call returns.
    for (const auto& child : std::vector(children))
        child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition()
{
    // The field is cleared before the hook runs, so a transition begun inside the hook is not
    // wiped out afterwards. An end without a begin finds 0 here and calls no hook on this
    // controller, though the children are still asked.
    const int finished = transition;
    transition = 0;
    if (finished == 1)
        viewDidAppear(transitionAnimated);
    else if (finished == -1)
        viewDidDisappear(transitionAnimated);
    for (const auto& child : std::vector(children))
        child->endAppearanceTransition();
}

Responder* ViewController::nextResponder() const
{
    // The chain goes on to the view that contains this controller's view; an unloaded or detached
    // view ends it here.
    if (rootView && rootView->superview())
        return rootView->superview();
    return nullptr;
}

void ViewController::setRootViewController(Window& window, std::shared_ptr<ViewController> controller)
{
    if (RootEntry* old = rootEntryFor(window)) {
        // Moving the controller out empties the entry, which the next line then erases, so hooks
        // of the outgoing controller no longer find it as the root. From there on old dangles and
        // previous keeps the controller alive.
        auto previous = std::move(old->controller);
        std::erase_if(rootControllers(), [](const RootEntry& entry) { return !entry.controller; });
        previous->beginAppearanceTransition(false, false);
        previous->view()->removeFromSuperview();
        previous->endAppearanceTransition();
    }
    if (!controller)
        return;
    // The window must be owned by a shared_ptr. Otherwise the weak pointer is empty and the entry
    // is dropped at the list's next use.
    rootControllers().push_back({ window.weak_from_this(), controller });
    const auto& shown = controller->view();
    // The size is set before viewWillAppear runs, so that hook can already measure the view.
    shown->setFrame(window.bounds());
    controller->beginAppearanceTransition(true, false);
    window.setRootView(shown);
    controller->endAppearanceTransition();
    Device::setApplicationOrientations(controller->supportedInterfaceOrientations());
    controller->setNeedsStatusBarAppearanceUpdate();
    // Gives the first rotation a true starting point; the initial value 1 would be wrong for a
    // root shown in another orientation.
    controller->shownOrientation = Device::interfaceOrientation();
    if (!controller->orientationObserver) {
        // A strong pointer in the observer would keep the controller alive, and the destructor
        // that removes the observer would never run. The test above keeps a controller that
        // becomes root again from registering twice.
        std::weak_ptr<ViewController> weakController = controller;
        controller->orientationObserver = Device::addOrientationObserver([weakController](int orientation) {
            if (auto root = weakController.lock())
                root->orientationChanged(orientation);
        });
    }
}

std::shared_ptr<ViewController> ViewController::rootViewController(const Window& window)
{
    const RootEntry* entry = rootEntryFor(window);
    return entry ? entry->controller : nullptr;
}

void ViewController::orientationChanged(int)
{
    // Only a root controller listens; it tells itself and every controller presented over it.
    const int now = Device::interfaceOrientation();
    // The comparison uses the interface orientation, not the reported one, so a device turn that
    // leaves the interface as it was causes no callbacks.
    if (now == shownOrientation)
        return;
    const int before = shownOrientation;
    shownOrientation = now;
    // The chain is copied with owning pointers, so a callback may present or dismiss without
    // disturbing the three passes: all are warned, then all are laid out, then all are told it is
    // done.
    std::vector<std::shared_ptr<ViewController>> chain;
    for (auto controller = shared_from_this(); controller; controller = controller->presented)
        chain.push_back(controller);
    for (const auto& controller : chain)
        controller->willRotateToInterfaceOrientation(now, kRotationDuration);
    for (const auto& controller : chain) {
        // A view that is not loaded yet is left alone; view() would load it just for the rotation.
        if (controller->rootView) {
            controller->rootView->setFrame(Device::screenBounds());
            controller->rootView->layoutIfNeeded();
        }
    }
    for (const auto& controller : chain)
        controller->didRotateFromInterfaceOrientation(before);
}

void ViewController::setNeedsStatusBarAppearanceUpdate()
{
    if (!Application::shared().viewControllerBasedStatusBarAppearance())
        return;
    // Goes down to the first presenter, then up to the last presented. If A presents B and B
    // presents C, a call on any of them asks C.
    ViewController* top = this;
    while (top->presenter)
        top = top->presenter;
    while (top->presented)
        top = top->presented.get();
    Application::shared().setStatusBarHidden(top->prefersStatusBarHidden());
}

void ViewController::presentViewController(
    std::shared_ptr<ViewController> controller, bool animated, std::function<void()> completion)
{
    if (!controller)
        return;
    if (presented) {
        presented->presentViewController(std::move(controller), animated, std::move(completion));
        return;
    }
    Window* window = view()->window();
    // A controller whose view is in no window cannot present: the request ends here and completion
    // is not called.
    if (!window)
        return;
    auto keepAlive = shared_from_this();
    // Both links are set before any hook runs, so the hooks can already ask who presents whom.
    presented = controller;
    controller->presenter = this;
    const auto& shown = controller->view();
    const Rect screen = window->bounds();
    controller->beginAppearanceTransition(true, animated);
    beginAppearanceTransition(false, animated);
    window->addSubview(shown);
    Device::setApplicationOrientations(controller->supportedInterfaceOrientations());
    setNeedsStatusBarAppearanceUpdate();
    // Holds both controllers until the transition ends, even if everyone else lets go of them
    // during the animation.
    const auto finish = [keepAlive, controller, completion] {
        controller->endAppearanceTransition();
        keepAlive->endAppearanceTransition();
        if (completion)
            completion();
    };
    if (!animated) {
        shown->setFrame(screen);
        finish();
        return;
    }
    // Starts one screen height down: on a 480 high window with its origin at 0 the view slides
    // from y 480 to y 0.
    shown->setFrame(screen.offsetBy(0, screen.height()));
    View::animate(
        kPresentationDuration, [shown, screen] { shown->setFrame(screen); }, [finish](bool) { finish(); });
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    // With nothing presented, the request goes to the presenter, which then dismisses this
    // controller. With no presenter either, only completion runs.
    if (!presented) {
        if (presenter)
            presenter->dismissViewController(animated, std::move(completion));
        else if (completion)
            completion();
        return;
    }
    auto keepAlive = shared_from_this();
    // Everything above the presented controller goes with it, without its own transitions.
    std::vector<std::shared_ptr<ViewController>> chain;
    for (auto controller = presented; controller; controller = controller->presented)
        chain.push_back(controller);
    // Walks from the top and stops before the first element, which is the one that animates. If
    // this controller presents B, then C, then D, the views of D and C go at once and B slides
    // away. The chain is never empty here, which the it + 1 test relies on.
    for (auto it = chain.rbegin(); it + 1 != chain.rend(); ++it)
        (*it)->view()->removeFromSuperview();
    auto leaving = presented;
    const auto& shown = leaving->view();
    leaving->beginAppearanceTransition(false, animated);
    beginAppearanceTransition(true, animated);
    const auto finish = [keepAlive, chain, leaving, completion] {
        leaving->view()->removeFromSuperview();
        // The links are cut only when the view is gone. The captured chain keeps the controllers
        // alive while the links that owned them are reset.
        for (const auto& controller : chain) {
            controller->presenter = nullptr;
            controller->presented.reset();
        }
        keepAlive->presented.reset();
        leaving->endAppearanceTransition();
        keepAlive->endAppearanceTransition();
        Device::setApplicationOrientations(keepAlive->supportedInterfaceOrientations());
        // Must follow the clearing of the links, or the walk to the top would still end at a
        // dismissed controller.
        keepAlive->setNeedsStatusBarAppearanceUpdate();
        if (completion)
            completion();
    };
    if (!animated) {
        finish();
        return;
    }
    const Rect away = shown->frame().offsetBy(0, shown->frame().height());
    View::animate(
        kPresentationDuration, [shown, away] { shown->setFrame(away); }, [finish](bool) { finish(); });
}

} // namespace kit
