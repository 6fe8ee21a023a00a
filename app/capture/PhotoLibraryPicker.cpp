/*
 * Shows a grid of the library's pictures in a panel and hands the identifiers of the ticked ones
 * to the delegate. `create` builds the views, fills the grid with empty cells, asks for access and
 * brings the panel on screen. A background loader then sends thumbnails back to the main thread
 * one by one. Cells and `assetsFetchResults` share their indices, which ties a thumbnail or a tick
 * to its asset, and `loadGeneration` marks which load is current. Ticks come back through
 * `photoLibAssetChangedSelected`, which keeps the count shown on the Done button.
 */
#include "app/capture/PhotoLibraryPicker.h"

#include "app/capture/PhotoLibSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/ThreadPool.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/ControlEvents.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Touch.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr kit::Size kTabletPanel { 409, 568 };
constexpr double kTabletInset = 4;
constexpr double kPanelFadeDuration = 0.2;
constexpr double kPanelSlideDuration = 0.3;
constexpr double kDoneHeight = 27;
constexpr double kDoneTop = 11;
constexpr double kDoneMargin = 8;
// The system's page for the application's own settings.
constexpr const char* kApplicationSettingsURL = "app-settings:";

using popup_resources::text;

// Measurements go through the picker's own service, whose `landscape` reads the interface
// orientation at each call, so the screen size and the grid's columns follow the same orientation.
PhotoLibSDCont& metrics()
{
    return PhotoLibSDCont::shared();
}

} // namespace

// By default both answers just close the picker. An owner that overrides one takes over the
// closing too: the Done and Cancel paths call `close` themselves only when the delegate is gone.
void PhotoLibraryPickerDelegate::photoLibraryPickerDidFinishPickingMediaWithInfo(
    PhotoLibraryPicker& picker, const kit::Value::Array&)
{
    picker.close(true);
}

void PhotoLibraryPickerDelegate::photoLibraryPickerDidCancel(PhotoLibraryPicker& picker)
{
    picker.close(true);
}

// The steps depend on their order. `buildViews` and `loadGroup` use `shared_from_this`, which
// needs the finished shared pointer and so cannot run in the constructor. `loadGroup` writes into
// the labels and scroll views that `buildViews` made, and `checkAccess` may load the first group
// again.
std::shared_ptr<PhotoLibraryPicker> PhotoLibraryPicker::create(kit::Rect frame, std::int32_t sourceType,
    kit::Value::Array otherSources, std::weak_ptr<PhotoLibraryPickerDelegate> delegate)
{
    auto picker = std::make_shared<PhotoLibraryPicker>(Key {}, frame, sourceType, std::move(delegate));
    // The photo library itself is put first, ahead of the caller's sources, because `front()` is
    // the group loaded at the start and again once access is granted.
    picker->assetGroups.push_back(kit::Value::Dictionary {
        { "title", text("Photo Library", "Pellora") }, { "type", kit::Value(std::int64_t { 0 }) } });
    for (auto& source : otherSources)
        picker->assetGroups.push_back(std::move(source));
    picker->buildViews();
    picker->loadGroup(picker->assetGroups.front());
    picker->checkAccess();
    picker->show(true);
    return picker;
}

PhotoLibraryPicker::PhotoLibraryPicker(
    Key, kit::Rect frame, std::int32_t sourceType, std::weak_ptr<PhotoLibraryPickerDelegate> delegate)
    : View(frame)
    , delegate(std::move(delegate))
    , sourceType(sourceType)
{
    setBackgroundColor(kit::Color::clear());
    setOpaque(false);
}

