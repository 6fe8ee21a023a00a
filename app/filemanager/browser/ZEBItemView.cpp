/*
 * Turns touches on an item into a drag, a selection change or an opening, and draws the item's
 * wobble, drag look and title. A touch arms a timer; if it fires, the container starts the drag,
 * and if the finger lifts first, the touch counts as a tap. The wobble pose doubles as the
 * edit-mode flag: 0 means at rest, 1 to 4 the next pose, and any value but 0 makes taps select
 * instead of open. Calls to the container go through a weak pointer and are skipped once it is
 * gone.
 */
#include "app/filemanager/browser/ZEBItemView.h"

#include "app/filemanager/browser/ItemRandom.h"
#include "app/filemanager/browser/ItemTitle.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Timer.h"
#include "kit/ui/Touch.h"

#include <algorithm>
#include <cmath>

namespace {

// One touch at a time drives drags across all item views; held weakly so a finished touch is
// not kept alive by it.
std::weak_ptr<kit::Touch>& trackedTouch()
{
    static std::weak_ptr<kit::Touch> touch;
    return touch;
}

constexpr double kLongPress = 0.5;
constexpr double kLongPressInEditMode = 0.1;

} // namespace

ZEBItemView::ZEBItemView(kit::Rect frame, std::weak_ptr<ZEBItemViewDelegate> itemOwner)
    : ZEBView(frame)
    , owner(std::move(itemOwner))
{
    setDelegate(this);
    // The scale falls as the tile grows: 100 × 100 gives 1, 200 × 200 gives 0.5. Wobble shifts and
    // the enlargement of a dragged item are multiplied by it.
    const float area = static_cast<float>(frame.size.width) * static_cast<float>(frame.size.height);
    scaleOfAnimations = 100.0 / static_cast<double>(std::sqrt(area));
}

ZEBItemView::~ZEBItemView()
{
    invalidateTouchTimer();
}

void ZEBItemView::setBgColor(kit::Color color)
{
    if (!background) {
        // Inserted at index 0 so that it lies behind the parts already added.
        background = std::make_shared<kit::ImageView>(kit::Rect::make(0, 0, bounds().size.width, bounds().size.height));
        insertSubviewAt(background, 0);
    }
    background->setBackgroundColor(color);
}

void ZEBItemView::setTitle(const std::string& title)
{
    KIT_ASSERT(kit::isMainThread());
    setTitleMainThread(title);
}

void ZEBItemView::setTitleMainThread(const std::string& title)
{
    // The record keeps the title as given; only the label gets the one-line form, or the
    // "Untitled" text when the title is empty.
    titleField() = title;
    titleLabel->setText(title.empty() ? popup_resources::text("Untitled") : oneLineTitle(title));
    showPathExtension();
}

void ZEBItemView::showTitleText(const std::string& text)
{
    titleLabel->setText(oneLineTitle(text));
}

void ZEBItemView::hideTitle()
{
    titleLabel->setAlpha(0);
    backgroundColor->setAlpha(0);
}

std::optional<kit::Color> ZEBItemView::tagColor(int code)
{
    switch (code) {
    case 0:
        return kit::Color::clear();
    case 1:
        return kit::Color::rgb255(255, 95, 114);
    case 2:
        return kit::Color::rgb255(255, 191, 52);
    case 3:
        return kit::Color::rgb255(255, 252, 0);
    case 4:
        return kit::Color::rgb255(181, 255, 4);
    case 5:
        return kit::Color::rgb255(71, 210, 255);
    case 6:
        return kit::Color::rgb255(230, 60, 255);
    case 7:
        return kit::Color::rgb255(104, 105, 105);
    default:
        return std::nullopt;
    }
}

