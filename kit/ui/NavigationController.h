#pragma once

#include "kit/ui/ViewController.h"

namespace kit {

class Button;
class Label;

// A stack of controllers of which the top one is shown, under a navigation bar with its title and
// a back button (unless the bar is hidden). Pushing slides the new screen in from the right,
// popping slides it out again (0.35 s when animated); the appearance callbacks of both screens
// come in will/did pairs around the slide. On screen, the controller on top decides which
// interface orientations the application takes.
// Thread: main.
class NavigationController : public ViewController {
public:
    static constexpr double kBarHeight = 44;
    static constexpr double kTransitionDuration = 0.35;

    explicit NavigationController(std::shared_ptr<ViewController> rootViewController);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack; }
    std::shared_ptr<ViewController> topViewController() const;
    // The top controller, or what it presents.
    std::shared_ptr<ViewController> visibleViewController() const;

    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // The popped controller; none when only the root is left.
    std::shared_ptr<ViewController> popViewController(bool animated);
    void popToRootViewController(bool animated);

    bool navigationBarHidden() const { return barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    void loadView() override;
    void viewDidLoad() override;
    unsigned supportedInterfaceOrientations() const override;

private:
    Rect contentFrame();
    void layoutBar();
    // The application turns only as the controller now on top allows, before the device next turns.
    void followTopOrientations();
    void slide(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to, bool forward,
        bool animated, std::vector<std::shared_ptr<ViewController>> leaving);

    std::vector<std::shared_ptr<ViewController>> stack;
    std::shared_ptr<View> bar;
    std::shared_ptr<Label> barTitle;
    std::shared_ptr<Button> backButton;
    bool barHidden = false;
};

} // namespace kit