void PhotoLibraryPicker::buildViews()
{
    auto& sd = metrics();
    addSubview(pannel);
    if (sd.iPad()) {
        // Added before `bgPannel`, so the frame picture lies beneath the content.
        popupImage = std::make_shared<kit::ImageView>();
        if (auto frameImage = sd.imageNamed("photoLibPopover.png"))
            popupImage->setImage(frameImage->stretchable(56, 86));
        pannel->addSubview(popupImage);
    }
    bgPannel->setClipsToBounds(true);
    pannel->addSubview(bgPannel);
    background = std::make_shared<kit::ImageView>();
    background->setBackgroundColor(kit::Color::rgb(0.9216, 0.9216, 0.9451)); // RGB 235, 235, 241
    bgPannel->addSubview(background);

    scrollView = std::make_shared<kit::ScrollView>();
    // The user cannot drag this outer view; `layoutPanel` sets its offset, and only the grid
    // inside it scrolls.
    scrollView->setScrollEnabled(false);
    bgPannel->addSubview(scrollView);
    assetsScrollView = std::make_shared<kit::ScrollView>();
    assetsScrollView->setAlwaysBounceVertical(true);
    scrollView->addSubview(assetsScrollView);
    numPhotosLabel = std::make_shared<kit::Label>();
    numPhotosLabel->setFont(kit::Font::systemFont(21));
    numPhotosLabel->setTextColor(kit::Color::white(0.5));
    numPhotosLabel->setTextAlignment(kit::TextAlignment::center);
    numPhotosLabel->setBackgroundColor(kit::Color::clear());
    assetsScrollView->addSubview(numPhotosLabel);

    titlePannel->setClipsToBounds(true);
    bgPannel->addSubview(titlePannel);
    if (!sd.iPad()) {
        titleBackground = std::make_shared<kit::ImageView>();
        titleBackground->setImage(sd.imageNamed("fm_topBarBackground.png"));
        titlePannel->addSubview(titleBackground);
    }
    albumTitleLabel = std::make_shared<kit::Label>();
    albumTitleLabel->setFont(sd.titleFont());
    albumTitleLabel->setTextColor(sd.titleColor());
    albumTitleLabel->setTextAlignment(kit::TextAlignment::center);
    albumTitleLabel->setAdjustsFontSizeToFitWidth(true);
    albumTitleLabel->setBackgroundColor(kit::Color::clear());
    titlePannel->addSubview(albumTitleLabel);

    doneBarButton = std::make_shared<kit::Button>();
    if (auto blue = sd.imageNamed("fm_tbarButtonBlue.png"))
        doneBarButton->setBackgroundImage(blue->stretchable(9, 0), kit::kControlStateNormal);
    doneBarButton->titleLabel().setFont(sd.actionButtonFont());
    doneBarButton->setTitleColor(sd.actionButtonTitleColor(), kit::kControlStateNormal);
    // The picker owns the button through its views, so a strong reference in the handler would
    // form a cycle and the picker would never be released.
    std::weak_ptr<PhotoLibraryPicker> weakSelf = std::static_pointer_cast<PhotoLibraryPicker>(shared_from_this());
    doneBarButton->addTarget(
        [weakSelf](kit::Control&) {
            if (auto picker = weakSelf.lock())
                picker->onToolbarDone();
        },
        kit::kControlEventTouchUpInside);
    titlePannel->addSubview(doneBarButton);
    updateDoneButtonText();
    // Sizes are needed now, before the first layout pass: `loadGroup` follows at once and reads
    // the grid's bounds to place the label and to scroll to the end.
    layoutPanel();
}

kit::Rect PhotoLibraryPicker::panelFrame() const
{
    auto& sd = metrics();
    if (!sd.iPad())
        return bounds();
    // Centred on the screen: at 1024 x 768 the panel's origin is (307.5, 100).
    return kit::Rect::make((sd.screenWidth() - kTabletPanel.width) / 2, (sd.screenHeight() - kTabletPanel.height) / 2,
        kTabletPanel.width, kTabletPanel.height);
}

double PhotoLibraryPicker::rightInset()
{
    // The button keeps 8 points from the edge, or more where the safe area asks for it: a right
    // inset of 44 gives 44.
    return std::max(kDoneMargin, metrics().safeAreaForView(*this).right);
}

