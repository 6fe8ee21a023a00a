/*
 * Turns each text change into a background search and lists what the newest one finds.
 * searchFieldChanged() hands the text to loadFiles(), which gathers on the main thread what the
 * walk needs and queues it; the rows come back through the main queue to filesLoaded(). The shared
 * counter `newest` ties these steps together: each change raises it, and work carrying an older
 * number is dropped. The table's callbacks read `results`, which only the main thread touches.
 */
#include "app/filemanager/browser/FMSearchFilesView.h"

#include "app/filemanager/browser/FMSearchFilesWalk.h"
#include "app/filemanager/browser/ModifiedDateText.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/foundation/Dispatch.h"

namespace {

using fm_services::sd;

constexpr double kFieldWidth = 718;

} // namespace

// Pages have to be made here: build() uses shared_from_this(), which does not work before a shared
// pointer owns the object, so not in the constructor.
std::shared_ptr<FMSearchFilesView> FMSearchFilesView::create(
    std::weak_ptr<FMSearchFilesViewDelegate> owner, bool searchField, int resourceType, std::function<kit::Date()> now)
{
    auto view = std::make_shared<FMSearchFilesView>(std::move(owner), resourceType, std::move(now));
    view->build(searchField);
    return view;
}

FMSearchFilesView::FMSearchFilesView(
    std::weak_ptr<FMSearchFilesViewDelegate> owner, int resourceType, std::function<kit::Date()> now)
    : kit::View(kit::Rect::make(0, 0, sd().screenWidth(), sd().screenHeight()))
    , owner(std::move(owner))
    , kinds(resourceType)
    , now(std::move(now))
{
}

FMSearchFilesView::~FMSearchFilesView()
{
    ++*newest; // a running walk ends at its next element; the queue then joins its thread
}

void FMSearchFilesView::build(bool searchField)
{
    setBackgroundColor(kit::Color::clear());
    if (searchField)
        buildSearchField();
    auto self = std::static_pointer_cast<FMSearchFilesView>(shared_from_this());
    table = std::make_shared<kit::TableView>();
    table->setDelegate(self);
    table->setDataSource(self);
    table->setBackgroundColor(kit::Color::clear());
    table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::none);
    // Starts out transparent; filesLoaded() fades the table in with the first rows.
    table->setAlpha(0);
    table->layer().setBorderWidth(1);
    table->layer().setBorderColor(kit::Color::white(1, 0.4));
    addSubview(table);
    spinner = std::make_shared<kit::ActivityIndicatorView>(kit::ActivityIndicatorViewStyle::gray);
    addSubview(spinner);
}

void FMSearchFilesView::buildSearchField()
{
    field = std::make_shared<kit::TextField>();
    field->setBackgroundColor(kit::Color::white());
    field->setBorderStyle(kit::TextBorderStyle::none);
    field->setFont(kit::Font::systemFont(17));
    field->setTextAlignment(kit::TextAlignment::left);
    field->setReturnKeyType(kit::ReturnKeyType::search);
    field->setAutocorrectionType(kit::TextAutocorrectionType::no);
    field->setClearButtonMode(kit::TextFieldViewMode::always);
    field->setPlaceholder(popup_resources::text("Search"));
    auto icon = std::make_shared<kit::ImageView>();
    icon->setImage(sd().imageNamed("fm_searchFieldIcon.png"));
    if (icon->image())
        icon->setFrame(kit::Rect { {}, icon->image()->size() });
    field->setLeftView(icon);
    field->setLeftViewMode(kit::TextFieldViewMode::always);
    field->setDelegate(std::static_pointer_cast<FMSearchFilesView>(shared_from_this()));
    // The page owns the field and the field keeps this action, so a strong pointer to the page
    // would be a cycle.
    std::weak_ptr<FMSearchFilesView> weakSelf = std::static_pointer_cast<FMSearchFilesView>(shared_from_this());
    field->addTarget(
        [weakSelf](kit::Control& sender) {
            if (auto self = weakSelf.lock())
                self->searchFieldChanged(static_cast<kit::TextField&>(sender));
        },
        kit::kControlEventEditingChanged);
    addSubview(field);
}

