#pragma once

#include "app/editor/MOTargetSelectorPair.h"
#include "app/editor/ToolBarAddonView.h"
#include "kit/ui/Button.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ToolbarSubBar;

// A button of the editor's tool bar, its sub-bars and the measuring tools' result bar. Its face is
// a `ToolBarAddonView` swapped for the look of the moment: normal, chosen (selected), and the two
// looks a tab shows for the item chosen in its sub-bar (sendable, sendable selected). The item keeps
// its own chosen state; the platform button's selected state is not used. The face turns upright
// with the device, since the screen itself never turns.
//
// Types: 0 an action, 1 a tab, 2 one of several exclusive choices, 3 an on/off toggle. The type
// chooses the background pictures and whether the item follows its own touches.
// Thread: main.
class ToolBarButtonItem : public kit::Button {
public:
    enum Type : std::int32_t { action = 0, tab = 1, exclusive = 2, toggle = 3 };

    explicit ToolBarButtonItem(const kit::Rect& frame);

    // Registers `target`'s `selector` for `events`, with this item as the sender. The target is held
    // weakly: once it has gone the registration does nothing.
    using kit::Control::addTarget;
    template <typename Target>
    void addTarget(
        const std::shared_ptr<Target>& target, MOTargetSelectorPair::Selector<Target> selector, unsigned events)
    {
        addTargetPair(MOTargetSelectorPair::getPairForTarget(target, selector, this), events);
    }
    virtual void addTargetPair(const std::shared_ptr<MOTargetSelectorPair>& pair, unsigned events);

    std::int32_t toolbarButtonType() const { return buttonType; }
    // Sets the backgrounds of the type and, for every type but the toggle, lets the item follow its
    // own touches: touch down, then touch up inside or outside, registered before anything else.
    void setToolbarButtonType(std::int32_t type);

    bool isSelected() const { return chosen; }
    void setSelected(bool selected) override;
    void refreshStates();
    // Un-chooses the item; a toggle keeps its state.
    void reset();

    const std::shared_ptr<ToolBarAddonView>& addonView() const { return face; }
    void setAddonView(const std::shared_ptr<ToolBarAddonView>& view);
    std::shared_ptr<ToolBarAddonView> normalAddonView() const;
    std::shared_ptr<ToolBarAddonView> selectedAddonView() const;
    std::shared_ptr<ToolBarAddonView> sendableAddonView() const;
    std::shared_ptr<ToolBarAddonView> sendableSelectedView() const;

    void buttonTouchDown(kit::Control* sender);
    void buttonTouchUp(kit::Control* sender);

    // Turns the face for an orientation code (1 upright, 2 upside down, 3 and 4 the two sideways).
    void rotateToOrienatation(int orientation);
    bool shoulAutorotate() const { return autorotation; }
    void setShoulAutorotate(bool autorotate);
    // A short flash that shows the item was operated without a touch.
    void showAutopressEffect();

    // Every background is made stretchable with caps of 4 points, for every state.
    void setBackgroundImageForAllStates(const std::optional<kit::Image>& image);
    void overrideAddonViewFrame(const kit::Rect& frame) { overridenAddonViewFrame = frame; }

    ToolbarSubBar* owner() const { return ownerBar; }
    void setOwner(ToolbarSubBar* bar) { ownerBar = bar; }

    double imageFadedAlpha = 1.0;
    double labelFadedAlpha = static_cast<double>(0.6f);
    std::optional<std::string> selectedBackgroundImageName;
    std::optional<std::string> normalBackgroundImageName;
    std::optional<std::string> addonViewLabelText;
    std::string addonViewImageName;
    double fontSize = 12;
    std::optional<std::string> addonViewLabelSelectedText;

private:
    struct Look {
        const char* pictureFormat;
        bool chosen;
        bool shadow;
    };
    std::shared_ptr<ToolBarAddonView> makeLook(const Look& look) const;
    void showBackground(const std::optional<std::string>& name);
    void setFaceAlphas(double caption, double picture);
    ToolBarButtonItem* ownerSelectedButton();

    std::shared_ptr<ToolBarAddonView> face;
    bool chosen = false;
    bool autorotation = true;
    std::int32_t buttonType = action;
    std::array<kit::AffineTransform, 4> transforms;
    kit::Rect overridenAddonViewFrame;
    ToolbarSubBar* ownerBar = nullptr;
};

// A tool-bar item that also records, in order, every action registered for touch up inside alone,
// so that its tap can be replayed without a touch.
class ToolBarButtonItemTraceble final : public ToolBarButtonItem {
public:
    using ToolBarButtonItem::ToolBarButtonItem;

    void addTargetPair(const std::shared_ptr<MOTargetSelectorPair>& pair, unsigned events) override;
    // The recorded pairs, or null before the first.
    const std::vector<std::shared_ptr<MOTargetSelectorPair>>* getTargetSelectorPairs() const
    {
        return traced ? &*traced : nullptr;
    }

private:
    std::optional<std::vector<std::shared_ptr<MOTargetSelectorPair>>> traced;
};
