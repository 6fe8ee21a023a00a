// Loading and saving a catalogue of 10,000 items, against `xmllint --noout` reading the same file.
#include "app/library/CatalogueCodec.h"
#include "app/library/DocumentFolders.h"
#include "app/library/FMXml.h"
#include "bench/BaselineRatio.h"
#include "kit/foundation/Text.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Folder keys run from 3 to kFolders + 2, here 102, and loadCatalogue looks up that last one, so
// the numbering in the constructor and the lookup must change together.
constexpr int kFolders = 100;
constexpr int kDocumentsPerFolder = 99; // with the folders themselves: 10,000 items

// A library in a fresh folder: "Local" holds 100 folders of 99 documents each, every attribute set.
class Library final {
public:
    // Builds the whole tree in memory and writes it out once, so the file is in place before a
    // benchmark reads it. The process id in the folder's name keeps two runs at the same time
    // apart.
    Library()
        : root(std::filesystem::temp_directory_path() / kit::format("quillon-catalogue-bench-%d", ::getpid()))
        , folders(root.string())
    {
        std::filesystem::create_directories(root);
        auto catalogue = CatalogueCodec::emptyCatalogue();
        auto& local = catalogue->child(0);
        for (int folderIndex = 0; folderIndex < kFolders; ++folderIndex) {
            auto& folder = local.appendChild(std::make_unique<CatalogueElement>("Folder"));
            folder.setAttribute("key", kit::format("%d", folderIndex + 3));
            folder.setAttribute("title", kit::format("Site %d", folderIndex));
            for (const char* name : { "color", "thumbnail", "iCloud", "password", "passwordType", "permissions" })
                folder.setAttribute(name, "");
            for (int documentIndex = 1; documentIndex <= kDocumentsPerFolder; ++documentIndex) {
                auto& file = folder.appendChild(std::make_unique<CatalogueElement>("File"));
                // Document keys start again at 1 in every folder, so a key tells documents apart
                // only within its folder.
                file.setAttribute("key", kit::format("%d", documentIndex));
                file.setAttribute("title", kit::format("Room %d", documentIndex));
                file.setAttribute("color", "2");
                file.setAttribute("file", kit::format("Room %d.qlf", documentIndex));
                file.setAttribute("modified", "2024-03-03 21:05");
                file.setAttribute("fileSize", "1234567");
                file.setAttribute("thumbnail", kit::format("Thumbnail_20240303_090509_%09d.png", documentIndex));
                // XML does not allow a bare & or < in an attribute, so each of the 9,900 notes
                // makes saving escape text and loading decode it.
                file.setAttribute("note", "Walls \"north\" & <south>, measured twice");
                file.setAttribute("curlAngle", "21");
                file.setAttribute("customData", "unit=mm");
            }
        }
        store = std::make_unique<FMXml>(std::move(catalogue), folders, std::weak_ptr<FMXmlDelegate> {});
        // Without this file there is nothing to load or to compare with, so the run ends here.
        if (!store->writeXmlFile())
            std::abort();
    }
    ~Library() { std::filesystem::remove_all(root); }

    std::string catalogueFile() const { return (root / "Files.xml").string(); }

    std::filesystem::path root;
    DocumentFolders folders;
    std::unique_ptr<FMXml> store;
};

// Built on the first call and then shared. The benchmarks call it before their loops, which keeps
// the building out of the measured time.
Library& library()
{
    static Library shared;
    return shared;
}

void setCounters(benchmark::State& state)
{
    state.counters["items"] = kFolders * (kDocumentsPerFolder + 1);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(library().catalogueFile()));
}

void loadCatalogue(benchmark::State& state)
{
    auto& shared = library();
    for (auto _ : state) {
        // Every iteration loads into a new object, which is destroyed at the end of the loop body,
        // so the time covers releasing the catalogue as well.
        auto loaded = FMXml::init(shared.folders, false, {});
        // Key 102 belongs to the last folder added. DoNotOptimize keeps the compiler from dropping
        // the lookup as unused.
        benchmark::DoNotOptimize(loaded.catalogue->getFolderByKey(kFolders + 2));
    }
    setCounters(state);
}

void saveCatalogue(benchmark::State& state)
{
    auto& shared = library();
    for (auto _ : state) {
        if (!shared.store->writeXmlFile())
            state.SkipWithError("the catalogue could not be written");
    }
    setCounters(state);
}

void xmllintNoout(benchmark::State& state)
{
    // Each iteration starts a shell and xmllint anew, so the baseline's elapsed time includes
    // starting a process.
    const std::string command = "xmllint --noout '" + library().catalogueFile() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("xmllint refused the catalogue");
    }
    setCounters(state);
}

} // namespace

BENCHMARK(loadCatalogue)->Unit(benchmark::kMillisecond);
BENCHMARK(saveCatalogue)->Unit(benchmark::kMillisecond);
BENCHMARK(xmllintNoout)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The claims find the benchmarks by their registered names, which are the function names. With
    // a limit of 1.5, a 40 ms xmllint allows 60 ms for loading and saving together.
    const bench::RatioClaim claims[] = {
        { "load + save of 10,000 items / xmllint --noout", { "loadCatalogue", "saveCatalogue" }, { "xmllintNoout" },
            1.5 },
    };
    return bench::runWithRatios(argc, argv, claims);
}
