// Reading and writing a project-sized file through the segment codec (a 12-megapixel JPEG photo
// and 200 typed values), against plain fread/fwrite of the same bytes, in bytes per second.

#include "app/model/FractionedString.h"
#include "app/model/RawDataSegment.h"
#include "app/model/RawDataSystem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Compares the segment codec with raw stdio over one shared project, kept both as objects in
// memory and as a file on disk. segmentWrite serialises the objects and segmentRead parses the
// file back, while the two plain benchmarks move the same bytes without interpreting them. All
// four report throughput against the size of that file, so their rates are directly comparable.
// The file holds the photo first and then the typed values, one segment each.
constexpr int kTypedValues = 200;

// The photo and values a large project holds, built once; the file lives for the process.
struct Project {
    Project()
    {
        constexpr int width = 4000;
        constexpr int height = 3000;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
        std::uint32_t noise = 1;
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            // Unsigned arithmetic wraps by definition, and the fixed seed gives the same picture
            // on every run.
            noise = noise * 1664525u + 1013904223u; // texture, so the JPEG has a photo's size
            const auto x = static_cast<std::uint32_t>((i / 4) % width);
            const auto y = static_cast<std::uint32_t>((i / 4) / width);
            // The shift leaves the top six bits, 0 to 63, as noise over a ramp. At x = 3999 the
            // ramp is 249, so the largest noise makes 312, which the cast stores as 56.
            pixels[i] = static_cast<std::uint8_t>(x / 16 + (noise >> 26));
            pixels[i + 1] = static_cast<std::uint8_t>(y / 12 + (noise >> 26));
            pixels[i + 2] = static_cast<std::uint8_t>((x + y) / 28);
            pixels[i + 3] = 255;
        }
        photo = RawDataSystem::createRawDataSegmentWithImage(
            kit::Image::fromPixels(width, height, std::move(pixels), 1, kit::ImageOrientation::right, true));
        for (int i = 0; i < kTypedValues; ++i) {
            FractionedString value;
            for (const char* part : { "12", "5", "3", "8" }) {
                if (value.fractionCount() > 0)
                    value.fraction();
                // Prefixing the index makes the values differ: for i = 7 the appended parts are
                // 712, 75, 73 and 78.
                value.append(std::to_string(i) + part);
            }
            values.push_back(value);
        }
        // The path is already set, since member initialisers run before this body. The stream is
        // closed before the size is taken, because bytes still buffered would be missing from it.
        std::ofstream out(path, std::ios::binary);
        (void)write(out);
        (void)closeWrittenFile(out);
        bytes = std::filesystem::file_size(path);
    }
    ~Project() { std::filesystem::remove(path); }

    // Writes the photo, then the values in order, stopping at the first failure. The constructor
    // uses it to make the file and segmentWrite times it, so turning each value into a segment is
    // part of the measured work.
    bool write(std::ostream& out) const
    {
        if (!photo.writeToFile(out))
            return false;
        for (const auto& value : values) {
            if (!value.createRawDataSegment().writeToFile(out))
                return false;
        }
        return true;
    }

    std::string path = (std::filesystem::temp_directory_path() / ("quillon-bench-" + std::to_string(getpid()) + ".qlf")).string();
    RawDataSegment photo;
    std::vector<FractionedString> values;
    std::uintmax_t bytes = 0;
};

// The first caller pays for building the project, so each benchmark calls this ahead of its loop.
const Project& project()
{
    static const Project shared;
    return shared;
}

std::vector<char> fileBytes(const std::string& path)
{
    std::vector<char> bytes(std::filesystem::file_size(path));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file) {
        // Trims the buffer to what was actually read, so a short read yields a shorter vector.
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
    }
    return bytes;
}

void segmentWrite(benchmark::State& state)
{
    const auto& shared = project();
    // A separate output name keeps the shared file, which the read benchmarks need, from being
    // overwritten.
    const std::string path = shared.path + ".out";
    for (auto _ : state) {
        std::ofstream out(path, std::ios::binary);
        // Closing is timed and checked too, since buffered bytes may fail to reach the file only
        // then.
        if (!shared.write(out) || !closeWrittenFile(out))
            state.SkipWithError("write failed");
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * shared.bytes));
}

void plainFwrite(benchmark::State& state)
{
    const auto& shared = project();
    // Loaded before the loop, so only the writing is timed.
    const auto bytes = fileBytes(shared.path);
    const std::string path = shared.path + ".out";
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0)
            state.SkipWithError("fwrite failed");
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * shared.bytes));
}

void segmentRead(benchmark::State& state)
{
    const auto& shared = project();
    for (auto _ : state) {
        std::ifstream in(shared.path, std::ios::binary);
        int segments = 0;
        for (;;) {
            RawDataSegment segment;
            // Either a failed load or an empty segment ends the file; neither is counted.
            if (!segment.loadFromFile(in) || segment.type() == segment_type::empty)
                break;
            ++segments;
            if (segment.type() == segment_type::typedValue) {
                FractionedString value;
                benchmark::DoNotOptimize(value.loadFromRawDataSegment(segment));
            } else {
                // For the photo only the orientation is asked for here.
                benchmark::DoNotOptimize(RawDataSystem::imageOrientationFromRawDataInMemory(segment.data()));
            }
        }
        // One photo and 200 values make 201 segments; any other count is reported as an error
        // instead of passing as a fast read.
        if (segments != kTypedValues + 1)
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * shared.bytes));
}

void plainFread(benchmark::State& state)
{
    const auto& shared = project();
    for (auto _ : state)
        benchmark::DoNotOptimize(fileBytes(shared.path));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * shared.bytes));
}

} // namespace

// Wall time is used for all four because waiting on the disk takes no processor time.
BENCHMARK(segmentWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plainFwrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(segmentRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plainFread)->Unit(benchmark::kMillisecond)->UseRealTime();
