/*
 * Tests the title search at two levels. The first group runs FMSearchFilesWalk directly on a
 * catalogue snapshot and checks matching, order, paths, pictures, the picture cache and stopping.
 * The second drives the whole page through typed text, taps and scrolling, where searches run on a
 * background queue and return to the main thread. Those tests have to call finishSearch() or
 * drainQueue() before reading results, and some block the queue on purpose to fix the order of
 * events.
 */
#include "app/filemanager/browser/FMSearchFilesWalk.h"
#include "app/foundation/FMSDCont.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Text.h"
#include "tests/app/filemanager/browser/SearchFilesTestSupport.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"

#include <atomic>
#include <future>

namespace {

// A row as "title | folder title | item key | folder key", folders marked with "/".
std::string describe(const FMSearchFilesItem& item)
{
    // A missing folder title is written as "-", so the root folder "Local" reads "/Local | - | 1 |
    // 0".
    return (item.isFolder ? "/" : "") + item.title + " | " + item.folderTitle.value_or("-") + " | "
        + std::to_string(item.fileKey) + " | " + std::to_string(item.folderKey);
}

std::vector<std::string> describeAll(const std::vector<FMSearchFilesItem>& items)
{
    std::vector<std::string> rows;
    for (const auto& item : items)
        rows.push_back(describe(item));
    return rows;
}

} // namespace

TEST_F(SearchFilesTest, WalkFindsTitlesHoldingTheTextInCatalogueOrder)
{
    struct Case {
        const char* text;
        std::vector<std::string> rows;
    };
    // The cases fix the matching rule: case is ignored, also for "É", but accents count, so "cafe"
    // does not find "Café". Text may match inside a word, as "TCH" does in "Kitchen", and a
    // leading space is not trimmed. "plan" lists the package but not the document in it, "hidden"
    // shows that a folder keyed 0 is not entered, while a document keyed 0 is still found. A
    // document without a title does not match by its file name.
    const Case cases[] = {
        { "TCH",
            { "/Kitchen | Local | 3 | 1", "Kitchen sink | Kitchen | 1 | 3", "Kitchen zero | Local | 0 | 1",
                "Kitchen scale | Pantry | 1 | 7", "/Kitchen 2 | Shared | 8 | 2" } },
        { "cafe", {} },
        { "CAFÉ", { "Café | Local | 6 | 1" } },
        { "loc", { "/Local | - | 1 | 0" } },
        { "plan", { "/Plan.pages | Local | 4 | 1" } },
        { "untitled", {} },
        { " kit", {} },
        { "hidden", {} },
    };
    // One walk serves all cases, so this also checks that a search leaves nothing behind that
    // changes the next.
    FMSearchFilesWalk walk(owner->catalogue->snapshot(), folders, false, {}, [] { return false; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(describeAll(walk.loadFiles(c.text)), c.rows);
    }
}

TEST_F(SearchFilesTest, WalkGivesPathsAndPicturesOfMatchesOnly)
{
    FMSearchFilesWalk::Pictures pictures;
    pictures.folder = kit::Image::fromPixels(1, 1, { 1, 2, 3, 255 });
    pictures.emptyThumbnail = kit::Image::fromPixels(1, 1, { 9, 9, 9, 255 });
    FMSearchFilesWalk walk(owner->catalogue->snapshot(), folders, false, pictures, [] { return false; });
    const auto data = folders.userDataFolder();

    const auto package = walk.loadFiles("plan");
    ASSERT_EQ(package.size(), 1u);
    EXPECT_EQ(package[0].filePath, data + "/Documents/Local/Plan.pages");
    ASSERT_TRUE(package[0].thumbnail);
    EXPECT_EQ(package[0].thumbnail->pixelWidth(), 36); // the "_2x" twin
    // The package has no modified attribute in the catalogue, so its date stays empty instead of
    // being taken from disk.
    EXPECT_FALSE(package[0].modifiedDate);

    // The trailing "s" narrows the matches to "Kitchen sink" and "Kitchen scale", one with a
    // thumbnail attribute and one without.
    const auto documents = walk.loadFiles("kitchen s");
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[0].filePath, data + "/Documents/Local/Kitchen/Sink.qlf");
    EXPECT_EQ(documents[0].modifiedDate, "2026-03-18 09:15");
    ASSERT_TRUE(documents[0].thumbnail);
    EXPECT_EQ(documents[0].thumbnail->pixelWidth(), 40);
    EXPECT_EQ(documents[1].thumbnail, pictures.emptyThumbnail); // no thumbnail named

    // A plain folder gets the shared folder picture and no path, unlike the package above, which
    // is listed with its own thumbnail and path.
    const auto folder = walk.loadFiles("pantry");
    ASSERT_EQ(folder.size(), 1u);
    EXPECT_EQ(folder[0].thumbnail, pictures.folder);
    EXPECT_FALSE(folder[0].filePath);
}

