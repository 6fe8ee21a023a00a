// Archiving a library of about 200 MB (projects with their photos, and "Files.xml") with Packager
// against `zip -6 -r` of the same files, and extracting the archive against `unzip -q`.
#include "app/library/Packager.h"
#include "kit/foundation/Text.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Times four routes over one generated library: writing an archive with Packager or zip, and
// extracting one with Packager or unzip. The first call to library() puts 100 projects and the
// catalogue in a temporary folder, 101 files in all, which the benchmarks share and the process
// removes at exit. Both extraction runs first write their own archive with Packager, so they need
// no other benchmark to have run. Each pass deletes its earlier output with the clock paused, and
// throughput is counted in uncompressed library bytes.
constexpr int kSites = 10;
constexpr int kProjectsPerSite = 10;
constexpr std::size_t kPhotoBytes = 1800 * 1024; // a compressed camera picture: does not deflate
constexpr std::size_t kDrawingBytes = 200 * 1024; // the drawing's segments: deflate well

// Bytes that look like compressed data to deflate.
std::string photo(std::uint64_t seed)
{
    std::string bytes(kPhotoBytes, '\0');
    // An xorshift state of zero would stay zero and fill the picture with zeros; the added 1 lets
    // seed 0 start from 1.
    std::uint64_t state = seed * 0x9e3779b97f4a7c15u + 1;
    for (auto& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::string drawing(int index)
{
    std::string bytes;
    // The size is tested before each append, so the result passes kDrawingBytes by less than one
    // record.
    while (bytes.size() < kDrawingBytes)
        bytes
            += kit::format("line %d start 12.5 40.25 end 310.75 %d length 2450 mm style 3;", index, bytes.size() % 977);
    return bytes;
}

// The library in a fresh folder, its files listed by their archive names.
class Library final {
public:
    Library()
        : root(fs::temp_directory_path() / kit::format("quillon-zip-bench-%d", ::getpid()))
    {
        std::string catalogue = "<?xml version=\"1.0\"?><XML version=\"2.00\"><Folder key=\"1\" title=\"Local\">";
        for (int site = 0; site < kSites; ++site) {
            catalogue += kit::format("<Folder key=\"%d\" title=\"Site %d\">", site + 3, site);
            for (int project = 0; project < kProjectsPerSite; ++project) {
                const auto name = kit::format("Local/Site %d/Room %d.qlf", site, project);
                // The seed runs from 0 to 99 and differs for each file (site 3, project 7 gives
                // 37), so no picture repeats. The drawing depends on the project number alone and
                // is the same at every site.
                write(name, photo(static_cast<std::uint64_t>(site * kProjectsPerSite + project)) + drawing(project));
                catalogue += kit::format(
                    "<File key=\"%d\" title=\"Room %d\" file=\"Room %d.qlf\"/>", project + 1, project, project);
            }
            catalogue += "</Folder>";
        }
        write("Files.xml", catalogue + "</Folder></XML>");
    }
    ~Library() { fs::remove_all(root); }

    // The archive and the target lie beside this folder, not in it, so `zip -r` run here can't
    // pick up its own output.
    fs::path library() const { return root / "library"; }
    fs::path archive() const { return root / "library.zip"; }
    fs::path target() const { return root / "target"; }

    // Relative to library(), and used unchanged as the entry names in the archive.
    std::vector<std::string> names;
    std::uint64_t bytes = 0;

private:
    void write(const std::string& name, const std::string& contents)
    {
        const auto path = library() / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(contents.data(), static_cast<std::streamsize>(contents.size()));
        names.push_back(name);
        bytes += contents.size();
    }

    fs::path root;
};

Library& library()
{
    static Library shared;
    return shared;
}

void setCounters(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * library().bytes));
    state.counters["files"] = static_cast<double>(library().names.size());
}

// Accepts a file, a folder or a path that doesn't exist yet, as on the first pass. zip would
// update an archive left in place instead of writing a new one.
void removeBetweenRuns(benchmark::State& state, const fs::path& path)
{
    state.PauseTiming();
    fs::remove_all(path);
    state.ResumeTiming();
}

// After a failed step the remaining files are skipped, but the close still runs because it stands
// first in the return expression.
bool archiveWithPackager()
{
    auto& shared = library();
    Packager packager;
    bool whole = packager.createZipFile2(shared.archive().string());
    for (const auto& name : shared.names)
        whole = whole && packager.addFileToZip((shared.library() / name).string(), name);
    return packager.closeZipFile2() && whole;
}

void packagerArchive(benchmark::State& state)
{
    for (auto _ : state) {
        removeBetweenRuns(state, library().archive());
        if (!archiveWithPackager())
            state.SkipWithError("Packager could not write the archive");
    }
    setCounters(state);
}

void zipArchive(benchmark::State& state)
{
    // Changing into the folder makes the entry names relative, as Packager's are; the quotes keep
    // a temporary path with spaces in one piece.
    const auto command
        = "cd '" + library().library().string() + "' && zip -6 -r -q '" + library().archive().string() + "' .";
    for (auto _ : state) {
        removeBetweenRuns(state, library().archive());
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("zip could not write the archive");
    }
    setCounters(state);
}

void packagerExtract(benchmark::State& state)
{
    if (!archiveWithPackager())
        state.SkipWithError("Packager could not write the archive");
    for (auto _ : state) {
        removeBetweenRuns(state, library().target());
        Packager packager;
        if (!packager.unzipOpenFile(library().archive().string())
            || !packager.unzipFileTo(library().target().string(), true) || !packager.unzipCloseFile())
            state.SkipWithError("Packager could not extract the archive");
    }
    setCounters(state);
}

void unzipExtract(benchmark::State& state)
{
    if (!archiveWithPackager())
        state.SkipWithError("Packager could not write the archive");
    // With -o unzip overwrites without asking, so it can't stop to wait for an answer.
    const auto command = "unzip -q -o '" + library().archive().string() + "' -d '" + library().target().string() + "'";
    for (auto _ : state) {
        removeBetweenRuns(state, library().target());
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("unzip could not extract the archive");
    }
    setCounters(state);
}

} // namespace

// Wall-clock time is needed for the comparison: zip and unzip work in child processes, whose
// processor time isn't counted as this process's own.
BENCHMARK(packagerArchive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(zipArchive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(packagerExtract)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(unzipExtract)->Unit(benchmark::kMillisecond)->UseRealTime();
