#pragma once

#include "app/foundation/CustomPopupView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

#include <memory>
#include <string>

class HintView;

// What a hint bubble tells its owner as it closes. Both are optional: the on-focus form is sent
// first and, unless an owner overrides it, passes the news on to the plain form, so an owner that
// answers both gets only the on-focus one.
// Thread: main.
class HintViewDelegate {
public:
    virtual ~HintViewDelegate() = default;
    // `onFocus`: the closing tap fell inside the focus rectangle (the owner may do what the tip says).
    virtual void hintViewWillCloseOnFocus(HintView& hint, bool onFocus);
    virtual void hintViewWillClose(HintView&) { }
};

// A one-time tip: a speech bubble with a short text pointing at a spot, over everything else dimmed
// but the focus rectangle around it. The hint covers its owner's view from (0, 0); the owner adds
// it, decides whether the tip is due and records that it showed it, since the hint stores nothing.
// A tap inside the bubble does nothing; any other tap tells the owner and fades the bubble and the
// hint out in 0.2 s, after which the hint removes itself (it lives on until then, whoever held it).
// Lines wrap at the screen's width less 20 points and the text is cut at 100 points of height.
// Thread: main.
class HintView final : public kit::View, public CustomPopupDelegate {
public:
    // `fromTop`: the bubble hangs below `point`, its pointer on top; else it stands above it.
    static std::shared_ptr<HintView> create(kit::Point point, bool fromTop, const kit::Rect& focusRect,
        kit::Size screenSize, const std::string& text, std::weak_ptr<HintViewDelegate> delegate);
    HintView(kit::Point point, kit::Size screenSize, const std::string& text, std::weak_ptr<HintViewDelegate> delegate);

    // Moves the hint for a turned screen or a moved spot: the pointer, the bubble and the undimmed
    // rectangle move together.
    void setOrigin(kit::Point point, const kit::Rect& focusRect, kit::Size screenSize);

    // What the owner attaches (the item the tip is about); let go when the hint closes.
    const std::shared_ptr<kit::View>& object() const { return attached; }
    void setObject(std::shared_ptr<kit::View> object) { attached = std::move(object); }

    void customPopupWillCloseOnFocus(CustomPopupView& popup, bool onFocus) override;
    void layoutSubviews() override;

    const CustomPopupView& hintPopup() const { return *popup; }
    CustomPopupView& hintPopup() { return *popup; }
    const kit::Label& hintLabel() const { return *label; }
    kit::Point origin() const { return point; }

private:
    std::weak_ptr<HintViewDelegate> delegate;
    kit::Size screenSize;
    std::shared_ptr<kit::View> panel = std::make_shared<kit::View>();
    std::shared_ptr<kit::Label> label = std::make_shared<kit::Label>();
    std::shared_ptr<CustomPopupView> popup;
    kit::Point point;
    std::shared_ptr<kit::View> attached;
};