TEST_F(SearchFilesTest, EachOfManyMatchesGetsItsOwnPicture)
{
    // More matches than readers: every reader's pictures must land in their own rows.
    std::string xml = R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES">)";
    constexpr int kDocuments = 40;
    for (int index = 1; index <= kDocuments; ++index) {
        // Picture number n is n pixels wide, so a picture that lands in the wrong row shows up as
        // a wrong width: row 7 must hold one 7 pixels wide.
        writePicture(
            std::filesystem::path(folders.userDataFolder()) / kit::format("Thumbnails/Local/r%d_2x.png", index),
            { static_cast<double>(index), 2 });
        xml += kit::format(
            R"(<File key="%d" title="Room %d" file="r%d.qlf" thumbnail="r%d.png"/>)", index, index, index, index);
    }
    xml += "</Folder></XML>";
    const auto catalogue
        = FMXml::initWithData(std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()), folders, {});
    FMSearchFilesWalk walk(catalogue->snapshot(), folders, false, {}, [] { return false; });

    const auto found = walk.loadFiles("room");
    ASSERT_EQ(found.size(), static_cast<std::size_t>(kDocuments));
    for (int index = 1; index <= kDocuments; ++index) {
        const auto& row = found[static_cast<std::size_t>(index - 1)];
        EXPECT_EQ(row.fileKey, index);
        ASSERT_TRUE(row.thumbnail) << row.title;
        EXPECT_EQ(row.thumbnail->pixelWidth(), index) << row.title;
    }
}

TEST_F(SearchFilesTest, APictureReadByTheLastSearchIsReadAgainOnlyOnceItsFileChanged)
{
    const auto cache = std::make_shared<FMSearchFilesCache>();
    const auto search = [&](const char* text) {
        // Each search builds a new walk on a new snapshot, so the cache is the only thing that can
        // carry a picture from one search to the next.
        FMSearchFilesWalk walk(
            owner->catalogue->snapshot(), folders, false, {}, [] { return false; }, cache);
        auto found = walk.loadFiles(text);
        return found.empty() ? std::nullopt : found[0].thumbnail;
    };
    const auto first = search("kitchen s");
    const auto again = search("kitchen si");
    ASSERT_TRUE(first && again);
    // Comparing the addresses of the pixels, not their values, shows that the picture was reused:
    // a second decoding would give equal pixels in another buffer while the first is still held.
    EXPECT_EQ(again->pixels().data(), first->pixels().data()); // kept, not decoded again

    // The file is replaced under the same path with a width of 30 instead of 40, so a cache that
    // looked only at the path would return the old picture.
    writePicture(std::filesystem::path(folders.userDataFolder()) / "Thumbnails/Local/Kitchen/sink_2x.png", { 30, 30 });
    const auto changed = search("kitchen sink");
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->pixelWidth(), 30);
}

TEST_F(SearchFilesTest, PicturesReadBeforeASearchWasStoppedServeTheNextKeystroke)
{
    // How often a whole search asks whether it was stopped; the last time is after its pictures.
    std::atomic<int> asked = 0;
    // This run has no cache and is never stopped; it only counts the questions, so the second run
    // can be stopped at exactly the last one.
    FMSearchFilesWalk(owner->catalogue->snapshot(), folders, false, {}, [&] {
        ++asked;
        return false;
    }).loadFiles("kitchen s");
    const auto cache = std::make_shared<FMSearchFilesCache>();
    std::atomic<int> calls = 0;
    // If the first run asked 6 times, this one hears "no" 5 times and "stop" on the sixth, when
    // its pictures have been read but the search still counts as stopped.
    const auto stopped = FMSearchFilesWalk(
        owner->catalogue->snapshot(), folders, false, {}, [&] { return ++calls >= asked; }, cache)
                             .loadFiles("kitchen s");
    ASSERT_FALSE(stopped.empty());
    ASSERT_TRUE(stopped[0].thumbnail);
    const auto next = FMSearchFilesWalk(
        owner->catalogue->snapshot(), folders, false, {}, [] { return false; }, cache)
                          .loadFiles("kitchen si");
    ASSERT_EQ(next.size(), 1u);
    // The stopped search's rows are still alive here, so an equal address can only mean that its
    // pixels were kept in the cache.
    EXPECT_EQ(next[0].thumbnail.value().pixels().data(), stopped[0].thumbnail->pixels().data());
}

