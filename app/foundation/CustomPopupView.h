#pragma once

#include "kit/ui/ImageView.h"
#include "kit/ui/View.h"

#include <memory>

class CustomPopupView;

// What a popover tells the view that asked for it. Both are optional: a delegate that answers
// neither still sees the popover go. The on-focus form is asked first; unless it is overridden it
// passes the news on to the plain form.
class CustomPopupDelegate {
public:
    virtual ~CustomPopupDelegate() = default;
    // A tap outside the panel is closing the popover; `onFocus` says whether it fell inside the
    // focus rectangle.
    virtual void customPopupWillCloseOnFocus(CustomPopupView& popup, bool onFocus);
    virtual void customPopupWillClose(CustomPopupView&) { }
};

// The popover frame: a transparent view over the whole screen holding a panel that points at an
// anchor, with the pointer on the panel's top edge (the panel hangs below the anchor) or on its
// bottom edge (the panel stands above it). The panel and pointer are kept on the screen: the
// anchor's x is held 29 points from either side, the panel is cut to the screen's width, and a
// panel standing above an anchor too close to the top starts at the screen's top edge. Content goes
// into the content area, the panel less 5 points at each side, 15 on the pointer's side and 2 on the
// other (or 5 at the bottom with the pointer on top).
//
// A tap that ends outside the panel (its top 15 points count as outside) tells the delegate, fades
// the popover out in 0.2 s and removes it. Touches taken by controls in the content never get here.
// Thread: main.
class CustomPopupView final : public kit::View {
public:
    CustomPopupView(kit::Point anchor, bool fromTop, kit::Size size);

    // Places the popover again for a new anchor, panel size or screen; it then covers the screen.
    void setOrigin(kit::Point anchor, kit::Size size, kit::Size screenSize);
    kit::Size getPannelSize() const { return pannelSize; }
    void addContentSubview(std::shared_ptr<kit::View> view);
    // Dims everything around `rect` (popover coordinates) with black at `alpha`; later calls only
    // move the dimming to the new rectangle.
    void addFocusShaddowForRect(const kit::Rect& rect, double alpha);

    std::shared_ptr<CustomPopupDelegate> delegate() const { return popupDelegate.lock(); }
    void setDelegate(std::weak_ptr<CustomPopupDelegate> delegate) { popupDelegate = std::move(delegate); }

    // The anchor: after placement its x is the pointer's offset from the panel's left edge.
    kit::Point originPoint() const { return origin; }
    bool isOriginFromTop() const { return fromTop; }
    const kit::View& backgroundPannel() const { return *pannel; }
    const kit::View& contentPannel() const { return *content; }
    const kit::View& indicator() const { return *pieces[kIndicator]; }

    void close(bool onFocus);

    void layoutSubviews() override;
    void touchesEnded(const kit::TouchSet& touches, const kit::Event& event) override;

private:
    enum Piece { kIndicator, kLeft, kLeftCenter, kRightCenter, kRight, kPieceCount };

    void place(kit::Point anchor, kit::Size size, double screenWidth, double rightLimit);
    void makePieces();
    bool insidePanel(kit::Point location) const;

    kit::Point origin;
    bool fromTop = false;
    kit::Size pannelSize;
    std::shared_ptr<kit::View> pannel = std::make_shared<kit::View>();
    std::shared_ptr<kit::ImageView> pieces[kPieceCount];
    std::shared_ptr<kit::View> content = std::make_shared<kit::View>();
    kit::Rect focusRect;
    std::shared_ptr<kit::View> leftFocusShaddow;
    std::shared_ptr<kit::View> rightFocusShaddow;
    std::shared_ptr<kit::View> topFocusShaddow;
    std::shared_ptr<kit::View> bottomFocusShaddow;
    std::shared_ptr<kit::ImageView> centerFocusShaddow;
    std::weak_ptr<CustomPopupDelegate> popupDelegate;
};
