// Moving between folders: the zoom into a tapped sub-folder and the zoom out to a parent of the bar.
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/foundation/FMSDCont.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Device.h"

#include <cmath>

namespace {

constexpr double kZoomIn = 0.4;
constexpr double kZoomOut = 0.35;

using fm_services::sd;

// Cuts toward zero and does not round down: 12.7 gives 12 and -12.7 gives -12.
double truncated(double value)
{
    return static_cast<double>(static_cast<std::int64_t>(value));
}

kit::Rect atOrigin(kit::Size size)
{
    return { {}, size };
}

} // namespace

// Switches the pane to a folder of the bar. For a parent tile the pane is photographed while it
// still shows the folder being left, because loadSubFolders and openFolderItem replace that
// content.
void FileManagerViewController::openBarFolder(const std::shared_ptr<FMFolderView>& tile)
{
    // A zoom still running has the pane inside a tile's clip; ending it first puts the pane back
    // on the root view, at its full frame, before it is photographed or filled.
    finishZoomIn();
    // Leaving for a parent shows the pane shrinking onto the tile of the folder left.
    std::optional<kit::Image> paneSnapshot;
    int leftKey = 0;
    if (tile->isParent()) {
        paneSnapshot = kit::Compositor::snapshot(*filesPane, kit::Device::scale());
        // Key 0 stands for no open folder. zoomOutTo searches only from key 1 up, so it then finds
        // no target and shows no animation.
        leftKey = openFolder ? static_cast<int>(openFolder->xmlKey()) : 0;
    }
    loadSubFolders(tile);
    closeFolder();
    openFolder = tile;
    tile->open();
    layoutFolderIndicatorAnimated(true);
    openFolderItem(tile);
    // This comes last because zoomOutTo looks for its target among the items the pane holds now,
    // those of the folder just opened.
    if (paneSnapshot)
        zoomOutTo(leftKey, *paneSnapshot);
}

