/*
 * Shows one picture of the grid with its tick. A cell can be made without an asset and get it
 * later through `setAsset`, so a tick may come before the picture. Both image views are therefore
 * made on first need, and a touch reaches the delegate through `toggleSelection` and
 * `setSelected`.
 */
#include "app/capture/PhotoLibAsset.h"

#include "app/foundation/SDCont.h"
#include "kit/ui/Device.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Touch.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kThumbnailPoints = 86;

} // namespace

PhotoLibAsset::PhotoLibAsset(std::optional<kit::PhotoAsset> asset, std::weak_ptr<PhotoLibAssetDelegate> delegate)
    : delegate(std::move(delegate))
    , libraryAsset(std::move(asset))
{
    setClipsToBounds(true);
}

double PhotoLibAsset::thumbnailPixelSide()
{
    // A fractional scale is cut first: 2.6 gives 2 * 86 = 172 pixels.
    return std::trunc(kit::Device::scale()) * kThumbnailPoints;
}

std::optional<kit::Image> PhotoLibAsset::requestThumbnail(const kit::PhotoAsset& asset, double side)
{
    // The sides are divisors below, so an asset without a size ends here.
    if (asset.pixelWidth <= 0 || asset.pixelHeight <= 0)
        return std::nullopt;
    // The crop is in fractions of each side: 4000 x 3000 gives 0.75 x 1, a square of 3000 pixels.
    const double square = std::min(asset.pixelWidth, asset.pixelHeight);
    const auto crop = kit::Rect::make(0, 0, square / asset.pixelWidth, square / asset.pixelHeight);
    return kit::PhotoLibrary::shared().requestThumbnail(asset, { side, side }, crop);
}

void PhotoLibAsset::setAsset(kit::PhotoAsset asset, std::optional<kit::Image> thumbnail)
{
    libraryAsset = std::move(asset);
    if (!thumbnail)
        return;
    if (!assetImageView) {
        assetImageView = std::make_shared<kit::ImageView>(bounds());
        assetImageView->setContentMode(kit::ContentMode::scaleToFill);
        // A cell ticked before its picture arrived already has the overlay, which must stay on
        // top.
        if (overlayView)
            insertSubviewBelow(assetImageView, *overlayView);
        else
            addSubview(assetImageView);
    }
    assetImageView->setImage(std::move(thumbnail));
}

std::optional<kit::Image> PhotoLibAsset::thumbnail() const
{
    return assetImageView ? assetImageView->image() : std::nullopt;
}

void PhotoLibAsset::toggleSelection()
{
    setSelected(!isSelected);
}

void PhotoLibAsset::setSelected(bool selected)
{
    if (!overlayView) {
        auto overlay = SDCont::shared().imageNamedCached("photoLibOverlay.png");
        overlayView = std::make_shared<kit::ImageView>(bounds());
        if (overlay)
            overlayView->setImage(overlay->stretchable(32, 32));
        addSubview(overlayView);
    }
    // The delegate hears only real changes, and only after the new state is stored, because it
    // reads `selected()` and may call `setSelected` again from inside the report.
    const bool changed = selected != isSelected;
    isSelected = selected;
    overlayView->setHidden(!selected);
    if (!changed)
        return;
    auto keepAlive = shared_from_this(); // the picker may drop its cells while hearing of the change
    if (auto listener = delegate.lock())
        listener->photoLibAssetChangedSelected(*this);
}

void PhotoLibAsset::layoutSubviews()
{
    for (const auto& view : { assetImageView, overlayView })
        if (view)
            view->setFrame(bounds());
}

void PhotoLibAsset::touchesEnded(const kit::TouchSet& touches, const kit::Event&)
{
    if (touches.empty())
        return;
    const kit::Point location = touches.front()->locationInView(this);
    if (pointInside(location, nullptr))
        toggleSelection();
}
