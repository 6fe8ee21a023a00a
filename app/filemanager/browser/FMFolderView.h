#pragma once

#include "app/filemanager/browser/ZEBItemView.h"
#include "app/library/CatalogueItems.h"
#include "kit/ui/Button.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The item view of one folder, in three places told apart by its flags: a tile of the folders bar
// (a root, the parent tile, a sub-folder, the placeholder of a drag or the New folder tile), a
// sub-folder tile or row of the files view showing a framed picture of its contents, and a package
// folder ("pages", "numbers", "key") that wears the package's badge. It shows one catalogue record
// (`record()`); its setters update that record and change no stored data.
// Thread: main; `setTitle` and `setNumSubItems` may be called from any thread.
class FMFolderView final : public ZEBItemView {
public:
    static std::shared_ptr<FMFolderView> create(std::weak_ptr<ZEBItemViewDelegate> owner);
    // Fills a folders-bar tile (or, after `setIsSubfolder(true)`, a sub-folder tile) from a
    // catalogue record in the order the file manager screen uses.
    void fill(const FolderItem& item);
    const FolderItem& record() const { return folder; }

    void setTitleMainThread(const std::string& title) override;
    void setIsSubfolder(bool subfolder);
    bool isSubfolder() const { return subfolder; }
    void setIsRoot(bool root);
    bool isRoot() const override { return folder.isRoot; }
    void setKey(std::int64_t key) override;
    void setFixedType(int type) override;
    void openFixedItem() { opened = true; }
    void closeFixedItem();
    void open();
    void close();
    void updateIcon();
    bool isOpened() const { return opened; }

    void setThumbnailPath(const std::string& name) { folder.thumbnailPath = name; }
    const std::string& thumbnailPath() const { return folder.thumbnailPath; }
    void setSubFolderImage(std::optional<kit::Image> image) { contentsView->setImage(std::move(image)); }
    std::optional<kit::Image> subFolderImage() const { return contentsView->image(); }
    std::optional<kit::Image> fullImage() override;
    void setNumSubItems(std::int64_t count);
    std::int64_t numSubItems() const { return folder.numSubItems; }
    void showNumSubItems(bool show);
    void setSharedByMe(bool shared);
    bool sharedByMe() const { return shared; }
    void showSharedButton();
    void hideIcons() override;
    void setShade(bool shade) override;

    void setIsCloud(bool cloud) { folder.isCloud = cloud; }
    bool isCloud() const { return folder.isCloud; }
    void setPassword(const std::string& digest) { folder.password = digest; }
    const std::string& password() const { return folder.password; }
    void setPasswordType(std::int64_t type) { folder.passwordType = static_cast<int>(type); }
    std::int64_t passwordType() const { return folder.passwordType; }
    void setPermissions(std::int64_t permissions) { folder.permissions = static_cast<int>(permissions); }
    std::int64_t permissions() const { return folder.permissions; }
    void setNotEditable(bool notEditable) { readOnly = notEditable; }
    bool notEditable() const { return readOnly; }
    void setRootKey(std::int64_t key) { rootKey = key; }
    std::int64_t getRootKey() const { return rootKey; }
    bool isPackage() const { return package; }

    void layoutSubviewsForGrid() override;
    void layoutSubviewsForList() override;
    void updateTheme() override;

    kit::ImageView& contentsPicture() { return *contentsView; }
    kit::ImageView* badge() { return overlayImageView.get(); }
    kit::Label& countLabel() { return *numSubItemsLabel; }
    kit::Button& sharedButton() { return *shareButton; }
    kit::Button& renameButton() { return *rename; }
    kit::ImageView& rootSeparator() { return *separator; }

    static bool isPackageFromName(std::string_view name);
    static std::optional<kit::Image> getThumbnailOverlayImageForFolderPackageWithName(std::string_view name);
    // The picture the folder shows opened or closed, by the first rule that applies.
    std::string iconName(bool openedLook) const;

    explicit FMFolderView(std::weak_ptr<ZEBItemViewDelegate> owner);

protected:
    std::string& titleField() override { return folder.title; }
    int& titleBGColorField() override { return folder.titleBGColor; }
    int& xmlKeyField() override { return folder.xmlKey; }
    void wobbleBegan() override;
    void wobbleEnded() override;

private:
    void build();
    void setIcon(const std::string& name);
    void colourTitle(bool openedLook);
    void followIcon();
    bool inEditMode() const { return wobbling() != 0; }

    FolderItem folder;
    bool opened = false;
    std::shared_ptr<kit::ImageView> separator = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::Button> rename = std::make_shared<kit::Button>();
    std::shared_ptr<kit::ImageView> contentsView = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::ImageView> overlayImageView;
    std::shared_ptr<kit::Label> numSubItemsLabel = std::make_shared<kit::Label>();
    std::shared_ptr<kit::Button> shareButton = std::make_shared<kit::Button>();
    bool subfolder = false;
    bool package = false;
    bool shared = false;
    bool readOnly = false;
    std::int64_t rootKey = 0;
    std::optional<kit::Image> composedPicture;
};
