// The file manager screen's views: building them in order, the theme and the overlay order.
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/filemanager/screen/FileManagerEntries.h"
#include "app/filemanager/screen/FileManagerPromotion.h"
#include "app/foundation/FMSDCont.h"

namespace {

using fm_services::sd;

// A missing picture becomes a single pixel of four zero bytes. The page control takes its two page
// points as plain images, while its loupe points may be absent and are passed on as optionals.
kit::Image pictureOrEmpty(std::string_view name)
{
    return sd().imageNamedCached(name).value_or(kit::Image::fromPixels(1, 1, std::vector<std::uint8_t>(4, 0)));
}

} // namespace

double FileManagerViewController::bandHeight() const
{
    // Without a folders bar the height is 0, so buildBand still makes the band and its three
    // pieces, but they take up no room at the bottom edge.
    if (!sd().hasFoldersBar())
        return 0;
    return (tabletIdiom ? 100 : 69) + sd().homeButtonBarHeight();
}

// The order of the steps matters. raiseOverlays skips views that are still null, so addSubview may
// be called early, but updateTheme uses the panes, the search view, the dots and the band's pieces
// without a check, so all of them must exist before it runs.
void FileManagerViewController::viewDidLoad()
{
    landscape = -1;
    const double screenWidth = sd().screenWidth();
    const double screenHeight = sd().screenHeight();
    // The longer side of the screen is taken as the width, so the strip spans it in either
    // orientation: 320 by 480 gives 480.
    statusBarBG = std::make_shared<kit::ImageView>(
        kit::Rect::make(0, 0, std::max(screenWidth, screenHeight), sd().statusBarHeight()));
    statusBarBG->setImage(sd().imageNamedCached("fm_topBarBackground.png"));
    // The controller owns these views through shared pointers, so they are handed a weak one; a
    // shared one held by a view would keep both alive for good.
    std::weak_ptr<FileManagerViewController> weakSelf = self();
    toolbarView = FMToolbar::create({}, FMToolbar::kNormal, weakSelf);
    toolbarView->setTitle(sd().mainApplicationTitle());

    filesPane = ZEBItemsView::create(weakSelf, ZEBItemsView::kFilesView);
    filesPane->setBackgroundColor(kit::Color::clear());
    filesPane->setShowsHorizontalScrollIndicator(false);
    filesPane->setPagingEnabled(true);
    filesPane->setClipsToBounds(false);
    buildDisplaySwipes();
    buildBand();
    foldersBar = ZEBItemsView::create(weakSelf, ZEBItemsView::kFoldersBar);
    foldersBar->setBackgroundColor(kit::Color::clear());
    foldersBar->setShowsHorizontalScrollIndicator(false);
    foldersBar->setPagingEnabled(true);
    foldersBar->setClipsToBounds(false);

    pageDots = std::make_shared<CustomPageControl>(kit::Rect {}, pictureOrEmpty("fm_inactivePagePoint.png"),
        pictureOrEmpty("fm_activePagePoint.png"), sd().imageNamedCached("fm_inactiveLoupePoint.png"),
        sd().imageNamedCached("fm_activeLoupePoint.png"));
    addSubview(pageDots);
    arrow = std::make_shared<kit::ImageView>(kit::Rect::make(15, 80, 25, 16));
    arrow->setImage(sd().imageNamedCached("fm_arrowUp.png"));
    arrow->setAlpha(0);
    addSubview(arrow);

    loadRootFolders();
    pageDots->setCurrentPage(1);
    folderMarker = std::make_shared<kit::ImageView>(kit::Rect::make(0, 0, sd().folderWidth(), tabletIdiom ? 119 : 69));
    layoutFolderIndicatorAnimated(false);
    searchShade = std::make_shared<kit::View>();
    searchShade->setBackgroundColor(kit::Color::black());
    searchShade->setAlpha(0);
    filesPane->addSubview(searchShade);
    buildSearchPage();
    loadWhatsNew();

    // These calls go from back to front: band, folders bar, files pane, then the two top bars.
    // raiseBars later changes this by lifting the bars over the pane.
    addSubview(band);
    addSubview(foldersBar);
    addSubview(filesPane);
    addSubview(statusBarBG);
    addSubview(toolbarView);
    filesPane->layoutItemsIfNeeded(false);
    foldersBar->layoutItemsIfNeeded(false);
    promotionSide->buildOnViewLoad();

    // buildBand leaves the three band pieces without pictures; they get their first ones here.
    updateTheme();
    tellDamagedCatalogue();
    tellProjectsLeftBehind();
    activateOnViewLoad();
    // A shortcut the application was started from waited for the views.
    entries->actOnParkedShortcut();
}

void FileManagerViewController::viewDidAppear(bool animated)
{
    kit::ViewController::viewDidAppear(animated);
    promotionSide->viewDidAppear();
}