// Places everything inside the panel for the present size. It runs from `buildViews` and at each
// layout pass, so it must give the same result when repeated. Cells are not moved here;
// `layoutThumbnails` does that.
void PhotoLibraryPicker::layoutPanel()
{
    auto& sd = metrics();
    const kit::Rect frame = panelFrame();
    if (pannel->frame() != frame)
        pannel->setFrame(frame);
    const double inset = sd.iPad() ? kTabletInset : 0;
    const kit::Rect inner = kit::Rect::make(inset, inset, frame.width() - 2 * inset, frame.height() - 2 * inset);
    // The picture reaches 44 points past the panel on the left and right and 36 above and below,
    // so a 409 x 568 panel gets a 497 x 640 frame.
    if (popupImage)
        popupImage->setFrame(kit::Rect::make(-44, -36, frame.width() + 88, frame.height() + 72));
    bgPannel->setFrame(inner);
    const double barHeight = sd.topToolbarHeight();
    // Under the grid only: on a tablet the title bar shows the popover frame's colour.
    background->setFrame(kit::Rect::make(0, barHeight, inner.width(), std::max(0.0, inner.height() - barHeight)));
    titlePannel->setFrame(kit::Rect::make(0, 0, inner.width(), barHeight));
    // Wider than the bar on purpose of no exact fit: `titlePannel` clips what sticks out.
    if (titleBackground)
        titleBackground->setFrame(kit::Rect::make(0, 0, 5000, barHeight));

    // The grid keeps its place as the same fraction of its scrollable range.
    const double oldRange = assetsScrollView->contentSize().height - assetsScrollView->bounds().height();
    // Must be read before the frames change. With content 2000 high, a view of 500 and an offset
    // of 750, the fraction is 0.5; a new height of 800 leaves a range of 1200 and gives offset
    // 600. Where nothing could scroll before, 1 stands for the end of the grid.
    const double fraction = oldRange > 0 ? assetsScrollView->contentOffset().y / oldRange : 1;
    const double gridHeight = std::max(0.0, inner.height() - barHeight);
    scrollView->setFrame(kit::Rect::make(0, barHeight, inner.width(), gridHeight));
    // The content is two pages wide, and the offset shows the second one, where the grid sits.
    scrollView->setContentSize({ inner.width() * 2, gridHeight });
    scrollView->setContentOffset({ inner.width(), 0 });
    assetsScrollView->setFrame(kit::Rect::make(inner.width(), 0, inner.width(), gridHeight));
    const double newRange = assetsScrollView->contentSize().height - gridHeight;
    if (newRange > 0)
        assetsScrollView->setContentOffset({ 0, std::round(std::clamp(fraction, 0.0, 1.0) * newRange) });
    numPhotosLabel->setFrame(kit::Rect::make(0, numPhotosLabel->frame().minY(), inner.width(), 30));
    // Comes after the title bar has its frame, since the button is placed from the bar's right
    // edge.
    placeDoneButton();
}

void PhotoLibraryPicker::layoutSubviews()
{
    layoutPanel();
}

void PhotoLibraryPicker::setQuickSelect(bool quickSelect)
{
    quickSelecting = quickSelect;
    fitTitle();
}

// Denied access shows an alert that offers the settings page, and an undecided state asks the
// user. With any other status nothing happens here, as `create` has already loaded the group.
void PhotoLibraryPicker::checkAccess()
{
    auto& library = kit::PhotoLibrary::shared();
    const auto status = library.authorizationStatus();
    if (status == kit::PhotoAuthorizationStatus::denied) {
        const std::string message
            = kit::format(text("_PHOTO_ALBUM_ACCESS_IOS6_"), kit::Bundle::main().infoString("CFBundleName"));
        std::weak_ptr<kit::AlertViewDelegate> listener
            = std::static_pointer_cast<PhotoLibraryPicker>(shared_from_this());
        auto alert = std::make_shared<kit::AlertView>(
            "", message, listener, text("Cancel"), std::vector<std::string> { text("Settings") });
        alert->setTag(kAccessAlertTag);
        alert->show();
    } else if (status == kit::PhotoAuthorizationStatus::notDetermined) {
        std::weak_ptr<PhotoLibraryPicker> weakSelf = std::static_pointer_cast<PhotoLibraryPicker>(shared_from_this());
        library.requestAuthorization([weakSelf](kit::PhotoAuthorizationStatus answer) {
            auto picker = weakSelf.lock();
            // The first load ran before the user had answered, so the library is fetched again
            // once access is granted.
            if (picker && answer == kit::PhotoAuthorizationStatus::authorized)
                picker->loadGroup(picker->assetGroups.front());
        });
    }
}

