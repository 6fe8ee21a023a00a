// The document archive and the catalogue repair on libraries of realistic size: exporting about
// 200 MB of projects against `zip -6 -r` of the same files, importing that archive into an empty
// library against `unzip -q`, and repairing a library of 10,000 documents that agrees with its
// disk against `find` listing the same tree.
#include "app/library/CatalogueRepair.h"
#include "app/library/DocumentArchive.h"
#include "app/library/DocumentStore.h"
#include "bench/BaselineRatio.h"
#include "kit/foundation/Text.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPhotoBytes = 1800 * 1024; // a compressed camera picture: does not deflate
constexpr std::size_t kDrawingBytes = 200 * 1024; // the drawing's segments: deflate well

// Fills the picture from a xorshift generator: its output has no repetitions for deflate to use,
// and the same seed gives the same bytes in every run.
std::string photo(std::uint64_t seed)
{
    std::string bytes(kPhotoBytes, '\0');
    // The + 1 turns seed 0 into state 1. A state of 0 would stay 0 through all the shifts and the
    // picture would be all zero bytes.
    std::uint64_t state = seed * 0x9e3779b97f4a7c15u + 1;
    for (auto& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Adds whole lines until the size is reached, so the result can exceed kDrawingBytes by less than
// one line. Only the number taken from the current size changes from line to line, which leaves
// long repeats to compress.
std::string drawing(int index)
{
    std::string bytes;
    while (bytes.size() < kDrawingBytes)
        bytes += kit::format("line %d start 12.5 40.25 end 310.75 %d length 2450 mm;", index, bytes.size() % 977);
    return bytes;
}

// A document store in a folder of its own, removed afterwards.
class Library final {
public:
    // The folder depends only on the name and the process id, so two libraries of the same name
    // must not exist at once in one process: the second would delete the first one's files.
    explicit Library(const std::string& name)
        : root(fs::temp_directory_path() / kit::format("quillon-archive-bench-%@-%d", name, ::getpid()))
    {
        fs::remove_all(root);
        auto created = DocumentStore::create(DocumentFolders((root / "support").string()), {});
        if (created)
            store = std::move(*created);
        local = store ? store->getXMLTree().getLocalRootKey() : 0;
    }
    ~Library() { fs::remove_all(root); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // `sites` folders below "Local" of `projects` documents each, made by `contents(index)`.
    template <typename Contents> void fill(int sites, int projects, Contents contents)
    {
        // Puts each document both on the disk and in the tree, with matching folder, file name and
        // size. repairLibrary relies on that agreement, since it treats any change as an error.
        auto& tree = store->getXMLTree();
        for (int site = 0; site < sites; ++site) {
            const int folder = tree.insertFolderToFolder(local, { .title = kit::format("Site %d", site) }, 1000);
            const auto directory = documents() / "Local" / kit::format("Site %d", site);
            fs::create_directories(directory);
            for (int project = 0; project < projects; ++project) {
                const auto name = kit::format("Room %d.qlf", project);
                // Numbers the documents across all folders: with 10 projects a site, project 3 of
                // site 2 is index 23. Each document so gets contents of its own.
                const auto bytes = contents(site * projects + project);
                std::ofstream(directory / name, std::ios::binary)
                    .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                tree.addFileToFolder(
                    folder, { .title = kit::format("Room %d", project), .file = name, .fileSize = bytes.size() });
                this->bytes += bytes.size();
            }
        }
        // Saved once after the last document instead of after each one; zipExport packs the
        // resulting Files.xml.
        static_cast<void>(store->writeXmlFile());
    }

    fs::path userData() const { return root / "support"; }
    fs::path documents() const { return userData() / "Documents"; }
    // Lies beside the user data, not in it, so the archives and unpacked files kept here are not
    // picked up by zip.
    fs::path scratch() const { return root / "scratch"; }

    fs::path root;
    std::unique_ptr<DocumentStore> store;
    int local = 0;
    std::uint64_t bytes = 0;
};

// The comma expression gives the void fill() a value, so it can initialise a static and run just
// once, on the first call. Later calls return the filled library.
Library& projects()
{
    static Library shared("projects");
    static const bool filled
        = (shared.fill(10, 10, [](int index) { return photo(static_cast<std::uint64_t>(index)) + drawing(index); }),
            true);
    static_cast<void>(filled);
    return shared;
}

// 100 folders of 100 tiny documents: the cost of a repair here comes from the number of entries,
// not from their contents.
Library& manyDocuments()
{
    static Library shared("many");
    static const bool filled
        = (shared.fill(100, 100, [](int index) { return kit::format("project %d", index); }), true);
    static_cast<void>(filled);
    return shared;
}

// archiveExport and zipExport both write to this path, so the file may come from either. The
// import benchmarks call exportProjects() first to start from the application's own archive.
fs::path archive()
{
    return projects().scratch() / "transfer.pelloraArchive";
}

// Plans the export and writes it, both inside the measured time in archiveExport. An archive that
// was written but reports something missing counts as a failure too.
bool exportProjects()
{
    auto& library = projects();
    fs::create_directories(library.scratch());
    const auto plan = DocumentArchive::planExport(library.store->getXMLTree(), library.store->folders());
    const auto written = DocumentArchive::writeArchive(plan, archive().string(), {});
    return written && written->missing == 0;
}

// Deletes with the clock stopped. A path that does not exist yet, as in a first iteration, is no
// error for remove_all.
void pausedRemove(benchmark::State& state, const fs::path& path)
{
    state.PauseTiming();
    fs::remove_all(path);
    state.ResumeTiming();
}

void archiveExport(benchmark::State& state)
{
    for (auto _ : state) {
        pausedRemove(state, archive());
        if (!exportProjects())
            state.SkipWithError("the archive could not be written");
    }
    // The rate counts the documents' size before compression, as in the three benchmarks that
    // follow, so their figures can be compared.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * projects().bytes));
}

void zipExport(benchmark::State& state)
{
    fs::create_directories(projects().scratch());
    // Changing into the user data first makes the names in the archive relative to it.
    const auto command = "cd '" + projects().userData().string() + "' && zip -6 -r -q '" + archive().string()
        + "' Files.xml Documents";
    for (auto _ : state) {
        // zip updates an archive that already exists, so without this later iterations would do
        // different work from the first.
        pausedRemove(state, archive());
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("zip could not write the archive");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * projects().bytes));
}

void archiveImport(benchmark::State& state)
{
    if (!exportProjects())
        state.SkipWithError("the archive could not be written");
    const auto received = projects().scratch() / "received.pelloraArchive";
    for (auto _ : state) {
        state.PauseTiming();
        // Every iteration imports into an empty library, made with the clock stopped; otherwise
        // the documents of earlier iterations would pile up in it.
        auto target = std::make_unique<Library>("import");
        fs::copy_file(archive(), received, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        const auto extraction = (target->root / "Archive").string();
        const auto extracted = DocumentArchive::extract(received.string(), extraction, nullptr);
        // A failed extraction is passed on as the import's error, so the one check below covers
        // both steps.
        const auto imported = extracted
            ? DocumentArchive::importExtracted(extraction, target->store->getXMLTree(), target->store->fileManager())
            : kit::Expected<int>(tl::unexpected(extracted.error()));
        // projects() holds 10 folders of 10 documents, so a complete import counts 100. Changing
        // the numbers given to fill() there means changing this one.
        if (!imported || *imported != 100)
            state.SkipWithError("the archive could not be imported");
        state.PauseTiming();
        // Destroyed before the clock runs again, since this deletes the whole imported library
        // from the disk.
        target.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * projects().bytes));
}

void unzipImport(benchmark::State& state)
{
    if (!exportProjects())
        state.SkipWithError("the archive could not be written");
    const auto target = projects().scratch() / "unzipped";
    // -o overwrites without asking, so unzip cannot stop to wait for an answer.
    const auto command = "unzip -q -o '" + archive().string() + "' -d '" + target.string() + "'";
    for (auto _ : state) {
        pausedRemove(state, target);
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("unzip could not extract the archive");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * projects().bytes));
}

void repairLibrary(benchmark::State& state)
{
    auto& library = manyDocuments();
    auto& tree = library.store->getXMLTree();
    for (auto _ : state) {
        const auto survey = CatalogueRepair::survey(*tree.snapshot(), library.store->folders());
        // A true result means the repair changed something, which must not happen here: the
        // benchmark measures checking a library that is already in order.
        if (CatalogueRepair::apply(survey, tree, library.store->fileManager()))
            state.SkipWithError("a library that agrees with its disk was changed");
        CatalogueRepair::deleteGhostThumbnails(*tree.snapshot(), library.store->folders());
    }
    state.counters["documents"] = 10000;
}

void findLibrary(benchmark::State& state)
{
    // The listing is discarded, so no time goes into printing it.
    const auto command = "find '" + manyDocuments().userData().string() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("find could not list the library");
    }
    state.counters["documents"] = 10000;
}

} // namespace

BENCHMARK(archiveExport)->Unit(benchmark::kMillisecond);
BENCHMARK(zipExport)->Unit(benchmark::kMillisecond);
BENCHMARK(archiveImport)->Unit(benchmark::kMillisecond);
BENCHMARK(unzipImport)->Unit(benchmark::kMillisecond);
BENCHMARK(repairLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(findLibrary)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // No finite ratio exceeds infinity, so a claim with this limit cannot miss its target.
    constexpr double kNoTarget = std::numeric_limits<double>::infinity();
    const bench::RatioClaim claims[] = {
        { "export of about 200 MB / zip -6 -r", { "archiveExport" }, { "zipExport" }, 1.0 },
        // Reported beside their baselines, without a target.
        { "import of that archive / unzip -q", { "archiveImport" }, { "unzipImport" }, kNoTarget },
        { "repair of 10,000 documents / find", { "repairLibrary" }, { "findLibrary" }, kNoTarget },
    };
    return bench::runWithRatios(argc, argv, claims);
}