TEST_F(SearchFilesTest, WalkEndsAtTheNextElementOnceStopped)
{
    int asked = 0;
    // The answers are no, no, then stop. They cover "Local", which does not match, and "Kitchen",
    // which does, so the walk ends before "Kitchen sink" and returns what it has found so far.
    FMSearchFilesWalk walk(owner->catalogue->snapshot(), folders, false, {}, [&] { return ++asked > 2; });
    const auto found = walk.loadFiles("kitchen");
    EXPECT_EQ(describeAll(found), std::vector<std::string> { "/Kitchen | Local | 3 | 1" });
}

TEST_F(SearchFilesTest, DatesReadAgainstTheClock)
{
    show("iphone-se");
    kit::DateFormatter medium;
    medium.setDateStyle(kit::DateFormatter::Style::medium);
    medium.setTimeStyle(kit::DateFormatter::Style::none);
    kit::DateFormatter stored;
    stored.setDateFormat("yyyy-MM-dd HH:mm");
    struct Case {
        std::optional<std::string> modified;
        std::optional<std::string> text;
    };
    // Days are compared by calendar date, not by 24-hour spans: 23:59 on the 17th is only about 12
    // hours before noon on the 18th, yet reads "Yesterday". The 15th, three days back, gets its
    // weekday, while the 10th, eight days back, gets a full date. So does the 20th, as weekdays
    // are not used for that future day. Text in another format gives no date at all.
    const Case cases[] = {
        { "2026-03-18 09:15", "Today" },
        { "2026-03-17 23:59", "Yesterday" },
        { "2026-03-19 00:01", "Tomorrow" },
        { "2026-03-15 10:00", "Sunday" },
        { "2026-03-10 10:00", medium.stringFromDate(stored.dateFromString("2026-03-10 10:00").value()) },
        { "2026-03-20 10:00", medium.stringFromDate(stored.dateFromString("2026-03-20 10:00").value()) },
        { "18.3.2026", std::nullopt },
        { std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modified.value_or("nil"));
        EXPECT_EQ(page->getModifiedDate(c.modified), c.text);
    }
    // Weekdays are numbered from Sunday as 1, so 7 is Saturday, and a number past the end gives an
    // empty string.
    EXPECT_EQ(FMSearchFilesView::getWeekDay(7), "Saturday");
    EXPECT_EQ(FMSearchFilesView::getWeekDay(8), "");
}