void ZEBItemView::setTitleBGColor(int code)
{
    KIT_ASSERT(kit::isMainThread());
    titleBGColorField() = code;
    const kit::Rect label = titleLabel->frame();
    const double textWidth = FMSDCont::shared().sizeOfString(titleLabel->text(), titleLabel->font()).width;
    // The bar follows the text but is capped by the label and by 120 points, then centred under
    // it. A label 100 wide with text 60 wide gives min(102, 72, 120) = 72, starting 14 points in
    // from the label's left edge.
    const double width = std::min({ label.size.width + 2, textWidth + 12, 120.0 });
    backgroundColor->setFrame(
        kit::Rect::make(label.origin.x + (label.size.width - width) / 2, label.origin.y + 18, width, 2));
    // A code without a colour leaves the bar in the colour it had, although the code itself is
    // stored.
    if (const auto color = tagColor(code))
        backgroundColor->setBackgroundColor(*color);
}

void ZEBItemView::drawPoses()
{
    // With a scale of 1 the vertical shifts lie between 0.3 and 0.57, the horizontal ones between
    // 0.2 and 0.38 and the angles between 0.013 and 0.0247 radians. Each comes once positive and
    // once negative, so the four poses sway around the resting place. Random digits keep
    // neighbouring tiles from moving alike.
    const double a = scaleOfAnimations;
    const auto digit = [] { return item_random::next(10); };
    const double ty1 = a * (0.3 + 0.03 * digit());
    const double ty2 = -a * (0.3 + 0.03 * digit());
    const double tx1 = a * (0.2 + 0.02 * digit());
    const double tx2 = -a * (0.2 + 0.02 * digit());
    const double r1 = a * (0.013 + 0.0013 * digit());
    const double r2 = -a * (0.013 + 0.0013 * digit());
    // A point is turned about the centre first, then shifted.
    const auto pose = [](double tx, double ty, double angle) {
        return kit::AffineTransform::makeTranslation(tx, ty).rotated(angle);
    };
    poses = { pose(tx1 + tx2, ty1, r1 + r2), pose(tx1, ty1 + ty2, r1), pose(tx1 + tx2, ty2, r1 + r2),
        pose(tx2, ty1 + ty2, r2) };
}

void ZEBItemView::wobble()
{
    // Fixed, parent, placeholder and locked tiles never enter the wobble, so their pose stays 0
    // unless it was set before they became so.
    if (fixed || parentTile || placeholderType != 0 || isLocked)
        return;
    if (wobblePose == 0) {
        wobbleBegan();
        // Starting at a random pose puts the tiles out of step; a start at 3 runs 3, 4, 1, 2.
        wobblePose = 1 + item_random::next(4);
        drawPoses();
    }
    // Comes after the pose is set, so a touched tile already counts as in edit mode, but before
    // any transform is written, which would wipe out the look of a dragged item.
    if (tracking() || dragging())
        return;
    const kit::AffineTransform& pose = poses[static_cast<std::size_t>(wobblePose - 1)];
    // In the list only the picture, title and tag bar sway while the row stays still; in the grid
    // the whole tile does. The other side is reset to identity each time, so a change of layout
    // leaves no stale tilt.
    const bool list = displayType() == 1;
    setTransform(list ? kit::AffineTransform::identity() : pose);
    for (kit::View* part : { static_cast<kit::View*>(imageView.get()), static_cast<kit::View*>(titleLabel.get()),
             static_cast<kit::View*>(backgroundColor.get()) })
        part->setTransform(list ? pose : kit::AffineTransform::identity());
    wobblePose = wobblePose == 4 ? 1 : wobblePose + 1;
}

void ZEBItemView::stopWobble()
{
    if (fixed)
        return;
    // Deselecting goes through setSelected, so the container hears of it and the shade and check
    // mark follow.
    if (isSelected)
        setSelected(false);
    wobblePose = 0;
    for (kit::View* part : { static_cast<kit::View*>(this), static_cast<kit::View*>(imageView.get()),
             static_cast<kit::View*>(titleLabel.get()), static_cast<kit::View*>(backgroundColor.get()) })
        part->setTransform(kit::AffineTransform::identity());
    wobbleEnded();
}

void ZEBItemView::invalidateTouchTimer()
{
    if (touchTimer)
        touchTimer->invalidate();
    touchTimer = nullptr;
}