// Opens a sub-folder by growing its tile to the size of the pane. The new content is loaded at
// once under a fading picture of the old screen, the pane is shrunk into the tile's picture, and
// tile and pane then grow together. zoomInEnd holds the step that puts the pane back on the root
// view.
void FileManagerViewController::zoomIntoSubFolder(const std::shared_ptr<FMFolderView>& tile)
{
    finishZoomIn();
    const double w = sd().screenWidth();
    const auto root = view();
    // On a tablet the screen stays as it is under an empty cover.
    auto cover = std::make_shared<kit::ImageView>(root->bounds());
    if (!sd().iPad())
        cover->setImage(kit::Compositor::snapshot(*root, kit::Device::scale()));
    root->addSubview(cover);
    // The list's scroll position and the tile's place are read before loading, as they describe
    // the content the user tapped.
    const double listY = filesPane->verticalScrollView().contentOffset().y;
    const kit::Point tileCenter = tile->center();

    loadSubFolders(tile);
    openFolderItem(tile);

    const kit::Rect paneFrame = filesPane->frame();
    const double top = paneFrame.origin.y;
    kit::Point onScreen;
    // In the list display the scroll offset is taken off: a tile centred at 500 in a list scrolled
    // by 300, with the pane's top at 64, appears at 264.
    if (displayType == 1) {
        onScreen = { tileCenter.x, truncated(tileCenter.y + top - listY) };
    } else {
        // In the paged display whole pages drop out through the remainder: with a width of 320, a
        // centre at 720 and an offset of 640 give 80, the place within the page.
        const auto x
            = (static_cast<std::int64_t>(tileCenter.x) - static_cast<std::int64_t>(filesPane->contentOffset().x))
            % static_cast<std::int64_t>(w);
        onScreen = { static_cast<double>(x), tileCenter.y + top };
    }
    // The tile has to leave the pane before the pane goes into the tile's clip below, or each
    // would contain the other.
    root->addSubview(tile);
    tile->setCenter(onScreen);

    // The clip lies 5 points inside the tile's picture on every side, so a picture of 80 by 70
    // leaves an opening of 70 by 60 and its edge stays visible around the content.
    const kit::Rect image = tile->pictureView().frame();
    auto clip = std::make_shared<kit::View>(
        kit::Rect::make(image.origin.x + 5, image.origin.y + 5, image.size.width - 10, image.size.height - 10));
    clip->setClipsToBounds(true);
    clip->setBackgroundColor(kit::Color::clear());
    clip->addSubview(filesPane);
    tile->addSubview(clip);
    if (displayType == 1)
        filesPane->layoutItemsIfNeeded(false);
    else
        filesPane->layoutItemsForSubfolderIcon();

    const kit::Size inside = clip->bounds().size;
    const double paneWidth = paneFrame.size.width;
    // The scale makes the pane's width fit the opening: 70 over 320 is about 0.22. On a tablet
    // only a part of the pane's width is fitted, 0.35 of it in landscape and 0.45 upright, so the
    // content appears larger and the rest is clipped.
    double scale = inside.width / paneWidth;
    kit::Point center { inside.width / 2, inside.height / 2 + 32 };
    if (sd().iPad() && sd().landscape()) {
        scale = inside.width / (paneWidth * 0.35);
        center = { inside.width + 20, inside.height };
    } else if (sd().iPad()) {
        scale = inside.width / (paneWidth * 0.45);
        center = { inside.width, inside.height + 35 };
    }
    filesPane->setTransform(kit::AffineTransform::makeScale(scale, scale));
    filesPane->setCenter(center);

    // The tile's own title, icons, count and contents picture would otherwise show around or
    // through the pane as it grows.
    tile->hideTitle();
    tile->hideIcons();
    tile->showNumSubItems(false);
    tile->contentsPicture().setImage(std::nullopt);

    kit::View::animate(
        0.2, [&] { cover->setAlpha(0); }, [cover](bool) { cover->removeFromSuperview(); });
    kit::View::animate(0.3, [&] { tile->pictureView().setAlpha(0); });
    // At the end the tile, its picture and the clip all have the pane's full size, and the pane
    // sits centred in them without scaling. It therefore already covers its old frame, and handing
    // it back to the root view causes no jump.
    kit::View::animate(kZoomIn, [&] {
        filesPane->layoutItemsIfNeeded(false);
        tile->setFrame(paneFrame);
        tile->pictureView().setFrame(atOrigin(paneFrame.size));
        clip->setFrame(atOrigin(paneFrame.size));
        filesPane->setTransform(kit::AffineTransform::identity());
        filesPane->setCenter({ paneFrame.size.width / 2, paneFrame.size.height / 2 });
    });
    // The pane comes back on its own timer: the kit calls no animation completion for a view that
    // goes while it animates, and the tile may go (a reload) before the zoom ends.
    std::weak_ptr<FileManagerViewController> weakSelf = self();
    // The step holds the tile and the clip by value, so both survive a reload of the pane's items.
    // The controller is held weakly because it stores this step itself.
    zoomInEnd = [weakSelf, tile, clip, paneFrame] {
        auto screen = weakSelf.lock();
        if (!screen)
            return;
        // The pane must move to the root view before the tile is removed, or it would leave the
        // screen with it. Adding it puts it above the bars, so they are raised again.
        screen->addSubview(screen->filesPane);
        screen->filesPane->setFrame(paneFrame);
        screen->raiseBars();
        if (screen->filesPane->items().empty())
            screen->showTapToAddButton();
        tile->removeFromSuperview();
        clip->removeFromSuperview();
    };
    zoomInTimer = kit::dispatchAfter(kZoomIn, [weakSelf] {
        if (auto screen = weakSelf.lock())
            screen->finishZoomIn();
    });
    // Tile and cover were added on top of everything; lifting the bars makes the tile grow beneath
    // them.
    raiseBars();
}

// Ends a zoom in at once, called by the timer or by the next change of folder, whichever comes
// first. With no zoom pending it does nothing, so it may be called at any time.
void FileManagerViewController::finishZoomIn()
{
    if (!zoomInEnd)
        return;
    zoomInTimer.cancel();
    // The step is moved out and the member cleared before it runs, so a nested call returns at the
    // check above and the step stays alive until it has finished.
    const auto end = std::move(zoomInEnd);
    zoomInEnd = nullptr;
    end();
}

