// The search page of the file pane and the tool bar's search state.
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/foundation/FMSDCont.h"

namespace {

using fm_services::sd;

constexpr double kPageAnimation = 0.2;

} // namespace

void FileManagerViewController::buildSearchPage()
{
    searchFilesView = FMSearchFilesView::create(self(), sd().iPad(), 0);
    filesPane->addSubview(searchFilesView);
    // The shade is raised over the page while the pane scrolls; taps go through it to the results.
    searchShade->setUserInteractionEnabled(false);
}

void FileManagerViewController::searchFieldChanged(kit::TextField& field)
{
    searchFilesView->searchFieldChanged(field);
}

void FileManagerViewController::onToolbarCancelSearch(kit::Button&)
{
    // The pane's scroll reports on the way end the search state.
    filesPane->setPage(1);
    const double w = sd().screenWidth();
    kit::View::animate(kPageAnimation, [&] { filesPane->setContentOffset({ w, 0 }); });
    pageDots->setCurrentPage(1);
}

void FileManagerViewController::resignSearchFieldAsFirstResponder()
{
    toolbarView->deactivateSearchField();
}

std::optional<kit::Image> FileManagerViewController::getEmptyThumbanilImage()
{
    return sd().imageNamedCached("fm_unknownIcon.png");
}
