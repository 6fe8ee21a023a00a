/*
 * Keeps the stack of controllers in step with the child controllers and the views on screen. Push
 * and pop change the stack first, then, if the view is in a window, hand the old and new top to
 * slide, which moves the views and sends the appearance calls; off screen they only update the bar
 * and the parentage. The bar, its title and its back button are built in loadView and refreshed by
 * layoutBar, which reads everything from the stack, so it has to run after each change to it.
 */
#include "kit/ui/NavigationController.h"

#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/Label.h"

namespace kit {

namespace {

    constexpr double kBackButtonWidth = 90;

} // namespace

NavigationController::NavigationController(std::shared_ptr<ViewController> rootViewController)
{
    // A null root is accepted and leaves the stack empty, which is why other methods check for a
    // missing top.
    if (rootViewController) {
        stack.push_back(rootViewController);
        addChildViewController(rootViewController);
    }
}

std::shared_ptr<ViewController> NavigationController::topViewController() const
{
    return stack.empty() ? nullptr : stack.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const
{
    auto top = topViewController();
    // Follows the whole chain: if the top presents A and A presents B, the result is B.
    while (top && top->presentedViewController())
        top = top->presentedViewController();
    return top;
}

unsigned NavigationController::supportedInterfaceOrientations() const
{
    auto top = topViewController();
    return top ? top->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}

void NavigationController::loadView()
{
    ViewController::loadView();
    bar = std::make_shared<View>();
    bar->setBackgroundColor(Color::rgb255(247, 247, 247));
    barTitle = std::make_shared<Label>();
    barTitle->setFont(Font::boldSystemFont(17));
    barTitle->setTextAlignment(TextAlignment::center);
    bar->addSubview(barTitle);
    backButton = std::make_shared<Button>();
    backButton->setTitleColor(Color::rgb255(0, 122, 255), kControlStateNormal);
    backButton->titleLabel().setFont(Font::systemFont(17));
    // The button belongs to this controller and holds the action, so a strong pointer here would
    // form a cycle and neither would be freed.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    backButton->addTarget(
        [weakSelf](Control&) {
            if (auto self = weakSelf.lock())
                static_cast<NavigationController&>(*self).popViewController(true);
        },
        kControlEventTouchUpInside);
    bar->addSubview(backButton);
}

void NavigationController::viewDidLoad()
{
    // The bar goes in first because the top controller's view is then placed directly beneath it.
    view()->addSubview(bar);
    // Loading the bottom screen may push others on it (a root screen that starts on another one);
    // whichever is on top afterwards is the one shown.
    if (!stack.empty())
        stack.front()->view();
    if (auto top = topViewController()) {
        top->view()->setFrame(contentFrame());
        view()->insertSubviewBelow(top->view(), *bar);
    }
    layoutBar();
}

Rect NavigationController::contentFrame()
{
    const Rect box = view()->bounds();
    if (barHidden)
        return box;
    // With a 20-point status bar the content starts 20 + 44 = 64 points down, and a 480-point view
    // leaves it 416.
    const double top = Device::statusBarHeight() + kBarHeight;
    return Rect::make(box.minX(), box.minY() + top, box.width(), box.height() - top);
}

void NavigationController::layoutBar()
{
    // The bar is null until loadView has run. Returning before view() is called lets push and pop
    // use this early without forcing the view to load.
    if (!bar)
        return;
    const Rect box = view()->bounds();
    bar->setHidden(barHidden);
    bar->setFrame(Rect::make(0, 0, box.width(), Device::statusBarHeight() + kBarHeight));
    const double y = Device::statusBarHeight();
    // The back button's width is kept free on both sides, so the title stays centred: a 320-point
    // bar leaves it 320 - 180 = 140 points.
    barTitle->setFrame(Rect::make(kBackButtonWidth, y, box.width() - 2 * kBackButtonWidth, kBarHeight));
    barTitle->setText(stack.empty() ? std::string() : stack.back()->title());
    const bool canGoBack = stack.size() > 1;
    backButton->setHidden(!canGoBack);
    if (canGoBack) {
        // The button names the screen it leads back to, the one just below the top, or says "Back"
        // if that has no title.
        const std::string& previous = stack[stack.size() - 2]->title();
        backButton->setTitle(previous.empty() ? std::string("Back") : previous, kControlStateNormal);
    }
    backButton->setFrame(Rect::make(0, y, kBackButtonWidth, kBarHeight));
}

void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    barHidden = hidden;
    if (!isViewLoaded())
        return;
    layoutBar();
    if (auto top = topViewController())
        top->view()->setFrame(contentFrame());
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated)
{
    if (!controller)
        return;
    auto from = topViewController();
    stack.push_back(controller);
    addChildViewController(controller);
    if (!isViewLoaded() || !view()->window()) {
        layoutBar();
        return;
    }
    followTopOrientations();
    slide(from, controller, true, animated, {});
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated)
{
    // The root is never popped, so stack.back() is still valid after the pop below.
    if (stack.size() < 2)
        return nullptr;
    auto leaving = stack.back();
    stack.pop_back();
    if (isViewLoaded() && view()->window()) {
        followTopOrientations();
        // The popped controller remains a child until the slide finishes, since its view is still
        // visible while moving out.
        slide(leaving, stack.back(), false, animated, { leaving });
    } else
        leaving->removeFromParentViewController();
    // Needed for the off-screen path; on screen, slide has already laid out the bar.
    layoutBar();
    return leaving;
}

