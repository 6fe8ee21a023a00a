// Searching as the user types: an eight-letter word typed one keystroke per 50 ms into the search
// page over a catalogue of 10,000 items with thumbnail files. Reported: the time from the last
// keystroke to the table's reload, and the longest the main thread was held at once (the claim: at
// most 16 ms); beside it `grep -c -i` of the same word over the same "Files.xml", the baseline of the
// search's ratio. Shown beside, without a claim: the same word pasted at once (no pictures kept
// from an earlier keystroke), the walk alone and the index a catalogue change costs.
#include "app/filemanager/browser/FMSearchFilesCache.h"
#include "app/filemanager/browser/FMSearchFilesView.h"
#include "app/filemanager/browser/FMSearchFilesWalk.h"
#include "app/foundation/FMSDCont.h"
#include "app/library/CatalogueCodec.h"
#include "app/library/DocumentFolders.h"
#include "bench/BaselineRatio.h"
#include "kit/foundation/Text.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/host/TestHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFolders = 100;
constexpr int kDocumentsPerFolder = 99; // with the folders themselves: 10,000 items
constexpr const char* kWord = "cupboard";

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// "Local" holds 100 folders of 99 documents, each with a thumbnail file; one document per folder is
// a "Cupboard".
class Library final : public FMSearchFilesViewDelegate {
public:
    Library()
        : root(std::filesystem::temp_directory_path() / kit::format("quillon-search-bench-%d", ::getpid()))
        , folders(root.string())
    {
        kit::BitmapContext bitmap(kit::Size { 240, 200 }, true, 1);
        bitmap.context().setFillColor(kit::Color::rgb255(200, 180, 150));
        bitmap.context().fillRect(kit::Rect::make(0, 0, 240, 200));
        const auto png = bitmap.makeImage().pngData();
        auto catalogue = CatalogueCodec::emptyCatalogue();
        auto& local = catalogue->child(0);
        for (int folderIndex = 0; folderIndex < kFolders; ++folderIndex) {
            auto& folder = local.appendChild(std::make_unique<CatalogueElement>("Folder"));
            const std::string title = kit::format("Site %d", folderIndex);
            folder.setAttribute("key", kit::format("%d", folderIndex + 3));
            folder.setAttribute("title", title);
            const auto thumbnails = root / "Thumbnails/Local" / title;
            std::filesystem::create_directories(thumbnails);
            for (int documentIndex = 1; documentIndex <= kDocumentsPerFolder; ++documentIndex) {
                auto& file = folder.appendChild(std::make_unique<CatalogueElement>("File"));
                const std::string thumbnail = kit::format("t%d.png", documentIndex);
                file.setAttribute("key", kit::format("%d", documentIndex));
                file.setAttribute("title", kit::format(documentIndex == 50 ? "Cupboard %d" : "Room %d", documentIndex));
                file.setAttribute("file", kit::format("Room %d.qlf", documentIndex));
                file.setAttribute("modified", "2024-03-03 21:05");
                file.setAttribute("thumbnail", thumbnail);
                std::ofstream(thumbnails / thumbnail, std::ios::binary)
                    .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
            }
        }
        store = std::make_unique<FMXml>(std::move(catalogue), folders, std::weak_ptr<FMXmlDelegate> {});
        if (!store->writeXmlFile())
            std::abort();
    }
    ~Library() override { std::filesystem::remove_all(root); }

    FMXml& getXMLTree() override { return *store; }
    std::optional<kit::Image> getEmptyThumbanilImage() override { return std::nullopt; }
    std::string catalogueFile() const { return (root / "Files.xml").string(); }

private:
    std::filesystem::path root;
    DocumentFolders folders;
    std::unique_ptr<FMXml> store;
};

std::shared_ptr<Library> library()
{
    static auto shared = std::make_shared<Library>();
    return shared;
}

// Runs the main thread's posted work until `until`, keeping the longest single turn.
void serveMainThread(kit::TestHost& host, const std::function<bool()>& until, double& longestBlock)
{
    while (!until()) {
        const auto turn = Clock::now();
        host.runPostedWork();
        longestBlock = std::max(longestBlock, millisecondsSince(turn));
        std::this_thread::yield();
    }
}

// The search page of a phone over the library, typed into as the user would.
class SearchPage final {
public:
    SearchPage()
    {
        FMSDCont::resetProcessValuesForTesting();
        page = FMSearchFilesView::create(shared, false, 0);
        host.show(page);
        // The first search also loads fonts and pictures and makes the table's cells: reported apart.
        enter({ kWord }, firstRunBlock);
    }