void PhotoLibraryPicker::alertViewClickedButtonAtIndex(kit::AlertView& alert, int buttonIndex)
{
    // Cancel is button 0, so index 1 is the "Settings" button.
    if (alert.tag() == kAccessAlertTag && buttonIndex == 1)
        kit::Application::shared().openURL(kApplicationSettingsURL);
}

// Replaces the whole grid. The old cells go without reporting their ticks, so the count is set
// back by hand; otherwise the button would go on counting pictures that are no longer there. Of
// `source` only the title is read, and a missing or non-text title leaves the label empty.
void PhotoLibraryPicker::loadGroup(const kit::Value& source)
{
    for (const auto& cell : photoLibAssets)
        cell->removeFromSuperview();
    photoLibAssets.clear();
    selectedCounter = 0;
    assetsFetchResults = kit::PhotoLibrary::shared().fetchAssets();
    std::weak_ptr<PhotoLibAssetDelegate> listener = std::static_pointer_cast<PhotoLibraryPicker>(shared_from_this());
    // One empty cell per fetched asset, so index i means the same picture in both lists from the
    // start. The grid can be laid out and ticked before any thumbnail arrives.
    for (std::size_t i = 0; i < assetsFetchResults.size(); ++i)
        photoLibAssets.push_back(std::make_shared<PhotoLibAsset>(std::nullopt, listener));
    addThumbnailsToView();
    loadPhotoLibraryAssets(assetsFetchResults);
    const kit::Value* title = source.find("title");
    albumTitleLabel->setText(title && title->string() ? *title->string() : std::string());
    updateDoneButtonText();
}

void PhotoLibraryPicker::loadPhotoLibraryAssets(std::vector<kit::PhotoAsset> assets)
{
    // Raising the number makes an earlier loader stop at its next check and makes its queued
    // results stale.
    const std::uint64_t generation = ++*loadGeneration;
    // Worked out here because the screen's scale is to be asked on the main thread, not in the
    // loader.
    const double side = PhotoLibAsset::thumbnailPixelSide();
    std::weak_ptr<PhotoLibraryPicker> weakSelf = std::static_pointer_cast<PhotoLibraryPicker>(shared_from_this());
    // Newest first: the grid opens at its end. The loader holds the picker weakly, so a closed
    // picker goes at once and the loader stops at its next picture.
    kit::globalQueue().dispatch([weakSelf, assets = std::move(assets), generation, side, current = loadGeneration] {
        // The test comes before the decrement, so the unsigned index runs from size - 1 down to 0
        // and an empty list is skipped.
        for (std::size_t i = assets.size(); i-- > 0;) {
            // The loader holds the counter itself, so it can compare generations without locking
            // the picker.
            if (weakSelf.expired() || current->load() != generation)
                return;
            auto thumbnail = PhotoLibAsset::requestThumbnail(assets[i], side);
            kit::dispatchMain([weakSelf, i, generation, asset = assets[i], thumbnail = std::move(thumbnail)]() mutable {
                if (auto picker = weakSelf.lock())
                    picker->thumbnailLoaded(i, generation, std::move(asset), std::move(thumbnail));
            });
        }
    });
}

void PhotoLibraryPicker::thumbnailLoaded(
    std::size_t index, std::uint64_t generation, kit::PhotoAsset asset, std::optional<kit::Image> thumbnail)
{
    // Checked again on arrival: a new `loadGroup` may have replaced the cells while this result
    // waited in the main queue, and the old index would then put a picture in the wrong cell.
    if (generation != loadGeneration->load() || index >= photoLibAssets.size())
        return;
    photoLibAssets[index]->setAsset(std::move(asset), std::move(thumbnail));
}