bool ZEBItemView::touchTimerArmed() const
{
    return touchTimer && touchTimer->isValid();
}

void ZEBItemView::onTouchTimer()
{
    // Dropped first, so touchTimerArmed answers false by the time the container begins the drag.
    touchTimer = nullptr;
    if (auto container = itemOwner())
        container->beginDraggingItem(*this);
}

// Types 0, 1 and 2 are handled as touch began, moved and ended; other values are treated as a
// touch taken away. The drag point is measured in the superview because the item itself moves
// during a drag, while the local point serves the note corner test.
void ZEBItemView::viewTouches(ZEBView&, const kit::TouchSet& touches, const kit::Event& event, int type)
{
    const auto& touch = touches.front();
    const kit::Point dragPoint = touch->locationInView(superview());
    const kit::Point local = touch->locationInView(this);
    auto container = itemOwner();
    switch (type) {
    case 0:
        if (!fixed && !isLocked && container && container->canBeginDraggingItem()) {
            invalidateTouchTimer();
            // The timer holds the item weakly, so a pending long press does not keep a removed
            // item alive.
            std::weak_ptr<kit::View> weakSelf = weak_from_this();
            touchTimer = kit::Timer::scheduledTimer(
                wobblePose != 0 ? kLongPressInEditMode : kLongPress, false, [weakSelf](kit::Timer&) {
                    if (auto self = weakSelf.lock())
                        static_cast<ZEBItemView&>(*self).onTouchTimer();
                });
            container->setDragPoint(dragPoint);
        }
        // Only a lone finger becomes the tracked touch; a second one laid down during a drag
        // cannot take over the steering.
        if (event.allTouches().size() <= 1)
            trackedTouch() = touch;
        break;
    case 1:
        if (trackedTouch().lock() == touch && dragging() && container)
            container->setDragPoint(dragPoint);
        break;
    case 2: {
        // An untracked finger lifted from a selected item changes nothing, so it can neither end
        // the drag nor deselect. On an unselected item it goes on as a tap, which is how a second
        // finger adds an item to a running drag.
        if (trackedTouch().lock() == touch)
            trackedTouch().reset();
        else if (isSelected)
            return;
        if (dragging()) {
            if (container)
                container->stopDraggingItem();
            return;
        }
        // The finger rose before the long press was due; a timer left armed would start a drag
        // with no finger down.
        invalidateTouchTimer();
        if (wobblePose != 0) {
            setSelected(!isSelected);
            return;
        }
        if (!container)
            return;
        const bool list = container->getDistplayType() == 1;
        // A tap at (30, 30) falls in the grid's note corner but outside the list's smaller one.
        // Without a note the corner opens the item like the rest of the tile.
        const bool inNoteCorner = list ? local.x < 28 && local.y < 23 : local.x < 60 && local.y < 45;
        if (inNoteCorner && !note().empty())
            container->openNote(*this);
        else
            container->openItem(*this);
        break;
    }
    default:
        invalidateTouchTimer();
        // A stack whose touch was taken away is put down as if lifted there: a drag left running
        // would hold its gap open in every later layout of the container.
        if (trackedTouch().lock() == touch) {
            trackedTouch().reset();
            if (dragging() && container)
                container->stopDraggingItem();
        }
        break;
    }
}

// Index 0, the touched item, gets no tilt or offset and the largest scale, 1.2 at an animation
// scale of 1. Index 2 with digit 5 gives a tilt of 0.1 × (2 × −0.5 + 2 × 0) = −0.1 radians, a
// scale of 1.1 and a shift of 80 / √3, about 46 points to the right. Negative indexes fan out to
// the left.
void ZEBItemView::beginDraggingAtPoint(kit::Point point, std::int64_t index)
{
    const double m = static_cast<double>(std::llabs(index));
    const double i = static_cast<double>(index);
    const double tilt
        = 0.1 * (i * (static_cast<double>(std::llabs(index) % 2) - 0.5) + m * (item_random::next(10) * 0.1 - 0.5));
    const double scale = 1 + (0.2 - 0.05 * m) * scaleOfAnimations;
    if (checkImageView)
        checkImageView->setAlpha(0);
    setDragging(true);
    // Enlarged first, then tilted.
    setTransform(kit::AffineTransform::makeRotation(tilt).scaled(scale, scale));
    setCenter({ point.x + 40 * i / std::sqrt(m + 1), point.y });
    setAlpha(0.8);
}