    // Sets the field to each text in turn, 50 ms apart, and waits for the last text's results as
    // shown; then clears the field, which drops the kept pictures as a user's clearing does. Answers
    // the time from the last change to the reload and raises `longestBlock` to the longest
    // main-thread turn seen.
    double enter(const std::vector<std::string>& texts, double& longestBlock)
    {
        Clock::time_point lastChange;
        int reloadsBefore = 0;
        for (std::size_t index = 0; index < texts.size(); ++index) {
            // An earlier text's results may already have reloaded the table: only a reload after
            // the last change shows the last text's.
            reloadsBefore = page->reloadCount();
            field.setText(texts[index]);
            lastChange = Clock::now();
            page->searchFieldChanged(field);
            longestBlock = std::max(longestBlock, millisecondsSince(lastChange));
            if (index + 1 < texts.size())
                serveMainThread(
                    host, [&] { return millisecondsSince(lastChange) >= 50; }, longestBlock);
        }
        serveMainThread(
            host, [&] { return page->reloadCount() > reloadsBefore; }, longestBlock);
        const double toReload = millisecondsSince(lastChange);
        shown = page->items().size();
        field.setText("");
        page->searchFieldChanged(field);
        page->searchQueue().dispatchSync([] {});
        host.runPostedWork();
        return toReload;
    }

    void report(benchmark::State& state, double longestBlock) const
    {
        state.counters["first_run_block_ms"] = firstRunBlock;
        state.counters["longest_main_block_ms"] = longestBlock;
        state.counters["results"] = static_cast<double>(shown);
    }

private:
    std::shared_ptr<Library> shared = library();
    kit::TestHost host { "iphone-x" };
    std::shared_ptr<FMSearchFilesView> page;
    kit::TextField field;
    std::size_t shown = 0;
    double firstRunBlock = 0;
};

// The word typed letter by letter: each keystroke finds the documents of the one before again.
void typeWordOverTenThousandItems(benchmark::State& state)
{
    SearchPage page;
    std::vector<std::string> keystrokes;
    for (std::size_t letters = 1; letters <= std::string_view(kWord).size(); ++letters)
        keystrokes.emplace_back(kWord, letters);
    double longestBlock = 0;
    for (auto _ : state)
        state.SetIterationTime(page.enter(keystrokes, longestBlock) / 1000);
    page.report(state, longestBlock);
}

// The word pasted into the empty field: one search with nothing kept but the catalogue's index, so
// every picture of the results is decoded.
void pasteWordOverTenThousandItems(benchmark::State& state)
{
    SearchPage page;
    double longestBlock = 0;
    for (auto _ : state)
        state.SetIterationTime(page.enter({ kWord }, longestBlock) / 1000);
    page.report(state, longestBlock);
}

// The walk alone, on the worker's side, with the index of the snapshot kept as between keystrokes:
// the titles matched, the thumbnails of the matches read. No picture is kept from one run to the
// next.
void walkSnapshotForWord(benchmark::State& state)
{
    auto shared = library();
    FMXml& catalogue = shared->getXMLTree();
    const auto cache = std::make_shared<FMSearchFilesCache>();
    for (auto _ : state) {
        FMSearchFilesWalk walk(
            catalogue.snapshot(), catalogue.documentFolders(), false, {}, [] { return false; }, cache);
        benchmark::DoNotOptimize(walk.loadFiles(kWord));
        cache->forgetPictures();
    }
}

// The index a search makes once the catalogue has changed: every title folded.
void indexSnapshot(benchmark::State& state)
{
    const auto snapshot = library()->getXMLTree().snapshot();
    for (auto _ : state)
        benchmark::DoNotOptimize(FMSearchFilesIndex(snapshot).entries().size());
}

void grepCountIgnoringCase(benchmark::State& state)
{
    const std::string command = kit::format("grep -c -i %@ '%@' > /dev/null", kWord, library()->catalogueFile());
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("grep found nothing");
    }
}

} // namespace

BENCHMARK(typeWordOverTenThousandItems)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(pasteWordOverTenThousandItems)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(walkSnapshotForWord)->Unit(benchmark::kMillisecond);
BENCHMARK(indexSnapshot)->Unit(benchmark::kMillisecond);
BENCHMARK(grepCountIgnoringCase)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    const bench::RatioClaim claims[] = {
        { "search as you type over 10,000 items, last keystroke to results / grep -c -i of the catalogue",
            { "typeWordOverTenThousandItems/iterations:5/manual_time" }, { "grepCountIgnoringCase" }, 2 },
    };
    return bench::runWithRatios(argc, argv, claims);
}