TEST_F(SearchFilesTest, RowsShowPictureTitleDateFolderAndAlternatingBackgrounds)
{
    struct Case {
        const char* profile;
        double rowHeight;
    };
    for (const auto& c : { Case { "iphone-se", 50 }, Case { "ipad", 80 } }) {
        SCOPED_TRACE(c.profile);
        show(c.profile);
        kit::TextField field;
        field.setText("kitchen");
        page->searchFieldChanged(field);
        finishSearch();
        auto& table = page->searchResultsTable();
        ASSERT_EQ(table.numberOfRowsInSection(0), 5);
        // The table fades in, and it is fully opaque here only because finishSearch() moves the
        // time on by 0.3 seconds.
        EXPECT_EQ(table.alpha(), 1);
        EXPECT_EQ(table.layer().borderColor(), kit::Color::black()); // set by the theme
        EXPECT_EQ(table.rectForRowAtIndexPath({ 0, 1 }).size.height, c.rowHeight);
        FMSDCont& sd = FMSDCont::shared();
        const auto cell = [&](int row) {
            return std::dynamic_pointer_cast<CustomSearchViewCell>(table.cellForRowAtIndexPath({ 0, row }));
        };
        ASSERT_TRUE(cell(0) && cell(1) && cell(2));
        EXPECT_EQ(cell(0)->fileThumbnail().image(), sd.imageNamedCached("fm_folderIconClosed.png"));
        EXPECT_EQ(cell(0)->fileTitle().text(), "Kitchen");
        // Cells have to show an empty date for a folder, not a leftover or a placeholder.
        EXPECT_EQ(cell(0)->modifiedDate().text(), "");
        EXPECT_EQ(cell(0)->folderTitle().text(), "Local");
        EXPECT_EQ(cell(1)->fileThumbnail().image()->pixelWidth(), 40);
        EXPECT_EQ(cell(1)->modifiedDate().text(), "Today");
        EXPECT_EQ(cell(1)->folderTitle().text(), "Kitchen");
        // "Kitchen zero" names no thumbnail, so the row shows the picture that the owner supplies
        // for this case.
        EXPECT_EQ(cell(2)->fileThumbnail().image(), sd.imageNamedCached("fm_unknownIcon.png"));
        EXPECT_EQ(cell(2)->modifiedDate().text(), "Yesterday");
        EXPECT_FALSE(cell(1)->fileThumbnailOverlay().image());
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(cell(row)->background().image(),
                sd.imageNamedCached(
                    row % 2 == 0 ? "fm_fileSearchBlackBackground.png" : "fm_fileSearchGrayBackground.png"));
    }
}

TEST_F(SearchFilesTest, OnlyTheLastOfQuickKeystrokesShowsWithOneReload)
{
    show("ipad");
    std::promise<void> release;
    // This block holds the search queue until release is set, so searches started by the typing
    // below wait behind it and both keystrokes come before any result.
    page->searchQueue().dispatch([gate = release.get_future().share()] { gate.wait(); });
    page->activate();
    ASSERT_TRUE(page->searchField()->isEditing());
    host->type("kitchen ");
    host->type("si");
    EXPECT_TRUE(page->activityIndicator().isAnimating());
    EXPECT_EQ(page->reloadCount(), 0);
    release.set_value();
    finishSearch();
    // "kitchen " alone would also match "Kitchen zero", "Kitchen scale" and "Kitchen 2"; a single
    // row therefore shows that the first search's results were dropped.
    EXPECT_EQ(describeAll(page->items()), std::vector<std::string> { "Kitchen sink | Kitchen | 1 | 3" });
    EXPECT_EQ(page->reloadCount(), 1);
}

TEST_F(SearchFilesTest, ClearingTheFieldDuringASearchHidesItsResults)
{
    show("ipad");
    std::promise<void> release;
    page->searchQueue().dispatch([gate = release.get_future().share()] { gate.wait(); });
    page->activate();
    host->type("kit");
    // Three backspaces empty the field while the search for "kit" is still held back.
    host->type("\b\b\b");
    EXPECT_FALSE(page->activityIndicator().isAnimating());
    EXPECT_TRUE(page->dontShowResults());
    release.set_value();
    // The spinner has already stopped, so finishSearch() would not wait for anything. Draining the
    // queue lets the outdated search finish, and only then does an empty list prove that its
    // results were ignored.
    drainQueue();
    EXPECT_TRUE(page->items().empty());
    EXPECT_EQ(page->reloadCount(), 0);
    EXPECT_EQ(page->searchResultsTable().alpha(), 0);
}

TEST_F(SearchFilesTest, TheNextKeystrokeShowsKeptPicturesAndAClearedFieldKeepsNone)
{
    show("ipad");
    page->activate();
    const auto sinkPicture = [&] {
        finishSearch();
        EXPECT_EQ(page->items().size(), 1u);
        return page->items().empty() ? std::nullopt : page->items()[0].thumbnail;
    };
    host->type("sin");
    const auto read = sinkPicture(); // held, so its pixels' address cannot be given to a new picture
    ASSERT_TRUE(read);
    host->type("k");
    // "sin" and "sink" both find only "Kitchen sink", so the same picture is wanted twice and the
    // second search must take it from the cache.
    EXPECT_EQ(sinkPicture().value().pixels().data(), read->pixels().data());
    // Four backspaces remove "sin" and "k". With the field empty the kept pictures are dropped, so
    // the next search has to decode the file again into a new buffer.
    host->type("\b\b\b\b");
    drainQueue();
    host->type("sink");
    EXPECT_NE(sinkPicture().value().pixels().data(), read->pixels().data());
}

