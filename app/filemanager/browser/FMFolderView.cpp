/*
 * Draws one folder, either as a tile of the folders bar or, once setIsSubfolder(true) is called,
 * as a tile or row among the documents. A bar tile shows its state through the icon picture, which
 * iconName() picks from the flags for open, root, fixed, dummy, cloud and password. A subfolder
 * shows a constant frame picture with a separate contents picture on top, so opening it changes
 * just the title colour. The contents picture and the package badge must share the icon's frame,
 * which is why methods that move the icon finish that step with followIcon(). Changes of theme
 * replay the current state through open() and close().
 */
#include "app/filemanager/browser/FMFolderView.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/foundation/Dispatch.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/ui/Device.h"
#include "kit/ui/TouchGlow.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// Folders-bar tiles are sized by the device's idiom (a phone interface on a tablet uses phone
// tiles); a few insets follow the tablet itself.
bool tabletIdiom()
{
    return kit::Device::idiom() == kit::UserInterfaceIdiom::pad;
}

double byIdiom(double tablet, double phone)
{
    return tabletIdiom() ? tablet : phone;
}

double byTablet(double tablet, double phone)
{
    return FMSDCont::shared().iPad() ? tablet : phone;
}

// The margins centre the icon in the tile: 17 + 86 + 17 = 120 on a tablet and 7 + 62 + 7 = 76 on a
// phone.
kit::Rect barIcon()
{
    return kit::Rect::make(byIdiom(17, 7), 0, byIdiom(86, 62), byIdiom(66, 48));
}

// "Budget.NUMBERS" gives "numbers", and a name without a dot gives an empty string.
std::string lowerExtension(std::string_view name)
{
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos)
        return {};
    std::string extension(name.substr(dot + 1));
    // The character passes through unsigned char because std::tolower is undefined for negative
    // values, which bytes of non-ASCII names can have.
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

using fm_services::textWidth;

// The caps of 48 and 20 points keep the edges of the picture unscaled when it is stretched to the
// thumbnail size. Gives none if the picture cannot be loaded.
std::optional<kit::Image> subfolderFrame()
{
    const auto frame = FMSDCont::shared().imageNamedCached("fm_subfolderFrame.png");
    return frame ? std::optional(frame->stretchable(48, 20)) : std::nullopt;
}

} // namespace

std::shared_ptr<FMFolderView> FMFolderView::create(std::weak_ptr<ZEBItemViewDelegate> owner)
{
    // Shared ownership is required, since the button handlers call shared_from_this().
    return std::make_shared<FMFolderView>(std::move(owner));
}

FMFolderView::FMFolderView(std::weak_ptr<ZEBItemViewDelegate> owner)
    : ZEBItemView(kit::Rect::make(0, 0, byIdiom(120, 76), byIdiom(86, 62)), std::move(owner))
{
    build();
    updateTheme();
}

