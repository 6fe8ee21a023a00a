#include "app/canvas/LockerView.h"

#include "app/foundation/StaticDataContainer.h"

namespace {

// At scale 1: the clipping window is 142 high, the body starts at 138 and is 132 high, the shackle is
// 160 high and sinks by 66 when closed.
constexpr double kWindowHeight = 142;
constexpr double kBodyTop = 138;
constexpr double kBodyHeight = 132;
constexpr double kShackleHeight = 160;
constexpr double kShackleTravel = 66;

std::shared_ptr<kit::ImageView> imageView(const kit::Rect& frame, const char* picture)
{
    auto view = std::make_shared<kit::ImageView>(frame);
    // Cached: every canvas on screen makes its padlock on the main thread, and decoding the pictures
    // again each time would hold that thread for milliseconds.
    view->setImage(StaticDataContainer::shared().imageNamedCached(picture));
    return view;
}

} // namespace

std::shared_ptr<LockerView> LockerView::initWithScale(double scale)
{
    return std::make_shared<LockerView>(scale);
}

LockerView::LockerView(double scale)
    : kit::View(kit::Rect::make(0, 0, naturalSize().width * scale, naturalSize().height * scale))
    , scale(scale)
    , staticViewTop(std::make_shared<kit::View>(kit::Rect::make(0, 0, 152 * scale, kWindowHeight * scale)))
    , staticViewBottom(
          imageView(kit::Rect::make(0, kBodyTop * scale, 152 * scale, kBodyHeight * scale), "kljucavnicaSpodaj.png"))
    , movableView(imageView(openedRect(), "kljucavnicaZgoraj.png"))
{
    setUserInteractionEnabled(false);
    setExclusiveTouch(false);
    staticViewTop->setClipsToBounds(true);
    staticViewTop->setBackgroundColor(kit::Color::clear());
    staticViewTop->addSubview(movableView);
    // The body after the window, so that it covers the overlap.
    addSubview(staticViewTop);
    addSubview(staticViewBottom);
}

void LockerView::setLockedPercentage(double percentage)
{
    const double f = percentage / 100;
    const kit::Rect open = openedRect();
    const kit::Rect closed = closedrect();
    movableView->setFrame(kit::Rect::make(open.origin.x + f * (closed.origin.x - open.origin.x),
        open.origin.y + f * (closed.origin.y - open.origin.y),
        open.size.width + f * (closed.size.width - open.size.width),
        open.size.height + f * (closed.size.height - open.size.height)));
}

kit::Rect LockerView::openedRect() const
{
    return kit::Rect::make(0, 0, 152 * scale, kShackleHeight * scale);
}

kit::Rect LockerView::closedrect() const
{
    return kit::Rect::make(0, kShackleTravel * scale, 152 * scale, kShackleHeight * scale);
}
