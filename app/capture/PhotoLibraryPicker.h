#pragma once

#include "app/capture/PhotoLibAsset.h"
#include "kit/devices/PhotoLibrary.h"
#include "kit/foundation/Error.h"
#include "kit/foundation/Value.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/View.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PhotoLibraryPicker;
namespace kit {
class Button;
class ImageView;
class Label;
class ScrollView;
}

// What the picker tells its owner. The owner closes the picker; an owner that answers neither
// operation leaves the picker to close itself, animated.
class PhotoLibraryPickerDelegate {
public:
    virtual ~PhotoLibraryPickerDelegate() = default;
    // At least one picked-item dictionary, in grid order. The picker stays on screen.
    virtual void photoLibraryPickerDidFinishPickingMediaWithInfo(
        PhotoLibraryPicker& picker, const kit::Value::Array& info);
    // The user cancelled, or finished with nothing ticked.
    virtual void photoLibraryPickerDidCancel(PhotoLibraryPicker& picker);
};

// The system's own multi-select picker over the photo library: a panel (the whole frame on a
// phone, 409 x 568 centred in a popover frame on a tablet) with a title bar and a grid of square
// thumbnails, oldest first, that fill in newest first from one background loader. The user ticks up
// to `maxImages` pictures; Done hands them over as picked-item dictionaries (key
// `kPickedAssetKey`, the asset's local identifier), and `getResourceForDict` then fetches each full
// picture, downloading it with progress when only a cloud copy exists.
// Thread: main, except `getResourceForDict`, which any thread may call.
class PhotoLibraryPicker final : public kit::View, public PhotoLibAssetDelegate, public kit::AlertViewDelegate {
    struct Key {
        explicit Key() = default;
    };

public:
    static constexpr const char* kPickedAssetKey = "PhotoLibraryAsset";
    static constexpr int kAccessAlertTag = 1000;
    static constexpr const char* kErrorDomain = "quillon.photoLibraryPicker";
    enum ErrorCode : int { noPicture = 1 };

    using Progress = std::function<void(int percent)>;
    using Success
        = std::function<void(std::optional<kit::Image> picture, std::optional<std::vector<std::uint8_t>> data)>;
    using Failure = std::function<void(const kit::Error& error)>;
    // What a fetch's success brings of a local picture: the picture decoded, or its bytes as stored
    // for a caller that keeps them or decodes only as much as it needs.
    enum class Form { picture, storedBytes };

    // Builds the views, loads the library into the grid, asks for access when needed and shows
    // itself animated. `sourceType` 0 is still pictures; `otherSources` are further source
    // dictionaries after the photo library.
    static std::shared_ptr<PhotoLibraryPicker> create(kit::Rect frame, std::int32_t sourceType,
        kit::Value::Array otherSources, std::weak_ptr<PhotoLibraryPickerDelegate> delegate);
    PhotoLibraryPicker(
        Key, kit::Rect frame, std::int32_t sourceType, std::weak_ptr<PhotoLibraryPickerDelegate> delegate);

    std::int32_t maxImages() const { return maxImageCount; }
    void setMaxImages(std::int32_t count) { maxImageCount = count; }
    bool returnAssets() const { return returnsAssets; }
    void setReturnAssets(bool returnAssets) { returnsAssets = returnAssets; }
    bool quickSelect() const { return quickSelecting; }
    void setQuickSelect(bool quickSelect);

    // Tablet: the panel fades in over 0.2 s either way. Phone: animated, it slides up from below
    // the screen over 0.3 s; else it takes the picker's bounds.
    void show(bool animated);
    // Not animated: removed at once. Animated: faded (tablet, 0.2 s) or slid down (phone, 0.3 s),
    // then removed.
    void close(bool animated);

    // Fetches the full picture of a picked item. On the main thread the work moves to the global
    // queue; elsewhere it runs on the caller's thread. Every callback comes on the main thread: the
    // local picture in the `form` asked for (the data alone for stored bytes); else, for a cloud
    // picture, progress 0 to 100 and then the picture decoded, or the download alert and the
    // failure; else (no picture at all) the failure.
    static void getResourceForDict(
        const kit::Value& dict, Progress progerss, Success success, Failure failure, Form form = Form::picture);

    // What the views show, for the owner's tests and layout.
    const std::vector<std::shared_ptr<PhotoLibAsset>>& cells() const { return photoLibAssets; }
    std::int64_t selectedCount() const { return selectedCounter; }
    const kit::View& panel() const { return *pannel; }
    kit::ScrollView& grid() const { return *assetsScrollView; }
    kit::Label& countLabel() const { return *numPhotosLabel; }
    kit::Label& titleLabel() const { return *albumTitleLabel; }
    kit::Button& doneButton() const { return *doneBarButton; }

    void layoutSubviews() override;
    void touchesEnded(const kit::TouchSet& touches, const kit::Event& event) override;
    void photoLibAssetChangedSelected(PhotoLibAsset& cell) override;
    void alertViewClickedButtonAtIndex(kit::AlertView& alert, int buttonIndex) override;

private:
    struct GridMetrics {
        double size;
        int columns;
        double spacing;
        double leftMargin;
    };
    static GridMetrics gridMetrics();

    void buildViews();
    void layoutPanel();
    void checkAccess();
    void loadGroup(const kit::Value& source);
    void loadPhotoLibraryAssets(std::vector<kit::PhotoAsset> assets);
    static void fetchResource(const kit::Value& dict, Form form, Progress progerss, Success success, Failure failure);
    void thumbnailLoaded(
        std::size_t index, std::uint64_t generation, kit::PhotoAsset asset, std::optional<kit::Image> thumbnail);
    void addThumbnailsToView();
    void layoutThumbnails();
    void updateDoneButtonText();
    void placeDoneButton();
    void fitTitle();
    void onToolbarDone();
    void onToolbarCancel();
    kit::Rect panelFrame() const;
    double rightInset();

    std::weak_ptr<PhotoLibraryPickerDelegate> delegate;
    std::int32_t sourceType = 0;
    std::shared_ptr<kit::View> pannel = std::make_shared<kit::View>();
    std::shared_ptr<kit::View> bgPannel = std::make_shared<kit::View>();
    std::shared_ptr<kit::View> titlePannel = std::make_shared<kit::View>();
    std::shared_ptr<kit::ImageView> background;
    std::shared_ptr<kit::ImageView> titleBackground;
    std::shared_ptr<kit::ScrollView> scrollView;
    std::shared_ptr<kit::ImageView> popupImage;
    kit::Value::Array assetGroups;
    std::shared_ptr<kit::Button> doneBarButton;
    std::shared_ptr<kit::Label> albumTitleLabel;
    std::vector<std::shared_ptr<PhotoLibAsset>> photoLibAssets;
    std::shared_ptr<kit::ScrollView> assetsScrollView;
    std::shared_ptr<kit::Label> numPhotosLabel;
    std::int64_t selectedCounter = 0;
    std::vector<kit::PhotoAsset> assetsFetchResults;
    bool returnsAssets = false;
    bool quickSelecting = false;
    std::int32_t maxImageCount = 0;
    // Each load of the library starts a new generation; a loader of an older one stops.
    std::shared_ptr<std::atomic<std::uint64_t>> loadGeneration = std::make_shared<std::atomic<std::uint64_t>>(0);
};
