/*
 * Shows a panel with a pointer aimed at an anchor, on a clear view that covers the screen and
 * catches touches outside the panel. place works out the panel's frame and the pointer's position
 * in it; layoutSubviews then assembles the background from five pictures around that position, so
 * place has to run first. A touch outside the panel goes through close, which tells the delegate,
 * fades the view and removes it. Optional shades darken everything around a focus rectangle.
 */
#include "app/foundation/CustomPopupView.h"

#include "app/foundation/FMSDCont.h"
#include "kit/ui/Touch.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPointerMargin = 29; // the pointer's half width plus the panel's corner
constexpr double kPointerHalfWidth = 17;
constexpr double kCapWidth = 12; // how far the side pieces reach into the panel

std::shared_ptr<kit::ImageView> makePiece(const char* name, bool flipped)
{
    auto piece = std::make_shared<kit::ImageView>();
    if (auto image = FMSDCont::shared().imageNamed(name))
        piece->setImage(image->stretchable(0, 39));
    // Mirrored top to bottom when the panel hangs below its anchor, so that the pointer comes out
    // of the upper edge.
    if (flipped)
        piece->setTransform(kit::AffineTransform::makeScale(1, -1));
    return piece;
}

} // namespace

// By default the focus flag is dropped; a delegate that cares where the touch fell overrides this
// one.
void CustomPopupDelegate::customPopupWillCloseOnFocus(CustomPopupView& popup, bool)
{
    customPopupWillClose(popup);
}

CustomPopupView::CustomPopupView(kit::Point anchor, bool fromTop, kit::Size size)
    : View(FMSDCont::shared().screenRect())
    , fromTop(fromTop)
{
    setBackgroundColor(kit::Color::clear());
    setOpaque(false);
    const double screenWidth = FMSDCont::shared().screenWidth();
    place(anchor, size, screenWidth, screenWidth - 28);
    addSubview(pannel);
    makePieces();
    addSubview(content);
}

void CustomPopupView::makePieces()
{
    // The centre picture appears twice, once for the stretch on each side of the pointer.
    const char* names[kPieceCount] = { "fm_customPopupIndicator.png", "fm_customPopupLeft.png",
        "fm_customPopupCenter.png", "fm_customPopupCenter.png", "fm_customPopupRight.png" };
    for (int i = 0; i < kPieceCount; ++i) {
        pieces[i] = makePiece(names[i], fromTop);
        pannel->addSubview(pieces[i]);
    }
}

void CustomPopupView::setOrigin(kit::Point anchor, kit::Size size, kit::Size screenSize)
{
    setFrame(kit::Rect::make(0, 0, screenSize.width, screenSize.height));
    // The right limit is one point further in here than at construction; both keep the pointer on
    // the panel's straight edge.
    place(anchor, size, screenSize.width, screenSize.width - 29);
    // The pieces depend on origin, which can change while the view keeps its size, so they are
    // laid out here directly.
    layoutSubviews();
}

void CustomPopupView::place(kit::Point anchor, kit::Size size, double screenWidth, double rightLimit)
{
    // On a whole point, so that the panel's pieces meet on whole pixels and no seam shows between them.
    double x = std::round(std::min(std::max(anchor.x, kPointerMargin), rightLimit));
    double y = anchor.y;
    const double w = std::min(size.width, screenWidth);
    const double h = size.height;
    // A panel above its anchor needs its full height there. With y 100 and h 150, y becomes 150
    // and the panel's top edge lies at 0.
    if (!fromTop && y < h)
        y = h;
    pannelSize = { w, h };

    // m is the distance from the panel's left edge to the pointer, half the width unless the panel
    // would leave the screen. On a 320 wide screen with w 200, x 280 would end at 380, so m
    // becomes 160 and the panel spans 120 to 320; x 40 would start at -60, so m becomes 40 and the
    // panel starts at 0.
    double m = std::trunc(std::max(w / 2, kPointerMargin));
    if (x - m + w > screenWidth)
        m = std::trunc(x + w - screenWidth);
    if (x - m < 0)
        m = std::trunc(x);

    const kit::Rect panel = kit::Rect::make(x - m, fromTop ? y : y - h, w, h);
    pannel->setFrame(panel);
    // x is relative to the panel because the pieces are its subviews; y stays in this view's
    // coordinates.
    origin = { x - panel.origin.x, y };
    // The content is 20 points lower than the panel. Hanging down, it leaves 15 above and 5 below;
    // standing above the anchor, 2 above and 18 below, so the wider margin is on the pointer's
    // side.
    content->setFrame(kit::Rect::make(
        panel.origin.x + 5, panel.origin.y + (fromTop ? 15 : 2), panel.size.width - 10, panel.size.height - 20));
}