// Each row gives the cell size, columns, spacing and left margin, chosen to fit the width. For
// example { 75, 4, 4, 4 } fills 4 + 4 * 75 + 3 * 4 + 4 = 320 points. A new row needs at least one
// column, as `layoutThumbnails` divides by it.
PhotoLibraryPicker::GridMetrics PhotoLibraryPicker::gridMetrics()
{
    auto& sd = metrics();
    if (sd.iPad())
        return { 75, 5, 4, 9 };
    const int type = sd.screenType();
    if (!sd.landscape()) {
        switch (type) {
        case 4:
        case 6:
            return { 86, 4, 4, 9 };
        case 5:
            return { 95, 4, 4, 11 };
        default:
            return { 75, 4, 4, 4 };
        }
    }
    switch (type) {
    case 2:
        return { 75, 6, 4, 4 };
    case 3:
        return { 75, 7, 5, 4 };
    case 4:
        return { 86, 7, 4, 20 };
    case 5:
        return { 95, 7, 4, 23 };
    case 6:
        return { 86, 8, 4, 44 };
    default:
        return { 75, 4, 4, 4 };
    }
}

void PhotoLibraryPicker::addThumbnailsToView()
{
    for (const auto& cell : photoLibAssets)
        assetsScrollView->addSubview(cell);
    layoutThumbnails();
}

// Places the cells row by row, then the count label, and scrolls to the end. With { 75, 4, 4, 4 }
// the step is 79, so cell 9 is in column 1, row 2, at x = 4 + 79 = 83 and y = 2 + 158 = 160.
void PhotoLibraryPicker::layoutThumbnails()
{
    const GridMetrics grid = gridMetrics();
    const double step = grid.spacing + grid.size;
    for (std::size_t i = 0; i < photoLibAssets.size(); ++i) {
        const auto column = static_cast<double>(i % std::size_t(grid.columns));
        const auto row = static_cast<double>(i / std::size_t(grid.columns));
        photoLibAssets[i]->setFrame(
            kit::Rect::make(grid.leftMargin + column * step, 2 + row * step, grid.size, grid.size));
    }
    // Rounds up so that a part-filled row counts: 10 cells in 4 columns give 13 / 4 = 3 rows. No
    // cells give 0 rows, and the label moves to the top.
    const auto rows
        = static_cast<double>((photoLibAssets.size() + std::size_t(grid.columns) - 1) / std::size_t(grid.columns));
    const double width = assetsScrollView->bounds().width();
    numPhotosLabel->setText(kit::format("%d %@", std::int64_t(photoLibAssets.size()), text("Photos")));
    numPhotosLabel->setFrame(kit::Rect::make(0, rows * step + 10, width, 30));
    const double contentHeight = rows * step + (metrics().iPad() ? 55 : 50);
    assetsScrollView->setContentSize({ width, contentHeight });
    const double gridHeight = assetsScrollView->bounds().height();
    // The grid opens at its last row; content that fits is left where it is.
    if (contentHeight > gridHeight)
        assetsScrollView->setContentOffset({ 0, contentHeight - gridHeight });
    doneBarButton->setEnabled(true);
}

void PhotoLibraryPicker::photoLibAssetChangedSelected(PhotoLibAsset& cell)
{
    // Relies on one report per real change; a repeated report would make the count drift from the
    // ticks.
    selectedCounter += cell.selected() ? 1 : -1;
    if (maxImageCount >= 1 && selectedCounter > maxImageCount) {
        // With a limit of 3, a fourth tick makes the count 4. Unticking calls this method again
        // from inside, which brings it back to 3 and refreshes the button, so the outer call has
        // nothing left to do. A limit below 1 means no limit.
        cell.setSelected(false); // reports back, which restores the count
        return;
    }
    updateDoneButtonText();
}

void PhotoLibraryPicker::updateDoneButtonText()
{
    const std::string title
        = selectedCounter == 0 ? text("Done") : kit::format("%@ (%d)", text("Use"), selectedCounter);
    doneBarButton->setTitle(title, kit::kControlStateNormal);
    // The title's length sets the button's width, so each new text needs a new placement.
    placeDoneButton();
}

