/*
 * Places pages side by side in a scroll view and moves to the next one each time a page reports
 * its end. `current` drives both the scrolling and the offset restored by a layout pass; it only
 * grows.
 */
#include "app/filemanager/onboarding/SetupAssistant.h"

#include <algorithm>

std::shared_ptr<SetupAssistant> SetupAssistant::create(kit::Rect frame, std::weak_ptr<SetupAssistantDelegate> delegate)
{
    auto assistant = std::make_shared<SetupAssistant>(frame);
    assistant->delegate = std::move(delegate);
    assistant->updateTheme();
    return assistant;
}

SetupAssistant::SetupAssistant(kit::Rect frame)
    : View(frame)
    , strip(std::make_shared<kit::ScrollView>(kit::Rect { {}, frame.size }))
{
    strip->setScrollEnabled(false);
    strip->setShowsHorizontalScrollIndicator(false);
    strip->setShowsVerticalScrollIndicator(false);
    addSubview(strip);
}

void SetupAssistant::addSetupView(std::shared_ptr<SetupView> view)
{
    const kit::Size size = bounds().size;
    pages.push_back(view);
    strip->setContentSize({ static_cast<double>(pages.size()) * size.width, size.height });
    // Needs an assistant already owned by a `shared_ptr`, so pages cannot be added from its
    // constructor. The page keeps the delegate weakly, which avoids a cycle with `pages`.
    view->setDelegate(std::static_pointer_cast<SetupAssistant>(shared_from_this()));
    // The third page at a width of 320 starts at 640, in a strip now 960 wide.
    view->setFrame(kit::Rect::make(static_cast<double>(pages.size() - 1) * size.width, 0, size.width, size.height));
    strip->addSubview(std::move(view));
}

void SetupAssistant::setupViewWillEnd()
{
    // Counted before the test: with three pages the ends give 1, 2 and 3, and 3 tells the owner.
    ++current;
    if (current == static_cast<std::int32_t>(pages.size())) {
        auto keepAlive = shared_from_this(); // the owner releases the assistant as it ends
        if (auto owner = delegate.lock())
            owner->setupAssistantWillEnd();
        return;
    }
    if (current > static_cast<std::int32_t>(pages.size()))
        return; // the last page ending again after the end changes nothing
    const double width = bounds().size.width;
    pages[static_cast<std::size_t>(current)]->activate();
    strip->scrollRectToVisible(kit::Rect::make(current * width, 0, width, bounds().size.height), true);
}

void SetupAssistant::layoutSubviews()
{
    const kit::Size size = bounds().size;
    strip->setFrame({ {}, size });
    strip->setContentSize({ static_cast<double>(pages.size()) * size.width, size.height });
    for (std::size_t i = 0; i < pages.size(); ++i)
        pages[i]->setFrame(kit::Rect::make(static_cast<double>(i) * size.width, 0, size.width, size.height));
    // Past the end the strip stays on the last page.
    const auto shown
        = std::min<std::int32_t>(current, std::max<std::int32_t>(static_cast<std::int32_t>(pages.size()) - 1, 0));
    // With three pages and `current` at 3, `shown` is 2; with no pages it is 0.
    strip->setContentOffset({ shown * size.width, 0 });
}
