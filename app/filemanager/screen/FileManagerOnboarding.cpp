// The file manager screen's engagement: the what's-new pager, the one-time hint bubbles and the
// schedule of the rating prompt.
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/devices/ReviewPrompt.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Date.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

constexpr double kDay = 86'400;

using fm_services::sd;

std::shared_ptr<kit::UserDefaults> defaults()
{
    return kit::UserDefaults::standard();
}

void save(const std::shared_ptr<kit::UserDefaults>& store)
{
    static_cast<void>(store->synchronize()); // a failed write is logged; the value goes with the next one
}

// Seconds since the stored date; none when the date is missing.
std::optional<double> ageOf(std::string_view key)
{
    const auto value = defaults()->objectForKey(key);
    const kit::Date* date = value ? value->date() : nullptr;
    if (!date)
        return std::nullopt;
    return kit::Date::now().timeIntervalSince1970 - date->timeIntervalSince1970;
}

bool olderThan(std::string_view key, double seconds)
{
    const auto age = ageOf(key);
    return age && *age > seconds;
}

// Where a tip points and what it leaves undimmed.
struct HintPlace {
    kit::Point point;
    kit::Rect focus;
};

// The item's left edge within its page of the pane (the pane scrolls by whole pages).
double leftWithinPage(const ZEBItemView& item, double paneWidth)
{
    const auto width = static_cast<std::int64_t>(paneWidth);
    const auto left = static_cast<std::int64_t>(item.frame().origin.x);
    return static_cast<double>(width == 0 ? left : left % width);
}

// Under the title, below the item's picture.
HintPlace renamePlace(ZEBItemView& item, const kit::Rect& pane)
{
    const kit::Rect picture = item.pictureView().frame();
    const double x0 = leftWithinPage(item, pane.size.width) - 10;
    const double y0 = pane.origin.y + item.frame().origin.y + picture.origin.y + picture.size.height - 4;
    const double width = item.frame().size.width + 20;
    return { { x0 + width / 2, y0 + 50 }, kit::Rect::make(x0, y0, width, 50) };
}

// The lower right corner of the item's picture, where the share badge sits.
HintPlace sharePlace(ZEBItemView& item, const kit::Rect& pane)
{
    const kit::Rect picture = item.pictureView().frame();
    const double x0 = leftWithinPage(item, pane.size.width) + picture.origin.x + picture.size.width - 45;
    const double y0 = pane.origin.y + item.frame().origin.y + picture.origin.y + picture.size.height - 40;
    return { { x0 + 25, y0 + 46 }, kit::Rect::make(x0, y0, 50, 46) };
}

// The pane's tile of the document or folder `shown` stood for: itself while the pane holds it,
// else the tile that shows the same item since the pane was filled again.
std::shared_ptr<ZEBItemView> tileShowing(ZEBItemView& shown, const ItemViews& items)
{
    const auto isFolder = [](const ZEBItemView& item) { return dynamic_cast<const FMFolderView*>(&item) != nullptr; };
    std::shared_ptr<ZEBItemView> same;
    for (const auto& item : items) {
        if (item.get() == &shown)
            return item;
        if (!same && !item->isFixed() && item->xmlKey() == shown.xmlKey() && isFolder(*item) == isFolder(shown))
            same = item;
    }
    return same;
}

// A tip goes where its item's tile is now, and closes once the pane no longer shows the item.
void followItem(HintView& hint, const ZEBItemsView& pane, HintPlace (*place)(ZEBItemView&, const kit::Rect&))
{
    auto* shown = dynamic_cast<ZEBItemView*>(hint.object().get());
    if (!shown)
        return;
    auto tile = tileShowing(*shown, pane.items());
    if (!tile) {
        hint.hintPopup().close(false);
        return;
    }
    hint.setObject(tile);
    const HintPlace spot = place(*tile, pane.frame());
    hint.setOrigin(spot.point, spot.focus, sd().screenSize());
}

} // namespace

void FileManagerViewController::loadWhatsNew()
{
    const auto owner = delegate.lock();
    const auto pages = owner ? owner->whatsNew(false) : std::nullopt;
    if (!pages)
        return;
    auto pager = FMWhatsNew::create(sd().screenRect(), std::weak_ptr<FMWhatsNewDelegate>(self()), *pages);
    if (!pager)
        return;
    whatsNewView = pager;
    pager->setAlpha(0);
    addSubview(pager);
    kit::View::animate(0.2, [pager] { pager->setAlpha(1); });
}

void FileManagerViewController::whatsNewDidClose(FMWhatsNew& pager)
{
    pager.removeFromSuperview();
    if (whatsNewView.get() == &pager)
        whatsNewView.reset();
    auto store = defaults();
    if (store->integerForKey("stopAskingForReview") != 0
        || store->stringForKey("firstVersion") == kit::Bundle::main().shortVersionString())
        return;
    // An update: ask for a review without touching the schedule's count and date.
    std::weak_ptr<FileManagerViewController> weak = self();
    static_cast<void>(kit::dispatchAfter(0.4, [weak] {
        auto screen = weak.lock();
        if (!screen)
            return;
        if (kit::reviewPrompt().isAvailable())
            kit::reviewPrompt().requestReview();
        else
            screen->showOwnRatingPrompt(true);
    }));
}

