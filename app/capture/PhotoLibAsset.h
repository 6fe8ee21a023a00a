#pragma once

#include "kit/devices/PhotoLibrary.h"
#include "kit/graphics/Image.h"
#include "kit/ui/View.h"

#include <memory>
#include <optional>

class PhotoLibAsset;
namespace kit {
class ImageView;
}

// Hears every change of a cell's tick.
class PhotoLibAssetDelegate {
public:
    virtual ~PhotoLibAssetDelegate() = default;
    virtual void photoLibAssetChangedSelected(PhotoLibAsset& cell) = 0;
};

// One square cell of the photo library picker's grid: the asset's thumbnail, scaled to fill, and
// the tick overlay while ticked. A touch that ends on the cell flips the tick.
// Thread: main, except `requestThumbnail`.
class PhotoLibAsset final : public kit::View {
public:
    PhotoLibAsset(std::optional<kit::PhotoAsset> asset, std::weak_ptr<PhotoLibAssetDelegate> delegate);

    // The side of the thumbnails in pixels: 86 points at the screen's whole scale. Thread: main.
    static double thumbnailPixelSide();
    // Any thread, synchronous: the thumbnail the cell shows, the square at the picture's origin
    // fitted to `pixelSide`; none when the library has none.
    static std::optional<kit::Image> requestThumbnail(const kit::PhotoAsset& asset, double pixelSide);

    // Takes the asset with its thumbnail, as the picker's loader fetched it.
    void setAsset(kit::PhotoAsset asset, std::optional<kit::Image> thumbnail);
    const std::optional<kit::PhotoAsset>& asset() const { return libraryAsset; }
    // The picture shown; none until a thumbnail arrived.
    std::optional<kit::Image> thumbnail() const;

    // Both tell the delegate when the tick changes.
    void toggleSelection();
    void setSelected(bool selected);
    bool selected() const { return isSelected; }
    // The overlay shows the tick; none before the first change.
    const kit::ImageView* overlay() const { return overlayView.get(); }

    void layoutSubviews() override;
    void touchesEnded(const kit::TouchSet& touches, const kit::Event& event) override;

private:
    std::weak_ptr<PhotoLibAssetDelegate> delegate;
    std::shared_ptr<kit::ImageView> assetImageView;
    std::shared_ptr<kit::ImageView> overlayView;
    bool isSelected = false;
    std::optional<kit::PhotoAsset> libraryAsset;
};