void FileManagerViewController::onToolbarBrivola(kit::Button&)
{
    promotionSide->onToolbarBrivola();
}

void FileManagerViewController::buildBand()
{
    const double h = bandHeight();
    const double w = tabletIdiom ? 1024 : 480;
    const double folderWidth = sd().folderWidth();
    footLeft = std::make_shared<kit::ImageView>(kit::Rect::make(0, 0, w, h));
    footMiddle = std::make_shared<kit::ImageView>(kit::Rect::make(w, 0, folderWidth, h));
    footRight = std::make_shared<kit::ImageView>(kit::Rect::make(w + folderWidth, 0, w, h));
    // The band starts one side piece left of the screen, which puts the middle piece at screen x
    // 0: on a phone the band is at -480 and the middle piece at 480 inside it. The side pieces
    // then carry the picture on to the left and right.
    band = std::make_shared<kit::View>(kit::Rect::make(-w, sd().screenHeight() - h, sd().iPad() ? 2072 : 1000, h));
    band->setBackgroundColor(kit::Color::clear());
    band->View::addSubview(footLeft);
    band->View::addSubview(footMiddle);
    band->View::addSubview(footRight);
}

// Fetches each themed picture again and passes the change on to the child views, then to the
// delegate if it is still there. Before the view is loaded the children are null, hence the early
// return; viewDidLoad calls this itself once they are built.
void FileManagerViewController::updateTheme()
{
    if (!isViewLoaded())
        return;
    if (auto background = sd().imageNamedCached("fm_background.png"))
        view()->setBackgroundColor(kit::Color::pattern(*background));
    statusBarBG->setImage(sd().imageNamedCached("fm_topBarBackground.png")); // the bar's backdrop continues above it
    toolbarView->updateTheme();
    filesPane->updateTheme();
    foldersBar->updateTheme();
    searchFilesView->updateTheme();
    if (displayPanel)
        displayPanel->updateTheme();
    pageDots->setInactivePointImage(pictureOrEmpty("fm_inactivePagePoint.png"),
        pictureOrEmpty("fm_activePagePoint.png"), sd().imageNamedCached("fm_inactiveLoupePoint.png"),
        sd().imageNamedCached("fm_activeLoupePoint.png"));
    // Both side pieces share one stretched picture. If the theme has none, they are set to no
    // picture instead of keeping the one from the theme before.
    const auto foot = sd().imageNamed("fm_noga.png");
    const auto stretchedFoot = foot ? std::optional(foot->stretchable(0, 10)) : std::nullopt;
    footLeft->setImage(stretchedFoot);
    footRight->setImage(stretchedFoot);
    // With no folder open the middle piece takes the same picture as for a folder that is not a
    // root.
    footMiddle->setImage(
        sd().imageNamedCached(openFolder && openFolder->isRoot() ? "fm_nogaM_root.png" : "fm_nogaM.png"));
    arrow->setImage(sd().imageNamed("fm_arrowUp.png"));
    if (auto owner = delegate.lock())
        owner->updateTheme();
    // Theme 1 darkens the pane behind the search, and themes 0, 2 and 3 leave it clear. For
    // another number the shade keeps the colour it had, which is black after viewDidLoad.
    switch (sd().guiTheme()) {
    case 1:
        searchShade->setBackgroundColor(kit::Color::black());
        break;
    case 0:
    case 2:
    case 3:
        searchShade->setBackgroundColor(kit::Color::clear());
        break;
    default:
        break;
    }
}

// Adds to the root view and then lifts the overlays again, so a new child does not end up covering
// the arrow, the news or the password views.
void FileManagerViewController::addSubview(const std::shared_ptr<kit::View>& child)
{
    view()->addSubview(child);
    raiseOverlays();
}

// Each overlay is brought to the front in turn, so the last in the list ends highest: the password
// view lies over its shade, and both lie over the news and the arrow. One that is null or sits in
// another view is passed over.
void FileManagerViewController::raiseOverlays()
{
    for (const kit::View* overlay : std::initializer_list<const kit::View*> {
             arrow.get(), whatsNewView.get(), passwordShade.get(), passwordView.get() })
        if (overlay && overlay->superview() == view().get())
            view()->bringSubviewToFront(*overlay);
}

// The last bar in the list ends highest, so the folders bar lies on its band. The pointers are
// used unchecked, so this may run only once viewDidLoad has made all four; the overlays go back on
// top afterwards.
void FileManagerViewController::raiseBars()
{
    for (const kit::View* bar :
        std::initializer_list<const kit::View*> { statusBarBG.get(), toolbarView.get(), band.get(), foldersBar.get() })
        view()->bringSubviewToFront(*bar);
    raiseOverlays();
}

// Unlike addSubview this does not lift the overlays again, so the child may end up above them.
void FileManagerViewController::bringSubviewToFront(const kit::View& child)
{
    view()->bringSubviewToFront(child);
}