void FileManagerViewController::showRenameHintForFile(const std::shared_ptr<ZEBItemView>& file)
{
    auto store = defaults();
    if (!file || store->boolForKey("renameHintShown"))
        return;
    const HintPlace place = renamePlace(*file, filesPane->frame());
    renameHintView = HintView::create(place.point, true, place.focus, sd().screenSize(),
        popup_resources::text("_RENAME_HINT_"), std::weak_ptr<HintViewDelegate>(self()));
    addSubview(renameHintView);
    renameHintView->setObject(file);
    sd().tEvent("hint", "renameHintShown", "");
    store->setBool("renameHintShown", true);
    save(store);
}

void FileManagerViewController::showShareHintForFile(const std::shared_ptr<ZEBItemView>& item)
{
    auto store = defaults();
    if (!item || store->boolForKey("shareHintShown"))
        return;
    const HintPlace place = sharePlace(*item, filesPane->frame());
    cloudShareHintView = HintView::create(place.point, true, place.focus, sd().screenSize(),
        kit::format(popup_resources::text("_CLOUD_SHARE_HINT_"), sd().mainApplicationTitle()),
        std::weak_ptr<HintViewDelegate>(self()));
    addSubview(cloudShareHintView);
    cloudShareHintView->setObject(item);
    sd().tEvent("hint", "shareHintShown", "");
    store->setBool("shareHintShown", true);
    save(store);
}

void FileManagerViewController::placeHints()
{
    // Copies: the screen lets go of a tip that closes.
    if (const auto hint = renameHintView)
        followItem(*hint, *filesPane, renamePlace);
    if (const auto hint = cloudShareHintView)
        followItem(*hint, *filesPane, sharePlace);
}

void FileManagerViewController::closeHints()
{
    for (const auto& hint : { renameHintView, cloudShareHintView })
        if (hint)
            hint->hintPopup().close(false);
}

void FileManagerViewController::hintViewWillClose(HintView& hint)
{
    if (renameHintView.get() == &hint)
        renameHintView.reset();
    else if (cloudShareHintView.get() == &hint)
        cloudShareHintView.reset();
}

bool FileManagerViewController::showAskForRatings()
{
    auto store = defaults();
    if (store->integerForKey("stopAskingForReview") != 0)
        return false;
    const std::int64_t asked = store->integerForKey("askedForReviewCount");
    if (asked == 0) {
        const CatalogueElement* root = getXMLTree().getFolderByKey(0);
        if (!olderThan("firstRunDate", 2 * kDay) || !root || CatalogueTree::getFileCountInFolder(*root, true) < 3)
            return false;
        sd().tEvent("askForRating", "firstTime", "");
    } else if (kit::reviewPrompt().isAvailable()) {
        // The system's own dialog from the second ask on; it decides itself whether to show.
        if (olderThan("akedForReviewDate", (asked == 1 ? 2 : 30) * kDay)) {
            kit::reviewPrompt().requestReview();
            store->setInteger("askedForReviewCount", asked + 1);
            store->setObject("akedForReviewDate", kit::Value(kit::Date::now()));
            save(store);
        }
        return false;
    } else {
        const double days = asked <= 2 ? 90 : asked == 3 ? 180 : 365;
        if (!olderThan("akedForReviewDate", days * kDay))
            return false;
        const std::string action = asked == 1 ? "secondTime" : asked == 2 ? "thirdTime" : std::to_string(asked + 1);
        sd().tEvent("askForRating", action, "");
    }
    const std::int64_t count = asked + 1;
    store->setInteger("askedForReviewCount", count);
    store->setObject("akedForReviewDate", kit::Value(kit::Date::now()));
    save(store);
    std::weak_ptr<FileManagerViewController> weak = self();
    static_cast<void>(kit::dispatchAfter(1.0, [weak, count] {
        if (auto screen = weak.lock())
            screen->showOwnRatingPrompt(count > 1);
    }));
    return true;
}

void FileManagerViewController::showOwnRatingPrompt(bool onlyReview)
{
    askForRatingView = FMAskForRating::create(std::weak_ptr<FMAskForRatingDelegate>(self()), onlyReview);
    askForRatingView->setAlpha(0);
    addSubview(askForRatingView);
    kit::View::animate(0.2, [prompt = askForRatingView] { prompt->setAlpha(1); });
}

void FileManagerViewController::askForRatingViewWillClose()
{
    askForRatingView.reset();
}

void FileManagerViewController::presentMailComposer(std::shared_ptr<kit::ViewController> composer)
{
    presentViewController(std::move(composer), true);
}

void FileManagerViewController::afterHandBackEngagement(const std::shared_ptr<FMFileView>& file)
{
    if (askForRatingDue) {
        askForRatingDue = false;
        if (showAskForRatings())
            return;
    }
    if (displayType != 0)
        return;
    std::weak_ptr<FileManagerViewController> weak = self();
    static_cast<void>(kit::dispatchAfter(1.0, [weak, file] {
        // The pane may have moved on meanwhile (another folder opened): a tip over a tile no longer
        // shown would point at whatever took its place, so it waits for the next document back.
        auto screen = weak.lock();
        if (!screen)
            return;
        const auto& shown = screen->filesView().items();
        if (std::find(shown.begin(), shown.end(), file) != shown.end())
            screen->showRenameHintForFile(file);
    }));
}

void FileManagerViewController::layoutEngagement()
{
    if (askForRatingView)
        askForRatingView->setFrame(sd().screenRect());
    placeHints();
}