void NavigationController::popToRootViewController(bool animated)
{
    if (stack.size() < 2)
        return;
    auto from = stack.back();
    // Copied before the stack shrinks, so the removed controllers stay alive until they are
    // detached. Only the old top slides out; those between it and the root are just removed from
    // their parent.
    std::vector<std::shared_ptr<ViewController>> leaving(stack.begin() + 1, stack.end());
    stack.resize(1);
    if (isViewLoaded() && view()->window()) {
        followTopOrientations();
        slide(from, stack.back(), false, animated, leaving);
    } else {
        for (const auto& controller : leaving)
            controller->removeFromParentViewController();
    }
    layoutBar();
}

void NavigationController::followTopOrientations()
{
    // A controller presented over the stack decides for itself; under it the new top decides.
    if (!presentedViewController())
        Device::setApplicationOrientations(supportedInterfaceOrientations());
}

void NavigationController::slide(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
    bool forward, bool animated, std::vector<std::shared_ptr<ViewController>> leaving)
{
    // Captured by finish, so this controller outlives an animation that is still running when its
    // other owners let go.
    auto keepAlive = shared_from_this();
    const Rect frame = contentFrame();
    const double width = frame.width();
    const auto& incoming = to->view();
    // At a width of 320, a pushed view starts at x = 320, just off the right edge, and a returning
    // one at about -107, a third of the width to the left. Without animation it is put straight in
    // its final place.
    incoming->setFrame(frame.offsetBy(animated ? (forward ? width : -width / 3) : 0, 0));
    // A pushed view covers the old one but stays under the bar; a returning view goes beneath the
    // leaving one, which uncovers it as it moves right. With no old screen there is nothing but
    // the bar to order against.
    if (forward || !from)
        view()->insertSubviewBelow(incoming, *bar);
    else
        view()->insertSubviewBelow(incoming, *from->view());
    if (from)
        from->beginAppearanceTransition(false, animated);
    to->beginAppearanceTransition(true, animated);
    layoutBar();
    // Completes what the two beginAppearanceTransition calls opened, so it must run once per
    // slide: at once when not animated, otherwise when the animation completes. The leaving
    // controllers are detached last, after the appearance calls have ended. A push passes none.
    const auto finish = [keepAlive, from, to, leaving] {
        if (from) {
            from->view()->removeFromSuperview();
            from->endAppearanceTransition();
        }
        to->endAppearanceTransition();
        for (const auto& controller : leaving)
            controller->removeFromParentViewController();
    };
    if (!animated) {
        finish();
        return;
    }
    const auto outgoing = from ? from->view() : nullptr;
    View::animate(
        kTransitionDuration,
        [incoming, outgoing, frame, width, forward] {
            incoming->setFrame(frame);
            if (outgoing)
                outgoing->setFrame(frame.offsetBy(forward ? -width / 3 : width, 0));
        },
        [finish](bool) { finish(); });
}

} // namespace kit
