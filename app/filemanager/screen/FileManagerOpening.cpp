// Opening folders and search results, and the add arrow that invites the user into an empty folder.
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/filemanager/screen/FileManagerCloud.h"

#include "app/foundation/FMSDCont.h"
#include "kit/ui/Animation.h"

namespace {

constexpr const char* kArrowAnimation = "arrowAnimation";
constexpr double kArrowFade = 0.2;
constexpr double kPageAnimation = 0.2;

using fm_services::sd;

// One half of the bounce. The begin time counts from the start of the group: strokes of 0.6 s
// beginning at 0 and 0.6 play back to back and fill its 1.2 s.
std::shared_ptr<kit::BasicAnimation> arrowStroke(double from, double to, double begin)
{
    auto stroke = std::make_shared<kit::BasicAnimation>("position.y");
    stroke->fromValue = from;
    stroke->toValue = to;
    stroke->beginTime = begin;
    stroke->duration = 0.6;
    stroke->timingFunction = kit::TimingFunction::easeInEaseOut();
    return stroke;
}

} // namespace

// Shows the folder's title, files and foot picture. loadFiles has to come before the arrow is
// decided, because that choice rests on whether the pane is empty, and openSearchItem looks for
// its document in the pane as soon as this returns.
void FileManagerViewController::openFolderItem(const std::shared_ptr<FMFolderView>& item)
{
    activityIndicator->stopAnimating();
    // The title alone isn't enough: a subfolder called "Local" keeps its own title.
    const bool localRoot = item->isRoot() && item->title() == "Local";
    toolbarView->setTitle(localRoot ? sd().mainApplicationTitle() : item->title());
    loadFiles(static_cast<int>(item->xmlKey()));
    if (filesPane->items().empty())
        showTapToAddButton();
    else
        hideTapToAddButton();
    switchBandPiece(item->isRoot());
    cloud->showOrHideStartSynchingControlsForFolder(item.get());
    cloud->showOrHideNoSharedFoldersLabelForFolder(item.get());
}

// Compares the images themselves, which relies on the cache handing back the same image for a
// name. Going from one subfolder to another finds the folder piece in place and starts no fade.
void FileManagerViewController::switchBandPiece(bool root)
{
    const auto rootPiece = sd().imageNamedCached("fm_nogaM_root.png");
    const auto folderPiece = sd().imageNamedCached("fm_nogaM.png");
    const auto shown = footMiddle->image();
    if (shown == (root ? rootPiece : folderPiece))
        return;
    // The old piece stays on top of the new one while it fades out, or the new one fades in over
    // the old: towards a root quickly, away from one slowly.
    auto fading = std::make_shared<kit::ImageView>(footMiddle->bounds());
    fading->setImage(folderPiece);
    footMiddle->addSubview(fading);
    // The fade is kept by the fading piece itself, so its end holds the piece only weakly: a fade
    // still running when the screen goes would otherwise keep both for good.
    const std::weak_ptr<kit::ImageView> faded = fading;
    const auto removeFaded = [faded] {
        if (const auto piece = faded.lock())
            piece->removeFromSuperview();
    };
    if (root) {
        footMiddle->setImage(rootPiece);
        kit::View::animate(
            0.1, [&] { fading->setAlpha(0); }, [removeFaded](bool) { removeFaded(); });
        return;
    }
    fading->setAlpha(0);
    std::weak_ptr<kit::ImageView> piece = footMiddle;
    kit::View::animate(
        0.5, [&] { fading->setAlpha(1); },
        [removeFaded, piece, folderPiece](bool) {
            // The image is set before the fading copy goes, so the root piece can't show through
            // between the two steps.
            if (auto middle = piece.lock())
                middle->setImage(folderPiece);
            removeFaded();
        });
}