// Lays out the bar tile, the starting form of each folder. Parts that belong to other forms, such
// as the contents picture, item count, separator and share button, are created here too but stay
// at alpha 0 until their setters show them.
void FMFolderView::build()
{
    FMSDCont& sd = FMSDCont::shared();
    setBackgroundColor(kit::Color::clear());
    addSubview(backgroundColor);
    switch (sd.screenType()) {
    // The separator has a negative x, so it is drawn in the gap to the left of the tile, and the
    // offset depends on the screen type.
    case 1:
        separator->setFrame(kit::Rect::make(-4, 5, 1, 65));
        break;
    case 2:
    case 3:
        separator->setFrame(kit::Rect::make(-2, 5, 1, 55));
        break;
    default:
        separator->setFrame(kit::Rect::make(-9, 5, 1, 55));
        break;
    }
    separator->setBackgroundColor(kit::Color::white(2.0 / 3));
    separator->setAlpha(0);
    addSubview(separator);
    imageView->setFrame(barIcon());
    addSubview(imageView);
    // Added after the icon and given the same frame, so the contents are drawn over the subfolder
    // frame picture.
    contentsView->setFrame(imageView->frame());
    contentsView->setAlpha(0);
    addSubview(contentsView);
    titleLabel->setFrame(kit::Rect::make(0, byIdiom(66, 45), byIdiom(120, 76), byIdiom(18, 17)));
    titleLabel->setFont(popup_resources::font("HelveticaNeue-Light", 14));
    titleLabel->setTextAlignment(kit::TextAlignment::center);
    titleLabel->setNumberOfLines(1);
    titleLabel->setLineBreakMode(kit::LineBreakMode::truncateMiddle);
    titleLabel->setBackgroundColor(kit::Color::clear());
    addSubview(titleLabel);
    numSubItemsLabel->setFrame(
        kit::Rect::make(0.5, titleLabel->frame().origin.y + 16 + (sd.iPhone5() ? 2 : 0), bounds().size.width, 18));
    numSubItemsLabel->setFont(popup_resources::font("HelveticaNeue-Light", 12));
    numSubItemsLabel->setTextAlignment(kit::TextAlignment::center);
    numSubItemsLabel->setTextColor(kit::Color::rgb255(136, 138, 139));
    numSubItemsLabel->setBackgroundColor(kit::Color::clear());
    numSubItemsLabel->setAlpha(0);
    addSubview(numSubItemsLabel);
    rename->setFrame(kit::Rect::make(0, imageView->frame().maxY() - 5, bounds().size.width, byTablet(30, 24)));
    rename->setBackgroundColor(kit::Color::clear());
    rename->addTarget(
        [this](kit::Control&) {
            // Keeps the view alive until the owner has finished, even if the owner drops it during
            // the rename.
            auto keepAlive = shared_from_this();
            if (auto container = itemOwner())
                container->renameItem(*this);
        },
        kit::kControlEventTouchUpInside);
    addSubview(rename);
    const kit::Rect icon = imageView->frame();
    // Leaves 4 points to the right and lower edges of the icon: 38 - 34 and 30 - 26.
    shareButton->setFrame(kit::Rect::make(icon.maxX() - 38, icon.maxY() - 30, 34, 26));
    shareButton->setImage(sd.imageNamed("fm_sharedFolderIconGray.png"), kit::kControlStateNormal);
    shareButton->setAlpha(0);
    shareButton->addTarget(
        [this](kit::Control&) {
            auto keepAlive = shared_from_this();
            if (auto container = itemOwner())
                container->openKoofrShareView(*this);
        },
        kit::kControlEventTouchUpInside);
    addSubview(shareButton);
}

// Copies the record through the setters without choosing an icon, which is left to open(), close()
// or updateIcon(). Since setIsRoot() puts the icon at its bar position, setIsSubfolder(true) or a
// layout pass has to come after this call for a subfolder.
void FMFolderView::fill(const FolderItem& item)
{
    setXmlKey(item.xmlKey);
    setTitle(item.title);
    setThumbnailPath(item.thumbnailPath);
    setIsCloud(item.isCloud);
    setPassword(item.password);
    setPasswordType(item.passwordType);
    setTitleBGColor(item.titleBGColor);
    setNumSubItems(item.numSubItems);
    setIsRoot(item.isRoot);
    setPermissions(item.permissions);
}

// Tells by the extension, in any letter case, whether the folder is really a document stored as a
// directory. The same three extensions select the badge below, so extend both together.
bool FMFolderView::isPackageFromName(std::string_view name)
{
    const std::string extension = lowerExtension(name);
    return extension == "pages" || extension == "numbers" || extension == "key";
}

std::optional<kit::Image> FMFolderView::getThumbnailOverlayImageForFolderPackageWithName(std::string_view name)
{
    const std::string extension = lowerExtension(name);
    const char* badgeName = extension == "pages" ? "fm_iconPagesOverlay.png"
        : extension == "numbers"                 ? "fm_iconNumbersOverlay.png"
        : extension == "key"                     ? "fm_iconKeynoteOverlay.png"
                                                 : nullptr;
    return badgeName ? FMSDCont::shared().imageNamedCached(badgeName) : std::nullopt;
}

void FMFolderView::setTitleMainThread(const std::string& title)
{
    // The record keeps the empty title; "Untitled" appears in the label alone.
    folder.title = title;
    if (title.empty()) {
        titleLabel->setText(popup_resources::text("Untitled"));
        return;
    }
    showTitleText(title);
    if (!isPackageFromName(title))
        return;
    package = true;
    // A package shows its badge in place of the folder pictures, so both are cleared.
    imageView->setImage(std::nullopt);
    contentsView->setImage(std::nullopt);
    // The badge view is made on the first package title and reused afterwards. It takes the icon's
    // present frame, and followIcon() moves it from then on.
    if (!overlayImageView) {
        overlayImageView = std::make_shared<kit::ImageView>(imageView->frame());
        overlayImageView->setContentMode(kit::ContentMode::scaleAspectFit);
        addSubview(overlayImageView);
        overlayImageView->setImage(getThumbnailOverlayImageForFolderPackageWithName(title));
    }
}

