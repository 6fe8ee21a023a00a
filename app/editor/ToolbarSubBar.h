#pragma once

#include "kit/ui/ImageView.h"

#include <memory>
#include <vector>

class ToolBarButtonItem;
namespace kit {
class Control;
}

// The strip of items that slides up out of a tab of the editor's tool bar, from behind the bar,
// and back down. The tab is its control button. Items stack from the top down; the strip closes
// after an action or an exclusive choice and stays open for a toggle; the tab shows the chosen
// item's face. A sub-bar without items only owns its tab and never opens.
//
// Open, the strip's bottom edge lies on the tab's top edge; closed, its top edge does, so the bar
// in front of it hides it.
// Thread: main.
class ToolbarSubBar final : public kit::ImageView {
public:
    static constexpr double kSecondsPerPoint = 0.00075;
    static constexpr double kTurnDuration = 0.25;

    // `presentationRect` is the tab's rect in the host's coordinates; the host keeps it current.
    ToolbarSubBar(const kit::Rect& presentationRect, kit::View& host);
    ~ToolbarSubBar() override;

    const std::shared_ptr<ToolBarButtonItem>& controllButton() const { return controlButton; }
    // Also makes the button the one whose face the tab shows.
    void setControllButton(const std::shared_ptr<ToolBarButtonItem>& button);
    ToolBarButtonItem* selectedButton() const { return selected; }
    bool extended() const { return isExtended; }

    // Stacks an item, with an extra view centred on it when given; the item's taps reach
    // `buttonPressed` before any action registered later.
    void addButtonItem(const std::shared_ptr<ToolBarButtonItem>& item, const std::shared_ptr<kit::View>& addonView);
    // Stacks a plain view such as a separator.
    void addView(const std::shared_ptr<kit::View>& view);
    const std::vector<std::shared_ptr<kit::View>>& items() const { return toolbarSubItems; }

    void toggleExtend(kit::Control* sender);
    // Closes an open sub-bar with items; anything else is left alone.
    void closeTab(kit::Control* sender, bool animated);
    void buttonPressed(kit::Control* sender);
    void resetSelection(ToolBarButtonItem* keep);
    void extend(kit::Control* sender);
    void close(kit::Control* sender);
    void switchOrientationTo(int orientation);

    double lenght() const;
    kit::Rect openFrame() const;
    kit::Rect closedFrame() const;
    // The tab moved with its bar: the strip goes along, open or closed.
    void setPresentationRect(const kit::Rect& rect);

    double startOffset = 0;
    double endOffset = 0;
    double itemsOffset = 0;
    double toolbarWidth = 0;

private:
    void stack(const std::shared_ptr<kit::View>& view);
    void showControlFace(bool open);
    ToolBarButtonItem& shownButton() const;

    ToolBarButtonItem* selected = nullptr;
    std::vector<std::shared_ptr<kit::View>> toolbarSubItems;
    std::vector<std::shared_ptr<kit::View>> addonItems;
    std::shared_ptr<ToolBarButtonItem> controlButton;
    bool isExtended = false;
    kit::Rect presentationRect;
    double stackLength = 0;
};
