#pragma once

#include "app/filemanager/browser/ItemProgress.h"
#include "app/filemanager/browser/ZEBItemViewDelegate.h"
#include "app/filemanager/browser/ZEBView.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kit {
class Button;
class Timer;
}

// What every item view of the file manager shares: the position key, the title with its colour
// tag bar, selection, the edit-mode wobble, the long press that hands the item to its container's
// drag, the fan look of a dragged item and the tap that opens the item or its note. The kinds
// (`FMFileView`, `FMFolderView`) hold the catalogue record and add their pictures and labels.
//
// The container owns its items; an item holds its container weakly, so a released container
// leaves the item harmless, and a released item leaves no armed long-press timer behind.
// Thread: main.
class ZEBItemView : public ZEBView, public ZEBViewDelegate {
public:
    ~ZEBItemView() override;

    void setOwner(std::weak_ptr<ZEBItemViewDelegate> itemOwner) { owner = std::move(itemOwner); }
    // The backdrop behind every other part, made on first use.
    void setBgColor(kit::Color color);

    const std::string& title() { return titleField(); }
    void setTitle(const std::string& title);
    virtual void setTitleMainThread(const std::string& title);
    void hideTitle();
    virtual void hideIcons() { }

    virtual std::optional<kit::Image> image() const { return imageView->image(); }
    virtual void setImage(std::optional<kit::Image> image) { imageView->setImage(std::move(image)); }
    virtual std::optional<kit::Image> fullImage() { return imageView->image(); }

    int titleBGColor() { return titleBGColorField(); }
    void setTitleBGColor(int code);

    // One step of the edit-mode wobble (the screen's timer sends it 15 times a second).
    void wobble();
    void stopWobble();
    std::int64_t wobbling() const { return wobblePose; }
    const std::array<kit::AffineTransform, 4>& wobblePoses() const { return poses; }

    void invalidateTouchTimer();
    bool touchTimerArmed() const;
    void viewTouches(ZEBView& view, const kit::TouchSet& touches, const kit::Event& event, int type) override;

    // The look of a dragged item: `index` is its place in the stack relative to the touched item.
    void beginDraggingAtPoint(kit::Point point, std::int64_t index);
    void dragBy(double dx, double dy);
    void beforeStopDragging();
    void stopDragging();

    bool selected() const { return isSelected; }
    virtual void setSelected(bool selected);
    // Shades a selected item; both kinds draw it their way.
    virtual void setShade(bool shade) = 0;

    // The progress of a transfer shown over the item's picture, the item shaded meanwhile.
    void showProgressWithImage(std::optional<kit::Image> picture);
    void setProgress(double percent);
    double progress() const { return lastProgress; }
    void hideProgress();
    const ItemProgress& progressViews() const { return progressDisplay; }

    bool isFixed() const { return fixed; }
    virtual void layoutSubviewsForList();
    virtual void layoutSubviewsForGrid();
    virtual void updateTheme() { }

    std::int64_t xmlKey() { return xmlKeyField(); }
    void setXmlKey(std::int64_t key);
    bool locked() const { return isLocked; }
    void setLocked(bool locked) { isLocked = locked; }

    // What only one kind answers; the other answers as an item without it.
    virtual std::string note() const { return {}; }
    virtual bool isRoot() const { return false; }

    kit::AffineTransform oldTransform() const { return savedTransform; }
    void setOldTransform(const kit::AffineTransform& transform) { savedTransform = transform; }
    std::weak_ptr<ZEBItemView> moveToSubFolder() const { return hoveredFolder; }
    void setMoveToSubFolder(std::weak_ptr<ZEBItemView> folder) { hoveredFolder = std::move(folder); }
    bool isParent() const { return parentTile; }
    virtual void setIsParent(bool isParent) { parentTile = isParent; }
    int dummyType() const { return placeholderType; }
    void setDummyType(int type) { placeholderType = type; }
    int fixedType() const { return fixedKind; }
    virtual void setFixedType(int type) { fixedKind = type; }
    std::int64_t originalKey() const { return keyBeforeDrag; }
    void setOriginalKey(std::int64_t key) { keyBeforeDrag = key; }
    bool hasLink() const { return link; }
    void setHasLink(bool hasLink) { link = hasLink; }
    bool disableLink() const { return linkDisabled; }
    void setDisableLink(bool disableLink) { linkDisabled = disableLink; }
    bool listLayout() const { return inListLayout; }
    double animationScale() const { return scaleOfAnimations; }

    kit::ImageView& pictureView() { return *imageView; }
    kit::Label& titleView() { return *titleLabel; }
    kit::ImageView& tagBar() { return *backgroundColor; }
    kit::ImageView* checkMark() { return checkImageView.get(); }

    // The tag bar's colour for a catalogue colour code; none for a code without one.
    static std::optional<kit::Color> tagColor(int code);

protected:
    ZEBItemView(kit::Rect frame, std::weak_ptr<ZEBItemViewDelegate> owner);

    // The record fields the base reads and writes; the kinds keep them in their record.
    virtual std::string& titleField() = 0;
    virtual int& titleBGColorField() = 0;
    virtual int& xmlKeyField() = 0;

    // Hooks of the kinds.
    virtual void showPathExtension() { }
    virtual void wobbleBegan() { }
    virtual void wobbleEnded() { }

    // Both kinds' check mark: made in edit mode, at the origin with the picture of the selection
    // state and its size; the kind places it.
    kit::ImageView& addCheckMark();
    void removeCheckMark();
    void updateCheckMarkPicture();
    // Places the progress views again after the picture moved.
    void applyProgress();
    // The rename affordance of edit mode: a pencil in the list, a dotted frame in the grid.
    static std::optional<kit::Image> renameBackground(bool list);
    // Shows a title in the label as one line, without storing it.
    void showTitleText(const std::string& text);
    // The owner, when it still exists.
    std::shared_ptr<ZEBItemViewDelegate> itemOwner() const { return owner.lock(); }
    void setListLayout(bool list) { inListLayout = list; }
    void setFixed(bool isFixed) { fixed = isFixed; }
    int displayType() const;

    std::shared_ptr<kit::ImageView> imageView = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::Label> titleLabel = std::make_shared<kit::Label>();
    std::shared_ptr<kit::ImageView> backgroundColor = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::ImageView> checkImageView;

private:
    void drawPoses();
    void fitBackdrop();
    void onTouchTimer();

    std::int64_t wobblePose = 0;
    std::array<kit::AffineTransform, 4> poses {};
    std::shared_ptr<kit::Timer> touchTimer;
    double scaleOfAnimations = 1;
    bool isSelected = false;
    std::shared_ptr<kit::ImageView> background;
    std::weak_ptr<ZEBItemViewDelegate> owner;
    bool fixed = false;
    kit::AffineTransform savedTransform;
    std::weak_ptr<ZEBItemView> hoveredFolder;
    bool parentTile = false;
    double lastProgress = 0;
    ItemProgress progressDisplay;
    int placeholderType = 0;
    int fixedKind = 0;
    bool inListLayout = false;
    bool isLocked = false;
    bool link = false;
    bool linkDisabled = false;
    std::int64_t keyBeforeDrag = 0;
};