// Call this after any change of the icon's frame, or the contents and the badge stay behind at the
// old place.
void FMFolderView::followIcon()
{
    contentsView->setFrame(imageView->frame());
    if (overlayImageView)
        overlayImageView->setFrame(imageView->frame());
}

// Switches the same view between bar tile and subfolder tile by resetting frames, pictures and
// visibility.
void FMFolderView::setIsSubfolder(bool isSubfolder)
{
    subfolder = isSubfolder;
    // A root folder records the flag but keeps its bar look.
    if (folder.isRoot)
        return;
    FMSDCont& sd = FMSDCont::shared();
    if (isSubfolder) {
        const double w = sd.fmFileWidth();
        const double tw = sd.fmThumbnailDisplayWidth();
        // The origin goes to zero, so the tile must be positioned after this call. The way back to
        // a bar tile keeps the origin.
        setFrame(kit::Rect::make(0, 0, w, sd.fmFileHeight()));
        imageView->setFrame(kit::Rect::make((w - tw) / 2, 4, tw, sd.fmThumbnailDisplayHeight()));
        const kit::Rect icon = imageView->frame();
        titleLabel->setFrame(kit::Rect::make(icon.origin.x + 0.5 - 12, icon.maxY() + 6, icon.size.width + 24, 19));
        imageView->setImage(subfolderFrame());
        contentsView->setAlpha(1);
        numSubItemsLabel->setAlpha(1);
        // Reaches 12 points beyond the tile on both sides, which makes the tap area wider than the
        // tile.
        rename->setFrame(kit::Rect::make(-12, icon.maxY() + 3, bounds().size.width + 24, sd.iPhone5() ? 39 : 32));
        kit::TouchGlow::setShowsTouchWhenHighlighted(*rename, true);
        // The list layout keeps the share button hidden, so it is shown for the grid alone.
        if (!listLayout())
            showSharedButton();
    } else {
        const kit::Point origin = frame().origin;
        setFrame(kit::Rect::make(origin.x, origin.y, byIdiom(120, 76), byIdiom(86, 62)));
        imageView->setFrame(barIcon());
        titleLabel->setFrame(kit::Rect::make(0, byIdiom(66, 45), byIdiom(120, 76), byIdiom(18, 17)));
        contentsView->setAlpha(0);
        numSubItemsLabel->setAlpha(0);
        rename->setFrame(kit::Rect::make(0, imageView->frame().maxY() - 5, bounds().size.width, byTablet(30, 24)));
        kit::TouchGlow::setShowsTouchWhenHighlighted(*rename, false);
        shareButton->setAlpha(0);
    }
    // Both branches moved the icon.
    followIcon();
}

// A root also counts as a parent, shows no title and cannot be renamed: its button is both hidden
// and reduced to zero size.
void FMFolderView::setIsRoot(bool root)
{
    folder.isRoot = root;
    if (root) {
        setIsParent(true);
        imageView->setFrame(kit::Rect::make(byTablet(17, 7), byTablet(5, 8), byTablet(86, 62), byTablet(66, 48)));
        rename->setFrame(kit::Rect { rename->frame().origin, {} });
        rename->setAlpha(0);
        titleLabel->setAlpha(0);
        // The first root, with key 0, has nothing to its left to be separated from. setKey()
        // repeats this test because the key and the root flag can arrive in either order.
        if (key() > 0)
            separator->setAlpha(1);
    } else {
        imageView->setFrame(kit::Rect::make(byTablet(17, 7), 0, byTablet(86, 62), byTablet(66, 48)));
        separator->setAlpha(0);
    }
    followIcon();
}

void FMFolderView::setKey(std::int64_t key)
{
    ZEBItemView::setKey(key);
    if (folder.isRoot && key >= 1)
        separator->setAlpha(1);
}

// Type 2 is the tile that creates a new folder and gets its icon and label here. Other types are
// just marked as fixed.
void FMFolderView::setFixedType(int type)
{
    ZEBItemView::setFixedType(type);
    if (type == 2) {
        setIcon("fm_newFolderIcon.png");
        titleLabel->setText(popup_resources::text("New folder"));
        titleLabel->setTextColor(kit::Color::rgb255(65, 65, 65));
    }
    setFixed(true);
}