TEST_F(SearchFilesTest, CatalogueEditsDuringAWalkLeaveItsSnapshotAlone)
{
    show("iphone-se");
    std::string xml = R"(<XML version="2.00"><Folder key="1" title="Local">)";
    // The large number of documents makes it likely that the walk is still running while the loop
    // below removes entries.
    for (int key = 1; key <= 10000; ++key)
        xml += "<File key=\"" + std::to_string(key) + "\" title=\"Wall " + std::to_string(key) + "\" file=\"w"
            + std::to_string(key) + ".qlf\"/>";
    xml += "</Folder></XML>";
    owner->catalogue
        = FMXml::initWithData(std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()), folders, {});
    kit::TextField field;
    field.setText("wall");
    page->searchFieldChanged(field);
    // All 10000 rows must still appear, because the search works on a snapshot taken before
    // searchFieldChanged() returned. The removals change the live catalogue only.
    for (int key = 1; key <= 100; ++key)
        EXPECT_TRUE(owner->catalogue->removeFileWithKey(key, 1));
    finishSearch();
    EXPECT_EQ(page->items().size(), 10000u);
}

TEST_F(SearchFilesTest, ACatalogueEditBetweenKeystrokesReachesTheNextSearch)
{
    show("ipad");
    page->activate();
    host->type("sca");
    finishSearch();
    EXPECT_EQ(describeAll(page->items()), std::vector<std::string> { "Kitchen scale | Pantry | 1 | 7" });
    // The keys are the document's and then its folder's: this renames "Table", number 2 in
    // "Kitchen".
    ASSERT_TRUE(owner->catalogue->updateFileWithKey(2, 3, { .title = "Scales" }));
    host->type("l");
    finishSearch();
    // The renamed document comes first because "Kitchen" stands before "Pantry" in the catalogue.
    // The page must therefore take a new snapshot for each keystroke instead of narrowing the
    // earlier results.
    EXPECT_EQ(describeAll(page->items()),
        (std::vector<std::string> { "Scales | Kitchen | 2 | 3", "Kitchen scale | Pantry | 1 | 7" }));
}

TEST_F(SearchFilesTest, TapsOpenResultsAndScrollingEndsEditing)
{
    show("ipad");
    page->activate();
    host->type("l");
    finishSearch();
    // "Local", "Table" (in "Kitchen"), the package "Plan.pages", "Kitchen scale".
    ASSERT_EQ(page->items().size(), 4u);
    auto& table = page->searchResultsTable();
    const auto rowCentre = [&](int row) {
        const auto rect = table.rectForRowAtIndexPath({ 0, row });
        // A null target view converts to window coordinates, which host->tap() is given here.
        return table.convertPointToView({ rect.origin.x + 300, rect.origin.y + rect.size.height / 2 }, nullptr);
    };
    host->tap(rowCentre(1));
    host->tap(rowCentre(2));
    auto local = std::dynamic_pointer_cast<CustomSearchViewCell>(table.cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(local);
    host->tap(local->folderThumbnail());
    // The document opens with its own key and its folder's, 2 and 3. The package reports -1 as the
    // item and its own key 4 as the folder, though its row holds 4 and 1. The tap on the folder
    // picture of "Local" reports item 0 and folder 0, the folder key its row carries.
    const std::vector<std::pair<std::int64_t, std::int64_t>> expected { { 2, 3 }, { -1, 4 }, { 0, 0 } };
    EXPECT_EQ(owner->opened, expected);

    ASSERT_TRUE(page->searchField()->isEditing());
    // Moving the table's offset counts as scrolling, which must end editing and also tell the
    // owner, whose counter is checked last.
    table.setContentOffset({ 0, 10 });
    EXPECT_FALSE(page->searchField()->isEditing());
    EXPECT_GE(owner->resigned, 1);
}

TEST_F(SearchFilesTest, ReturnEndsEditingAndStartsNothing)
{
    show("ipad");
    page->activate();
    host->type("\n");
    EXPECT_FALSE(page->searchField()->isEditing());
    EXPECT_FALSE(page->activityIndicator().isAnimating());
}