// Goes to a search hit: first its folder, unless that is open already, then the page. A file key
// of 0 or less means the folder itself was the hit.
void FileManagerViewController::openSearchItem(std::int64_t fileKey, std::int64_t folderKey)
{
    if (!openFolder || openFolder->xmlKey() != folderKey) {
        std::shared_ptr<ZEBItemView> onBar;
        for (const auto& item : foldersBar->items())
            if (!item->isFixed() && item->xmlKey() == folderKey)
                onBar = item;
        if (onBar) {
            itemsViewOpenItem(*foldersBar, *onBar);
        } else {
            // No bar item stands for this folder, so a tile is made just to open it. If the key
            // isn't found, the record carries nothing but the key.
            auto tile = FMFolderView::create(filesPane);
            FolderItem record;
            record.xmlKey = static_cast<int>(folderKey);
            tile->fill(getFolderWithKey(static_cast<int>(folderKey)).value_or(record));
            loadSubFolders(tile);
            openFolderItem(tile);
        }
    }
    const double w = sd().screenWidth();
    if (fileKey <= 0) {
        filesPane->setContentOffset({ 0, 0 });
        filesPane->setPage(1);
        kit::View::animate(kPageAnimation, [&] { filesPane->setContentOffset({ w, 0 }); });
        return;
    }
    std::shared_ptr<ZEBItemView> document;
    // The cast keeps out a folder tile whose key happens to equal the file's.
    for (const auto& item : filesPane->items())
        if (std::dynamic_pointer_cast<FMFileView>(item) && item->xmlKey() == fileKey)
            document = item;
    if (!document)
        return;
    const auto page = getPageOfItem(*document);
    itemsViewPageChanged(*filesPane, page);
    // Display type 1 keeps its items at one page, offset w; otherwise page n lies at n screen
    // widths, so page 3 at width 320 means offset 960.
    const double x = displayType == 1 ? w : w * page;
    // The completion holds the document strongly, so the item is still there to open if the pane
    // drops it during the slide, but holds the screen weakly.
    std::weak_ptr<FileManagerViewController> weakSelf = self();
    kit::View::animate(
        kPageAnimation,
        [&] {
            filesPane->setContentOffset({ x, 0 });
        },
        [weakSelf, document](bool) {
            if (auto screen = weakSelf.lock())
                screen->itemsViewOpenItem(*screen->filesPane, *document);
        });
}

void FileManagerViewController::showTapToAddButton()
{
    const double w = sd().screenWidth();
    // Without an open folder the permissions count as 0 and don't block. Either of the two lowest
    // bits blocks: 4 lets the arrow show, 5 doesn't.
    const int folderPermissions = openFolder ? static_cast<int>(openFolder->permissions()) : 0;
    const bool blocked = (displayType == 1 && filesPane->verticalScrollView().contentOffset().y <= 15)
        || (displayType == 0 && displayPanel && displayPanel->isShown())
        || filesPane->contentOffset().x < w || connectionTutorials || toolbarView->state() != FMToolbar::kNormal
        || passwordShade || koofrLoginView || koofrUserSettings || linksView || (folderPermissions & 3) != 0
        || (openFolder && openFolder->isRoot() && openFolder->title() == "Shared");
    if (blocked)
        return;
    if (!arrow->layer().animationForKey(kArrowAnimation)) {
        const double top = sd().statusBarHeight();
        auto bounce = std::make_shared<kit::AnimationGroup>();
        bounce->animations = { arrowStroke(top + 80, top + 60, 0), arrowStroke(top + 60, top + 80, 0.6) };
        bounce->duration = 1.2;
        bounce->repeatCount = kit::Animation::kRepeatForever;
        arrow->layer().addAnimation(bounce, kArrowAnimation);
    }
    view()->bringSubviewToFront(*arrow);
    if (whatsNewView && whatsNewView->superview() == view().get())
        view()->bringSubviewToFront(*whatsNewView);
    kit::View::animate(kArrowFade, 0.5, 0, [&] { arrow->setAlpha(1); });
}

// The bounce comes off after the fade, so the arrow doesn't jump while it can still be seen.
void FileManagerViewController::hideTapToAddButton()
{
    std::weak_ptr<kit::ImageView> weakArrow = arrow;
    kit::View::animate(
        kArrowFade, [&] { arrow->setAlpha(0); },
        [weakArrow](bool) {
            // A show that came in between keeps the bounce.
            if (auto shown = weakArrow.lock(); shown && shown->alpha() == 0)
                shown->layer().removeAllAnimations();
        });
}