void FMFolderView::closeFixedItem()
{
    setIcon("fm_newFolderIcon.png");
    opened = false;
}

void FMFolderView::setIcon(const std::string& name)
{
    imageView->setImage(FMSDCont::shared().imageNamedCached(name));
}

// The tests run from strongest to weakest, and the first match wins. A closed folder is tried as
// fixed, dummy, root, locked and then parent, so a locked parent shows the lock and not the grey
// icon. The open look considers just root, cloud and lock. A closed cloud folder with a password
// gives "fm_folderiCloudClosedLocked.png".
std::string FMFolderView::iconName(bool openedLook) const
{
    const bool lockedByCode = !folder.password.empty();
    const std::string cloud = folder.isCloud ? "fm_folderiCloud" : "fm_folderIcon";
    if (openedLook) {
        if (folder.isRoot)
            return readOnly ? "fm_rootSharedFolderIconOpened.png" : "fm_rootFolderIconOpened.png";
        return cloud + (lockedByCode ? "OpenLocked.png" : "Open.png");
    }
    if (isFixed())
        return "fm_newFolderIcon.png";
    if (dummyType() != 0)
        return "fm_folderIconClosedDummy.png";
    if (folder.isRoot)
        return readOnly ? "fm_rootSharedFolderIconClosed.png" : "fm_rootFolderIconClosed.png";
    if (lockedByCode)
        return cloud + "ClosedLocked.png";
    return cloud + (isParent() ? "ClosedGray.png" : "Closed.png");
}

// Themes 2 and 3 share the light grey titles for dark backgrounds. Theme 1 differs from the rest
// only when open, with white in place of blue.
void FMFolderView::colourTitle(bool openedLook)
{
    const int theme = FMSDCont::shared().guiTheme();
    const bool dark = theme == 2 || theme == 3;
    if (openedLook)
        titleLabel->setTextColor(dark ? kit::Color::rgb255(220, 220, 220)
                : theme == 1          ? kit::Color::white()
                                      : kit::Color::rgb255(0, 122, 255));
    else
        titleLabel->setTextColor(dark ? kit::Color::rgb255(162, 162, 162) : kit::Color::rgb255(65, 65, 65));
}

void FMFolderView::open()
{
    opened = true;
    // The icon view of a subfolder holds the frame picture, which must not be replaced by a folder
    // icon.
    if (!subfolder)
        setIcon(iconName(true));
    colourTitle(true);
}

void FMFolderView::close()
{
    // A subfolder keeps its picture, its title colour and its opened flag.
    if (subfolder)
        return;
    if (isFixed()) {
        closeFixedItem();
    } else {
        // A dummy gets the closed picture but keeps its opened flag, so a later updateIcon() can
        // open it again.
        if (dummyType() == 0)
            opened = false;
        setIcon(iconName(false));
    }
    colourTitle(false);
}

// Redraws the current state after a flag that iconName() reads has changed.
void FMFolderView::updateIcon()
{
    if (opened)
        open();
    else
        close();
}

// Gives one picture for the whole folder. An ordinary folder returns its icon as it stands; a
// package is drawn from contents and badge, and the result is kept in composedPicture and returned
// while that is set.
std::optional<kit::Image> FMFolderView::fullImage()
{
    if (composedPicture)
        return composedPicture;
    if (!package)
        return imageView->image();
    FMSDCont& sd = FMSDCont::shared();
    const double factor = sd.retinaDisplay() ? 2 : 1;
    const kit::Size canvas { sd.fmThumbnailWidth() * factor, sd.fmThumbnailHeight() * factor };
    kit::BitmapContext bitmap(canvas, false, kit::Device::scale());
    const auto drawCentred = [&](const std::optional<kit::Image>& picture, kit::Point at) {
        if (picture)
            bitmap.context().drawImage(*picture, kit::Rect { at, picture->size() });
    };
    const auto contents = contentsView->image();
    const kit::Size contentsSize = contents ? contents->size() : kit::Size {};
    // On a canvas of 200 by 150, contents of 120 by 90 start at (40, 30). The badge is drawn from
    // the same corner, after the contents so that it lies on top.
    const kit::Point at { (canvas.width - contentsSize.width) / 2, (canvas.height - contentsSize.height) / 2 };
    drawCentred(contents, at);
    drawCentred(overlayImageView ? overlayImageView->image() : std::nullopt, at);
    composedPicture = bitmap.finishImage();
    return composedPicture;
}

