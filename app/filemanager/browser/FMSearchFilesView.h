#pragma once

#include "app/filemanager/browser/CustomSearchViewCell.h"
#include "app/filemanager/browser/FMSearchFilesCache.h"
#include "app/filemanager/browser/FMSearchFilesItem.h"
#include "app/filemanager/browser/FMSearchFilesViewDelegate.h"
#include "kit/foundation/Date.h"
#include "kit/foundation/SerialQueue.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextField.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The search page, page 0 of the files view: as the user types, every folder, package and document
// of the whole catalogue whose title holds the text is listed with its picture, date and folder; a
// row asks the owner to open it. On tablets the page has its own field; on phones the owner forwards
// its tool bar's field. Each text change takes a snapshot of the catalogue and queues one search on
// the page's serial queue; a search whose text is no longer the newest ends at its next element (or
// before it starts) and shows nothing, so only the newest text's results reach the table, in one
// reload. An empty text hides the table, and no search running then shows anything. While the text
// is not empty, searches keep the snapshot's folded titles and the last results' pictures for the
// next keystroke.
// Thread: main; the walks run on the search queue over their snapshots.
class FMSearchFilesView final : public kit::View,
                                public kit::TextFieldDelegate,
                                public kit::TableViewDataSource,
                                public kit::TableViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "CellIdentifier";

    // `searchField`: the page has its own field (tablets). `now` gives the moment dates are shown
    // against.
    static std::shared_ptr<FMSearchFilesView> create(std::weak_ptr<FMSearchFilesViewDelegate> owner, bool searchField,
        int resourceType, std::function<kit::Date()> now = kit::Date::now);
    FMSearchFilesView(std::weak_ptr<FMSearchFilesViewDelegate> owner, int resourceType, std::function<kit::Date()> now);
    ~FMSearchFilesView() override;

    // A text change of the page's field or of the owner's: starts a search or clears the page.
    void searchFieldChanged(kit::TextField& field);
    // The page came into view: on tablets the usage event "startFileSearch" and, while nothing is
    // listed, editing in the own field.
    void activate();
    void deactivate();
    void updateTheme();
    void layoutSubviews() override;

    // The date text of a row: "Yesterday", "Today", "Tomorrow", a weekday of the past week or the
    // medium date; none for none or for a text that is no date.
    std::optional<std::string> getModifiedDate(const std::optional<std::string>& modified) const;
    // "Sunday" for 1 to "Saturday" for 7, localised; "" otherwise.
    static std::string getWeekDay(std::int64_t weekday);

    kit::TextField* searchField() { return field.get(); }
    kit::TableView& searchResultsTable() { return *table; }
    kit::ActivityIndicatorView& activityIndicator() { return *spinner; }
    const std::vector<FMSearchFilesItem>& items() const { return results; }
    bool dontShowResults() const { return hideResults; }
    int resourceType() const { return kinds; }
    // How many finished searches reloaded the table.
    int reloadCount() const { return reloads; }
    // Where the searches run, one at a time; callers may queue work behind them.
    kit::SerialQueue& searchQueue() { return *queue; }

    bool textFieldShouldReturn(kit::TextField& textField) override;
    int tableViewNumberOfRowsInSection(kit::TableView&, int section) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, kit::IndexPath path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, kit::IndexPath) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, kit::IndexPath path) override;
    void scrollViewDidScroll(kit::ScrollView&) override;

private:
    void build(bool searchField);
    void buildSearchField();
    void loadFiles(const std::string& text);
    void filesLoaded(std::uint64_t generation, std::vector<FMSearchFilesItem> found);
    void fadeTable(double alpha);

    std::weak_ptr<FMSearchFilesViewDelegate> owner;
    int kinds = 0;
    std::function<kit::Date()> now;
    std::shared_ptr<kit::TextField> field;
    std::shared_ptr<kit::TableView> table;
    std::vector<FMSearchFilesItem> results;
    bool hideResults = false;
    std::shared_ptr<kit::ActivityIndicatorView> spinner;
    int reloads = 0;
    // The generation of the newest text; a walk of an older one stops. Shared with the walks, which
    // may outlive the page by the element they are at.
    std::shared_ptr<std::atomic<std::uint64_t>> newest = std::make_shared<std::atomic<std::uint64_t>>(0);
    // What one search leaves for the next; only the search queue touches it.
    std::shared_ptr<FMSearchFilesCache> cache = std::make_shared<FMSearchFilesCache>();
    std::unique_ptr<kit::SerialQueue> queue = std::make_unique<kit::SerialQueue>("search");
};