void FMSearchFilesView::searchFieldChanged(kit::TextField& changed)
{
    const std::string text = changed.text();
    if (text.empty()) {
        // Raising the number without starting a search also outdates rows that already wait on the
        // main queue. The cache is cleared on the search queue, behind a walk that may still be
        // using it.
        ++*newest; // what runs now would show nothing anyway
        // What searches keep goes with the rows, so an idle page holds no copy of the catalogue.
        queue->dispatch([cache = cache] { cache->forget(); });
        hideResults = true;
        spinner->stopAnimating();
        results.clear();
        fadeTable(0);
        return;
    }
    hideResults = false;
    spinner->startAnimating();
    loadFiles(text);
}

void FMSearchFilesView::loadFiles(const std::string& text)
{
    auto delegate = owner.lock();
    if (!delegate)
        return;
    // The walk reads a snapshot taken here, so the main thread may edit the catalogue meanwhile.
    FMXml& catalogue = delegate->getXMLTree();
    // Pictures and settings are fetched here, on the main thread, and handed to the walk, which
    // runs on another one.
    FMSearchFilesWalk::Pictures pictures { sd().imageNamedCached("fm_folderIconClosed.png"),
        delegate->getEmptyThumbanilImage(), std::nullopt };
    const bool iCloud = sd().iCloud();
    if (iCloud)
        pictures.iCloudPlaceholder = sd().getFrameFileImage(true, 1.0);
    // The first text gets 1; the next letter raises the counter to 2, so the first walk's test
    // finds 2 != 1 and stops.
    const std::uint64_t generation = ++*newest;
    auto walk = std::make_shared<FMSearchFilesWalk>(
        catalogue.snapshot(), catalogue.documentFolders(), iCloud, std::move(pictures),
        [newest = newest, generation] { return newest->load() != generation; }, cache);
    std::weak_ptr<FMSearchFilesView> weakSelf = std::static_pointer_cast<FMSearchFilesView>(shared_from_this());
    // Holds the walk and the counter but the page only weakly, so it can finish after the page is
    // gone. The number is checked before the walk, which saves a useless one, and after it, as a
    // stopped walk's rows may be incomplete.
    queue->dispatch([weakSelf, walk, text, generation, newest = newest] {
        if (newest->load() != generation)
            return; // a newer text came while this one waited
        auto found = walk->loadFiles(text);
        if (newest->load() != generation)
            return;
        kit::dispatchMain([weakSelf, generation, found = std::move(found)]() mutable {
            if (auto self = weakSelf.lock())
                self->filesLoaded(generation, std::move(found));
        });
    });
}

// Checks the number once more, because the text can change while the rows wait for the main
// thread.
void FMSearchFilesView::filesLoaded(std::uint64_t generation, std::vector<FMSearchFilesItem> found)
{
    if (newest->load() != generation)
        return; // a newer text is being searched: its own results will come
    // Reached only by the newest search; an outdated one leaves the spinner turning for its
    // successor.
    spinner->stopAnimating();
    if (hideResults)
        return;
    results = std::move(found);
    // The table is only faded out, without a reload, so it may still ask for rows that `results`
    // no longer has.
    if (results.empty()) {
        fadeTable(0);
        return;
    }
    table->reloadData();
    ++reloads;
    fadeTable(1);
}

void FMSearchFilesView::fadeTable(double alpha)
{
    kit::View::animate(0.2, [&] { table->setAlpha(alpha); });
}

// The event is sent whether or not rows are listed, but the keyboard comes up only over an empty
// list. Does nothing without an own field or while it is being edited.
void FMSearchFilesView::activate()
{
    if (!field || field->isEditing())
        return;
    sd().tEvent("fileManager", "startFileSearch", "");
    if (results.empty())
        field->becomeFirstResponder();
}

void FMSearchFilesView::deactivate()
{
    if (field)
        field->resignFirstResponder();
}

// The reload fills the cells again, and each takes on the new theme as it is filled.
void FMSearchFilesView::updateTheme()
{
    table->reloadData();
    table->layer().setBorderColor(kit::Color::black());
}