// May be called off the main thread. The record and the text are made on the calling thread, and
// just the label update is sent to the main one. A count of 1 reads "1 item", and 0 reads "0
// items".
void FMFolderView::setNumSubItems(std::int64_t count)
{
    folder.numSubItems = static_cast<int>(count);
    const std::string text
        = std::to_string(static_cast<std::int32_t>(count)) + " " + popup_resources::text(count == 1 ? "item" : "items");
    if (kit::isMainThread()) {
        numSubItemsLabel->setText(text);
        return;
    }
    // The queued block holds the label weakly and does not capture the view, so it does nothing if
    // the tile is gone by then.
    std::weak_ptr<kit::Label> label = numSubItemsLabel;
    kit::dispatchMain([label, text] {
        if (auto shown = label.lock())
            shown->setText(text);
    });
}

void FMFolderView::showNumSubItems(bool show)
{
    numSubItemsLabel->setAlpha(show ? 1 : 0);
}

void FMFolderView::setSharedByMe(bool sharedByMe)
{
    shared = sharedByMe;
    if (!listLayout())
        showSharedButton();
    shareButton->setImage(
        FMSDCont::shared().imageNamed(sharedByMe ? "fm_sharedFolderIcon.png" : "fm_sharedFolderIconGray.png"),
        kit::kControlStateNormal);
    // Has to follow showSharedButton(), which looks at the login alone and would leave the button
    // visible on a bar tile.
    if (!subfolder)
        shareButton->setAlpha(0);
}

// Visibility depends on the owner being logged in and not on the folder being shared, which the
// picture tells. Without an owner the button is hidden.
void FMFolderView::showSharedButton()
{
    const auto container = itemOwner();
    shareButton->setAlpha(container && container->isLoggedInToKoofr() ? 1 : 0);
}

void FMFolderView::hideIcons()
{
    shareButton->setAlpha(0);
}

void FMFolderView::setShade(bool shade)
{
    imageView->setAlpha(shade ? 0.5 : 1);
    titleLabel->setAlpha(shade ? 0.5 : 1);
}

void FMFolderView::wobbleBegan()
{
    rename->setBackgroundImage(renameBackground(listLayout()), kit::kControlStateNormal);
    // Roots and dummies get no check mark, and a mark that is already there is not added twice.
    if (!checkImageView && dummyType() == 0 && !folder.isRoot) {
        kit::ImageView& check = addCheckMark();
        const kit::Size size = check.bounds().size;
        const kit::Rect icon = imageView->frame();
        // On a bar tile the mark is placed by its centre, slightly above the middle: a height of
        // 86 gives 41 and a height of 62 gives 29.
        if (!subfolder)
            check.setCenter({ byTablet(45, 24), std::floor(static_cast<float>(bounds().size.height) * 0.48f) });
        else if (listLayout())
            check.setFrame(kit::Rect { { 2, 18 }, size });
        else
            check.setFrame(kit::Rect { { icon.origin.x + 4, icon.maxY() - size.height - 4 }, size });
    }
    // The button stays visible in edit mode but no longer reacts to taps.
    shareButton->setEnabled(false);
}

void FMFolderView::wobbleEnded()
{
    rename->setBackgroundImage(std::nullopt, kit::kControlStateNormal);
    removeCheckMark();
    shareButton->setEnabled(true);
}

