#pragma once

#include "app/filemanager/onboarding/SetupView.h"
#include "kit/ui/ScrollView.h"

#include <cstdint>
#include <memory>
#include <vector>

// What the setup assistant tells its owner.
// Thread: main.
class SetupAssistantDelegate {
public:
    virtual ~SetupAssistantDelegate() = default;
    // The last page has finished; the owner takes the assistant away.
    virtual void setupAssistantWillEnd() = 0;
};

// The first-run setup assistant: a full-screen strip of setup pages shown one at a time, in the
// order they were added. The user cannot swipe the strip; a page moves it on by finishing. The next
// page is activated first and then scrolled to; the end of the last page tells the delegate and
// leaves the strip where it is. A new frame (a turn) keeps the current page on screen.
// Thread: main.
class SetupAssistant final : public kit::View, public SetupViewDelegate {
public:
    static std::shared_ptr<SetupAssistant> create(kit::Rect frame, std::weak_ptr<SetupAssistantDelegate> delegate);
    explicit SetupAssistant(kit::Rect frame);

    // Appends the page and becomes its delegate; adding sends no `activate`.
    void addSetupView(std::shared_ptr<SetupView> view);
    void setupViewWillEnd() override;
    void layoutSubviews() override;
    // Re-reads colours and pictures; the assistant has none of its own.
    void updateTheme() { }

    const std::vector<std::shared_ptr<SetupView>>& setupViews() const { return pages; }
    std::int32_t currentViewIndex() const { return current; }
    kit::ScrollView& scrollView() { return *strip; }

private:
    std::weak_ptr<SetupAssistantDelegate> delegate;
    std::vector<std::shared_ptr<SetupView>> pages;
    std::shared_ptr<kit::ScrollView> strip;
    std::int32_t current = 0;
};