// Tablets centre a column of fixed width: on a screen 1024 wide it starts at (1024 - 718) / 2 =
// 153, with the table 21 below the field's lower edge at 59. Phones give the table all the room
// under the status bar.
void FMSearchFilesView::layoutSubviews()
{
    const double screenWidth = sd().screenWidth();
    const kit::Size size = bounds().size;
    if (field)
        field->setFrame(kit::Rect::make((screenWidth - kFieldWidth) / 2, 30, kFieldWidth, 29));
    if (sd().iPad()) {
        table->setFrame(
            kit::Rect::make((screenWidth - kFieldWidth) / 2, 80, kFieldWidth, sd().landscape() ? 505 : 760));
    } else {
        const double statusBar = sd().statusBarHeight();
        table->setFrame(kit::Rect::make(0, statusBar, size.width, size.height - statusBar));
    }
    // The spinner's top edge, not its centre, lies halfway down the space above the keyboard: a
    // height of 568 and a keyboard of 216 put it at 176.
    spinner->setFrame(kit::Rect::make((size.width - 37) / 2, (size.height - sd().keyboardHeight()) / 2, 37, 37));
}

// Asks for the current moment at each call, so a row's day word is worked out when its cell is
// filled, not when the search ran.
std::optional<std::string> FMSearchFilesView::getModifiedDate(const std::optional<std::string>& modified) const
{
    if (!modified)
        return std::nullopt;
    return modifiedDayText(*modified, now());
}

std::string FMSearchFilesView::getWeekDay(std::int64_t weekday)
{
    return weekDayText(weekday).value_or("");
}

// Only puts the keyboard away: the search for this text already started when the text changed.
bool FMSearchFilesView::textFieldShouldReturn(kit::TextField& textField)
{
    textField.resignFirstResponder();
    return true;
}

int FMSearchFilesView::tableViewNumberOfRowsInSection(kit::TableView&, int)
{
    return static_cast<int>(results.size());
}

std::shared_ptr<kit::TableViewCell> FMSearchFilesView::tableViewCellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath path)
{
    // `results` can be emptied or replaced before the table reloads, so a row out of range gets a
    // blank cell.
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= results.size())
        return std::make_shared<kit::TableViewCell>();
    auto cell = std::dynamic_pointer_cast<CustomSearchViewCell>(tableView.dequeueReusableCell(kCellIdentifier));
    if (!cell)
        cell = CustomSearchViewCell::create(owner, kCellIdentifier);
    // A reused cell still shows its former row, so each part is set, with an empty text or no
    // picture where the item has none.
    const auto& item = results[static_cast<std::size_t>(path.row)];
    cell->fileThumbnail().setImage(item.thumbnail);
    cell->fileThumbnailOverlay().setImage(std::nullopt);
    cell->fileTitle().setText(item.title);
    cell->modifiedDate().setText(getModifiedDate(item.modifiedDate).value_or(""));
    cell->folderTitle().setText(item.folderTitle.value_or(""));
    cell->setFolderKey(item.folderKey);
    cell->background().setImage(sd().imageNamedCached(
        path.row % 2 == 0 ? "fm_fileSearchBlackBackground.png" : "fm_fileSearchGrayBackground.png"));
    cell->updateTheme();
    return cell;
}

std::optional<double> FMSearchFilesView::tableViewHeightForRowAtIndexPath(kit::TableView&, kit::IndexPath)
{
    return sd().iPad() ? 80 : 50;
}

void FMSearchFilesView::tableViewDidSelectRowAtIndexPath(kit::TableView&, kit::IndexPath path)
{
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= results.size())
        return;
    auto keepAlive = shared_from_this(); // opening may reload the table
    // A copy, since opening may replace `results` while the item is still in use.
    const FMSearchFilesItem item = results[static_cast<std::size_t>(path.row)];
    auto delegate = owner.lock();
    if (!delegate)
        return;
    // A folder is passed as file -1 with its own key, a document as its key with its folder's:
    // document 12 in folder 3 gives (12, 3), folder 3 itself gives (-1, 3). An owner that opens
    // paths instead gets no call for an item without one.
    if (delegate->opensSearchItems())
        delegate->openSearchItem(item.isFolder ? -1 : item.fileKey, item.isFolder ? item.fileKey : item.folderKey);
    else if (item.filePath)
        delegate->openSearchFile(*item.filePath);
}

// Scrolling puts the keyboard away whichever field holds it, the page's own or the owner's.
void FMSearchFilesView::scrollViewDidScroll(kit::ScrollView&)
{
    if (field)
        field->resignFirstResponder();
    if (auto delegate = owner.lock())
        delegate->resignSearchFieldAsFirstResponder();
}