void ZEBItemView::dragBy(double dx, double dy)
{
    const kit::Point at = center();
    setCenter({ at.x + dx, at.y + dy });
}

void ZEBItemView::beforeStopDragging()
{
    // Undoes the look set by beginDraggingAtPoint but leaves the dragging flag up; stopDragging
    // clears that separately.
    if (checkImageView)
        checkImageView->setAlpha(1);
    setTransform(kit::AffineTransform::identity());
    setAlpha(1);
}

void ZEBItemView::stopDragging()
{
    setDragging(false);
}

void ZEBItemView::setSelected(bool selected)
{
    // A parent tile can't be selected, yet the container is still told, with the state that
    // results.
    isSelected = selected && !parentTile;
    auto keepAlive = shared_from_this(); // the owner hears of it and may rearrange its items
    if (auto container = itemOwner()) {
        container->setShade(*this, isSelected);
        container->onSelectItem(*this);
    }
    updateCheckMarkPicture();
}

void ZEBItemView::showProgressWithImage(std::optional<kit::Image> picture)
{
    progressDisplay.show(*this, std::move(picture), imageView->frame(), listLayout());
    setShade(true);
    setProgress(0);
}

void ZEBItemView::setProgress(double percent)
{
    // Kept so that applyProgress can place the views again at the same percentage after the
    // picture moves.
    lastProgress = percent;
    applyProgress();
}

void ZEBItemView::applyProgress()
{
    progressDisplay.apply(lastProgress, *this, imageView->frame(), listLayout());
}

void ZEBItemView::hideProgress()
{
    setShade(false);
    progressDisplay.hide();
}

void ZEBItemView::layoutSubviewsForList()
{
    fitBackdrop();
}

void ZEBItemView::layoutSubviewsForGrid()
{
    fitBackdrop();
}

void ZEBItemView::fitBackdrop()
{
    if (background)
        background->setFrame(kit::Rect::make(0, 0, bounds().size.width, bounds().size.height));
}

void ZEBItemView::setXmlKey(std::int64_t key)
{
    // Stored before the container is asked, so the lock is judged with the new key in place.
    // Without a container the lock state stays as it was.
    xmlKeyField() = static_cast<int>(key);
    if (auto container = itemOwner())
        isLocked = container->isItemLocked(*this);
}

kit::ImageView& ZEBItemView::addCheckMark()
{
    checkImageView = kit::ImageView::withImage(
        FMSDCont::shared().imageNamedCached(isSelected ? "fm_folderCheckbox.png" : "fm_folderCheckboxEmpty.png"));
    addSubview(checkImageView);
    return *checkImageView;
}

void ZEBItemView::removeCheckMark()
{
    if (checkImageView)
        checkImageView->removeFromSuperview();
    checkImageView = nullptr;
}

void ZEBItemView::updateCheckMarkPicture()
{
    if (checkImageView)
        checkImageView->setImage(
            FMSDCont::shared().imageNamedCached(isSelected ? "fm_folderCheckbox.png" : "fm_folderCheckboxEmpty.png"));
}

std::optional<kit::Image> ZEBItemView::renameBackground(bool list)
{
    if (list)
        return FMSDCont::shared().imageNamedCached("fm_renameIcon.png");
    const auto frame = FMSDCont::shared().imageNamedCached("fm_renameDottedFrame.png");
    if (!frame)
        return std::nullopt;
    // The 7-point edges keep their size while the middle stretches, so one picture frames titles
    // of different widths.
    return frame->resizable({ 7, 7, 7, 7 });
}

int ZEBItemView::displayType() const
{
    const auto container = itemOwner();
    // An item without a container counts as shown in the grid.
    return container ? container->getDistplayType() : 0;
}
