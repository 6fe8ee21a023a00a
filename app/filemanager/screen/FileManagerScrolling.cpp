// What follows the scrolling: the band under the folders bar, the search state of the file pane,
// the tool bar, the add arrow and the shade over the pane.
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/filemanager/screen/FileManagerPromotion.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/foundation/UserDefaults.h"

#include <algorithm>

namespace {

using fm_services::sd;

// How far left of the marker the band starts.
double bandLead()
{
    return sd().iPad() ? 1024 : 480;
}

} // namespace

// The file pane's offset drives the search state, the shade and the add button; an offset from any
// other container, such as the folders bar, only moves the band, without animation because it
// follows the finger report by report.
void FileManagerViewController::itemsViewDidScrollTo(ZEBItemsView& container, std::int64_t offset)
{
    if (!folderMarker || !searchShade)
        return; // the view is still being built
    if (&container == filesPane.get())
        filesPaneScrolled(static_cast<double>(offset));
    else
        placeBand(false, -(folderMarker->frame().size.width + bandLead()));
}

void FileManagerViewController::placeBand(bool animated, double lowerBound)
{
    const double markerLeft = folderMarker->frame().origin.x;
    kit::Rect strip = band->frame();
    // The band starts bandLead() left of the marker, shifted by the bar's own scrolling, and is
    // held between lowerBound and 0. With a lead of 480, a marker 80 wide at 100 and the bar
    // scrolled by 30 it lands at -410; scrolled by 300 it would be at -680 and stops at -560.
    strip.origin.x = std::min(0.0, std::max(lowerBound, markerLeft - bandLead() - foldersBar->contentOffset().x));
    if (animated)
        kit::View::animate(0.2, [&] { band->setFrame(strip); });
    else
        band->setFrame(strip);
}

void FileManagerViewController::filesPaneScrolled(double x)
{
    // enterSearchState and leaveSearchState use openFolder unchecked, so this test has to come
    // before them.
    if (!openFolder)
        return;
    const double w = sd().screenWidth();
    if (toolbarView->state() == FMToolbar::kEdit && x < w) {
        // The search page is out of reach in edit mode.
        filesPane->scrollRectToVisible(kit::Rect::make(w, 0, w, 100), false);
        return;
    }
    // The pane's first screen width is the search page, so any offset below w shows at least part
    // of it.
    if (x < w) {
        toolbarView->disableUserInteraction();
        hideTapToAddButton();
    } else {
        toolbarView->enableUserInteraction();
        // The add button is offered for an empty pane, and for a filled one until plusButtonUsed
        // is set.
        const bool invite = filesPane->items().empty() || !kit::UserDefaults::standard()->boolForKey("plusButtonUsed");
        if (invite && !activityIndicator->isAnimating())
            showTapToAddButton();
    }
    // On a tablet 1024 wide the search state begins below 10.24, elsewhere below 5. Either branch
    // runs again on each report, so both functions must bear repeated calls.
    const double threshold = sd().iPad() ? w / 100 : 5;
    if (x < threshold)
        enterSearchState();
    else
        leaveSearchState(x);
    if (x >= w) {
        filesPane->setSeparatorLinesMaxAlpha(sd().iPad() ? 1 : 0);
        searchShade->setAlpha(0);
        return;
    }
    raiseOverSearchPage();
    const double hidden = (w - x) / w;
    searchShade->setAlpha(0.3f * hidden);
    filesPane->setSeparatorLinesMaxAlpha(sd().iPad() ? 1 - hidden : 0);
}

void FileManagerViewController::enterSearchState()
{
    searchFilesView->activate();
    toolbarView->activateSearchField();
    kit::Rect strip = band->frame();
    // This equals the lower bound used while the bar scrolls, the furthest left the band goes.
    strip.origin.x = -bandLead() - folderMarker->frame().size.width;
    kit::View::animate(0.2, [&] { band->setFrame(strip); });
    // The closed look only: the folder stays the open one.
    openFolder->setImage(sd().imageNamedCached(openFolder->iconName(false)));
    // Reports keep coming while the page rests here; the test sets state and title only on the
    // first.
    if (toolbarView->state() != FMToolbar::kSearch) {
        toolbarView->setState(FMToolbar::kSearch);
        if (sd().iPad())
            toolbarView->setTitle(popup_resources::text("Search all folders"));
    }
    if (displayPanel && displayPanel->isShown())
        hideDisplayControlls();
}

void FileManagerViewController::leaveSearchState(double x)
{
    const double w = sd().screenWidth();
    searchFilesView->deactivate();
    toolbarView->deactivateSearchField();
    // Band and folder take their open look again only once the pane is more than half way back.
    if (x > w / 2) {
        placeBand(true, sd().iPad() ? -1024 : -(folderMarker->frame().size.width + 480));
        openFolder->open();
    }
    // Ordinary scrolling among the file pages also ends up here and must leave the tool bar as it
    // is.
    if (toolbarView->state() != FMToolbar::kSearch)
        return;
    // Edit mode, told by its running wobble, comes back after the search.
    if (wobbleTimer) {
        // The state has to be set first: updateToolbarTitle does nothing outside edit mode.
        toolbarView->setState(FMToolbar::kEdit);
        updateToolbarTitle();
        return;
    }
    toolbarView->setState(FMToolbar::kNormal);
    showFolderTitle();
}

// Each part is brought to the front in list order, so the last one present ends on top. Parts not
// yet built, or not direct children of the screen's view, are passed over.
void FileManagerViewController::raiseOverSearchPage()
{
    filesPane->bringSubviewToFront(*searchShade);
    for (const kit::View* part : std::initializer_list<const kit::View*> { pageDots.get(), band.get(), foldersBar.get(),
             promotionSide->brivolaView().get(), connectionTutorials.get(), koofrLoginView.get(), koofrUserSettings.get(), linksView.get(),
             whatsNewView.get() })
        if (part && part->superview() == view().get())
            view()->bringSubviewToFront(*part);
}

void FileManagerViewController::scrollViewWillScrollTo(kit::ScrollView& list, kit::Point target)
{
    if (&list != &filesPane->verticalScrollView())
        return;
    if (target.y >= displayPanelHeight() && filesPane->items().empty())
        showTapToAddButton();
    else
        hideTapToAddButton();
}