// Uses the same thumbnail, title and tag measures as the document tile, so folders and documents
// line up in a row.
void FMFolderView::layoutSubviewsForGrid()
{
    setListLayout(false);
    FMSDCont& sd = FMSDCont::shared();
    const double w = bounds().size.width;
    const double tw = sd.fmThumbnailDisplayWidth();
    imageView->setFrame(kit::Rect::make((w - tw) / 2, 4, tw, sd.fmThumbnailDisplayHeight()));
    // Comes straight after the icon is placed, so that contents and badge are in position for the
    // rest of the pass.
    followIcon();
    const kit::Rect t = imageView->frame();
    const double titleWidth = std::min(sd.screenWidth() / sd.numFilesInRow() - 10, 180.0);
    titleLabel->setFrame(kit::Rect::make(t.midX() - titleWidth / 2, t.maxY() + 2, titleWidth, 19));
    titleLabel->setTextAlignment(kit::TextAlignment::center);
    const kit::Rect title = titleLabel->frame();
    numSubItemsLabel->setFrame(kit::Rect::make(0.5, title.origin.y + 18 + (sd.iPhone5() ? 2 : 0), w, 18));
    numSubItemsLabel->setTextAlignment(kit::TextAlignment::center);
    const double tagWidth = std::min(textWidth(*titleLabel) + 12, 120.0);
    backgroundColor->setFrame(kit::Rect::make((w - tagWidth) / 2, title.origin.y + 17, tagWidth, 2));
    // Covers the title and the item count below it: 19 + 16 = 35 points.
    rename->setFrame(
        kit::Rect::make(title.origin.x - 2, title.origin.y, title.size.width + 4, std::trunc(title.size.height + 16)));
    rename->setBackgroundImage(inEditMode() ? renameBackground(false) : std::nullopt, kit::kControlStateNormal);
    // Sets the full size again, because the list layout shrinks the button to 10 by 10.
    shareButton->setFrame(kit::Rect::make(t.maxX() - 38, t.maxY() - 30, 34, 26));
    if (subfolder)
        showSharedButton();
    applyProgress();
    ZEBItemView::layoutSubviewsForGrid();
}

void FMFolderView::layoutSubviewsForList()
{
    setListLayout(true);
    FMSDCont& sd = FMSDCont::shared();
    const double w = bounds().size.width;
    imageView->setFrame(kit::Rect::make(5, 4, 41, 32));
    followIcon();
    const kit::Rect t = imageView->frame();
    // The same limits as in the document rows: 1024 - 268 = 756 points on such an iPad screen,
    // otherwise 200.
    const double cap = sd.iPad() ? sd.screenWidth() - 268 : 200;
    const double measured = textWidth(*titleLabel);
    titleLabel->setFrame(kit::Rect::make(56, 10, std::min(measured + 5, cap), 19));
    titleLabel->setTextAlignment(kit::TextAlignment::left);
    const kit::Rect title = titleLabel->frame();
    // The tag is 4 points wider than the text, up to the cap, and keeps its current height.
    backgroundColor->setFrame(kit::Rect::make(
        title.origin.x - 2, title.origin.y + 18, std::min(measured + 4, cap), backgroundColor->frame().size.height));
    numSubItemsLabel->setFrame(kit::Rect::make(w - 180, 26, 175, 18));
    numSubItemsLabel->setTextAlignment(kit::TextAlignment::right);
    rename->setFrame(kit::Rect::make(w - 48, 5, 48, 40));
    rename->setBackgroundImage(inEditMode() ? renameBackground(true) : std::nullopt, kit::kControlStateNormal);
    shareButton->setFrame(kit::Rect::make(t.maxX() - 13, t.origin.y + 3, 10, 10));
    // Undoes a button shown earlier by the grid layout.
    shareButton->setAlpha(0);
    applyProgress();
    ZEBItemView::layoutSubviewsForList();
}

void FMFolderView::updateTheme()
{
    updateCheckMarkPicture();
    // The badge is looked up again by the stored title, in case the theme supplies another
    // picture.
    if (overlayImageView)
        overlayImageView->setImage(getThumbnailOverlayImageForFolderPackageWithName(folder.title));
    // A package is left out because its icon view was cleared in favour of the badge.
    if (subfolder && !package)
        imageView->setImage(subfolderFrame());
    // Replays the present state so that the icon is loaded anew. Fixed tiles go through their own
    // pair of methods.
    if (isFixed()) {
        if (opened)
            openFixedItem();
        else
            closeFixedItem();
    } else if (opened) {
        open();
    } else {
        close();
    }
    const int theme = FMSDCont::shared().guiTheme();
    // Needed besides open() and close(): the fixed branch here does not reach colourTitle()
    // through closeFixedItem(), and close() returns early for subfolders.
    colourTitle(opened);
    if (theme == 2 || theme == 3) {
        // Overrides the colour just set, so it must stay after colourTitle().
        if (subfolder)
            titleLabel->setTextColor(kit::Color::rgb255(200, 200, 200));
    } else {
        // Themes 2 and 3 keep whatever font the label has; theme 1 uses the regular weight and the
        // others the light one.
        titleLabel->setFont(popup_resources::font(theme == 1 ? "HelveticaNeue" : "HelveticaNeue-Light", 14));
    }
    // The list background is fetched again here; the grid gets its own at the next layout pass.
    if (listLayout() && inEditMode())
        rename->setBackgroundImage(renameBackground(true), kit::kControlStateNormal);
}