void CustomPopupView::layoutSubviews()
{
    const double ox = origin.x;
    const double w = pannel->bounds().size.width;
    const double h = pannel->bounds().size.height;
    const double y = fromTop ? -15 : -28;
    const double pieceHeight = h + 40;
    // The pieces must join without gaps. With w 200 and the pointer at 100, the left cap covers
    // -13 to 12, the left centre 12 to 83, the pointer 83 to 117, the right centre 117 to 188 and
    // the right cap 188 to 213. At the margin of 29 the left centre shrinks to nothing and the cap
    // meets the pointer.
    const double leftCenterWidth = ox > kPointerMargin ? ox - kPointerMargin : 0;
    const double rightCenterX = ox + kPointerHalfWidth;
    const double rightCenterWidth
        = ox < FMSDCont::shared().screenWidth() - kPointerMargin ? w - rightCenterX - kCapWidth : 0;
    pieces[kIndicator]->setFrame(kit::Rect::make(ox - kPointerHalfWidth, y, 2 * kPointerHalfWidth, pieceHeight));
    pieces[kLeft]->setFrame(kit::Rect::make(-13, y, 25, pieceHeight));
    pieces[kLeftCenter]->setFrame(kit::Rect::make(kCapWidth, y, leftCenterWidth, pieceHeight));
    pieces[kRightCenter]->setFrame(kit::Rect::make(rightCenterX, y, rightCenterWidth, pieceHeight));
    pieces[kRight]->setFrame(kit::Rect::make(rightCenterX + rightCenterWidth, y, 25, pieceHeight));
}

void CustomPopupView::addContentSubview(std::shared_ptr<kit::View> view)
{
    content->addSubview(std::move(view));
}

bool CustomPopupView::insidePanel(kit::Point location) const
{
    const kit::Rect panel = pannel->frame();
    // The 15 points left out at the top match where the content begins in a panel that hangs below
    // its anchor.
    return location.x >= panel.minX() && location.x <= panel.maxX() && location.y >= panel.minY() + 15
        && location.y <= panel.maxY();
}

void CustomPopupView::touchesEnded(const kit::TouchSet& touches, const kit::Event&)
{
    if (touches.empty())
        return;
    // Only the first touch of the set decides.
    const kit::Point location = touches.front()->locationInView(this);
    if (insidePanel(location))
        return;
    const kit::Rect& f = focusRect;
    // Tells the delegate whether the touch fell on the focus rectangle, edges included.
    close(location.x >= f.minX() && location.x <= f.maxX() && location.y >= f.minY() && location.y <= f.maxY());
}

void CustomPopupView::close(bool onFocus)
{
    auto keepAlive = shared_from_this(); // the delegate may drop the view that holds us
    if (auto listener = popupDelegate.lock())
        listener->customPopupWillCloseOnFocus(*this, onFocus);
    // The animation can capture this because the completion block holds keepAlive until the view
    // has been removed.
    kit::View::animate(
        0.2, [this] { setAlpha(0); }, [keepAlive](bool) { keepAlive->removeFromSuperview(); });
}

// Frames are computed from the current bounds, and setOrigin does not move the shades, so call
// this again after the view changes size.
void CustomPopupView::addFocusShaddowForRect(const kit::Rect& focus, double alpha)
{
    // The shades meet on whole points: two shades that each cover part of a pixel along their
    // common edge let the screen show through there, a light seam beside the spotlight.
    const kit::Rect rect = focus.integral();
    focusRect = rect;
    const double fx = rect.origin.x, fy = rect.origin.y, fw = rect.size.width, fh = rect.size.height;
    const double u = bounds().size.width, v = bounds().size.height;
    // The side shades take the full height and the other two fit between them, since overlapping
    // translucent shades would look darker. In a 320 by 480 view with focus 100, 200, 50 by 40,
    // the sides cover 0 to 100 and 150 to 320, the top ends at 200 and the bottom starts at 240.
    const kit::Rect frames[] = {
        kit::Rect::make(0, 0, fx, v),
        kit::Rect::make(fx + fw, 0, u - (fx + fw), v),
        kit::Rect::make(fx, 0, fw, fy),
        kit::Rect::make(fx, fy + fh, fw, v - (fy + fh)),
    };
    // Same order as frames, which the loop at the end pairs by index; pointers to the members let
    // the loop below fill them in.
    std::shared_ptr<kit::View>* shades[]
        = { &leftFocusShaddow, &rightFocusShaddow, &topFocusShaddow, &bottomFocusShaddow };
    // The views are made once. Later calls only move them, so alpha takes effect on the first call
    // alone.
    if (!centerFocusShaddow) {
        for (auto* shade : shades) {
            *shade = std::make_shared<kit::View>();
            (*shade)->setBackgroundColor(kit::Color::black());
            (*shade)->setAlpha(alpha);
            addSubview(*shade);
            // Sent to the back so that the panel and its content stay above the shades.
            sendSubviewToBack(**shade);
        }
        centerFocusShaddow = std::make_shared<kit::ImageView>();
        if (auto image = FMSDCont::shared().imageNamed("fm_focusShaddow.png"))
            centerFocusShaddow->setImage(image->stretchable(9, 9));
        centerFocusShaddow->setAlpha(alpha);
        addSubview(centerFocusShaddow);
        sendSubviewToBack(*centerFocusShaddow);
    }
    for (int i = 0; i < 4; ++i)
        (*shades[i])->setFrame(frames[i]);
    centerFocusShaddow->setFrame(rect);
}