// Shrinks a picture of the content left behind onto the tile it belongs to. The pane already shows
// the new folder, so this only decorates: without a target the switch simply happens unanimated.
void FileManagerViewController::zoomOutTo(int leftKey, const kit::Image& paneSnapshot)
{
    // The folder left, else its nearest ancestor shown in the new content.
    auto& tree = library->catalogue();
    std::shared_ptr<ZEBItemView> target;
    // Climbs from the folder left toward the root: if 12 has no tile here but its parent 7 has, 7
    // is the target. The cast keeps a file with the same key from matching.
    for (int key = leftKey; key >= 1 && !target; key = tree.getParentKey(key))
        for (const auto& item : filesPane->items())
            if (std::dynamic_pointer_cast<FMFolderView>(item) && item->xmlKey() == key)
                target = item;
    if (!target)
        return;

    const double w = sd().screenWidth();
    const kit::Rect paneFrame = filesPane->frame();
    // The outer view clips and moves to the tile. Inside it the frame picture fades in and follows
    // the size, while the holder above scales the snapshot separately.
    auto shrinking = std::make_shared<kit::View>(paneFrame);
    shrinking->setClipsToBounds(true);
    shrinking->setBackgroundColor(kit::Color::clear());
    auto frameImage = std::make_shared<kit::ImageView>(atOrigin(paneFrame.size));
    if (auto picture = sd().imageNamedCached("fm_subfolderFrame.png"))
        frameImage->setImage(picture->stretchable(20, 20));
    frameImage->setAlpha(0);
    auto holder = std::make_shared<kit::View>(atOrigin(paneFrame.size));
    holder->setClipsToBounds(true);
    holder->setBackgroundColor(kit::Color::clear());
    auto picture = std::make_shared<kit::ImageView>(atOrigin(paneFrame.size));
    picture->setImage(paneSnapshot);
    holder->addSubview(picture);
    shrinking->addSubview(frameImage);
    shrinking->addSubview(holder);
    view()->addSubview(shrinking);

    // The pane is first scrolled to where the target can be seen, since the destination below is
    // worked out from that position.
    const auto page = getPageOfItem(*target);
    itemsViewPageChanged(*filesPane, page);
    double listY = 0;
    if (displayType == 1) {
        filesPane->setContentOffset({ w, filesPane->contentOffset().y });
        auto& list = filesPane->verticalScrollView();
        const double listHeight = list.bounds().size.height;
        // Centres the target in the list but stops at the end of the content: a centre at 900 in a
        // list 400 high gives 700, cut to 600 if the content is 1000 high. Content shorter than
        // the list gives a negative value, which the next check lifts to just past the panel.
        listY = std::min(truncated(target->center().y - listHeight / 2), list.contentSize().height - listHeight);
        // The panel heading the list stays scrolled away.
        if (listY < displayPanelHeight())
            listY = displayPanelHeight() + 1;
        list.setContentOffset({ list.contentOffset().x, listY });
    } else {
        filesPane->setContentOffset({ w * page, filesPane->contentOffset().y });
    }

    const kit::Rect image = target->pictureView().frame();
    const kit::Rect tileFrame = target->frame();
    // The remainder drops the pages before the target's: an x of 700 with a width of 320 becomes
    // 60. In the paged display listY is still 0, so only the list's scrolling is taken off.
    const kit::Rect destination = kit::Rect::make(std::fmod(tileFrame.origin.x, w) + image.origin.x,
        paneFrame.origin.y + tileFrame.origin.y + image.origin.y - listY, image.size.width, image.size.height);
    // As in the zoom in, a tablet fits only part of the pane's width, so the factor grows: 0.1
    // across becomes about 0.22 when divided by 0.45. In landscape the height has a divisor of its
    // own.
    const double across = image.size.width / paneFrame.size.width;
    double scaleX = across;
    double scaleY = across;
    kit::Point center { destination.size.width / 2, destination.size.height / 2 + 32 };
    if (sd().iPad() && sd().landscape()) {
        scaleX = across / 0.35;
        scaleY = across / 0.32;
        center = { destination.size.width + 40, destination.size.height + 15 };
    } else if (sd().iPad()) {
        scaleX = scaleY = across / 0.45;
        center = { destination.size.width + 5, destination.size.height + 42 };
    }
    kit::View::animate(
        kZoomOut,
        [&] {
            shrinking->setAlpha(0.5);
            shrinking->setFrame(destination);
            frameImage->setAlpha(1);
            frameImage->setFrame(atOrigin(destination.size));
            holder->setTransform(kit::AffineTransform::makeScale(scaleX, scaleY));
            holder->setCenter(center);
            holder->setAlpha(0.5);
        },
        [shrinking](bool) { shrinking->removeFromSuperview(); });
}