void PhotoLibraryPicker::placeDoneButton()
{
    const std::string title = doneBarButton->titleForState(kit::kControlStateNormal).value_or("");
    // The 20 points are padding around the text. In a bar 375 wide, with text 60 wide and an inset
    // of 8, the button is 80 wide and starts at 375 - 8 - 80 = 287.
    const double width = metrics().sizeOfString(title, metrics().actionButtonFont()).width + 20;
    doneBarButton->setFrame(
        kit::Rect::make(titlePannel->bounds().width() - rightInset() - width, kDoneTop, width, kDoneHeight));
    fitTitle();
}

void PhotoLibraryPicker::fitTitle()
{
    // The same room is kept on both sides so that the title stays centred in the bar: a button 80
    // wide leaves 375 - 2 * 90 = 195 points.
    const double side = doneBarButton->frame().width() + 10;
    albumTitleLabel->setFrame(kit::Rect::make(side, 5, std::max(0.0, titlePannel->bounds().width() - 2 * side), 40));
}

void PhotoLibraryPicker::onToolbarDone()
{
    kit::Value::Array picked;
    // Walks the grid, so the result is in library order, not in the order of ticking. The
    // identifier comes from the fetched list because a cell has no asset until its thumbnail was
    // delivered.
    for (std::size_t i = 0; i < photoLibAssets.size() && i < assetsFetchResults.size(); ++i) {
        if (!photoLibAssets[i]->selected())
            continue;
        kit::Value::Dictionary item;
        item.emplace(kPickedAssetKey, kit::Value(assetsFetchResults[i].localIdentifier));
        picked.emplace_back(std::move(item));
    }
    // Done with nothing ticked counts as a cancel, so the owner never gets an empty list from
    // here.
    if (picked.empty()) {
        onToolbarCancel();
        return;
    }
    auto keepAlive = shared_from_this(); // the owner releases the picker as it closes it
    if (auto owner = delegate.lock())
        owner->photoLibraryPickerDidFinishPickingMediaWithInfo(*this, picked);
    else
        close(true);
}

void PhotoLibraryPicker::onToolbarCancel()
{
    // The delegate may drop its last reference to the picker during the call, so this one holds it
    // until the method returns.
    auto keepAlive = shared_from_this();
    if (auto owner = delegate.lock())
        owner->photoLibraryPickerDidCancel(*this);
    else
        close(true);
}

void PhotoLibraryPicker::touchesEnded(const kit::TouchSet& touches, const kit::Event&)
{
    if (touches.empty() || !metrics().iPad())
        return;
    // On a tablet the picker's view reaches beyond the panel, and a touch that ends out there
    // cancels. The point is taken in this view's coordinates, the same ones as the panel's frame.
    if (!pannel->frame().contains(touches.front()->locationInView(this)))
        onToolbarCancel();
}

void PhotoLibraryPicker::show(bool animated)
{
    if (metrics().iPad()) {
        pannel->setAlpha(0);
        kit::View::animate(kPanelFadeDuration, [this] { pannel->setAlpha(1); });
        return;
    }
    if (!animated) {
        pannel->setFrame(bounds());
        return;
    }
    const kit::Rect place = panelFrame();
    // Starts just below the screen at its final size, so only the vertical position moves during
    // the slide.
    pannel->setFrame(kit::Rect::make(place.minX(), metrics().screenHeight(), place.width(), place.height()));
    kit::View::animate(kPanelSlideDuration, [this, place] { pannel->setFrame(place); });
}

void PhotoLibraryPicker::close(bool animated)
{
    if (!animated) {
        removeFromSuperview();
        return;
    }
    auto keepAlive = shared_from_this(); // alive until it has gone from the screen
    // The animation's end holds a reference of its own, since `keepAlive` above ends with this
    // method while the animation may still be running.
    auto remove = [keepAlive](bool) { keepAlive->removeFromSuperview(); };
    if (metrics().iPad()) {
        kit::View::animate(
            kPanelFadeDuration, [this] { pannel->setAlpha(0); }, remove);
        return;
    }
    // Slides down from wherever the panel is now, keeping its size, until its top edge reaches the
    // bottom of the screen.
    kit::Rect below = pannel->frame();
    below.origin.y = metrics().screenHeight();
    kit::View::animate(
        kPanelSlideDuration, [this, below] { pannel->setFrame(below); }, remove);
}
