// A 100 MB file down and up through RestManager and through curl, against one cloud stand-in in
// the same run, so the two read side by side. The RestManager download also reports the peak
// resident memory it added: it streams to a file, so that stays far below the file's size.
#include "app/cloud/RestManager.h"
#include "kit/foundation/RunLoop.h"
#include "tests/support/cloud/StandinProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// 104,857,600 bytes, a whole number of the 1 MiB chunks that Setup writes, so the loop there ends
// at exactly this size after 100 of them.
constexpr std::size_t kSize = 100u << 20;

// One stand-in, one account and the 100 MB file, for the whole run.
struct Setup {
    Setup()
        : folder(std::filesystem::temp_directory_path() / ("quillon-cloud-bench-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(folder);
        standin = std::make_unique<test::cloud::StandinProcess>(folder / "standin");
        std::tie(token, mount) = standin->account("bench@example.com");
        source = folder / "source.bin";
        std::ofstream out(source, std::ios::binary);
        const std::string chunk(1 << 20, 'b');
        for (std::size_t written = 0; written < kSize; written += chunk.size())
            out << chunk;
        // Flushes what the stream still buffers, so that curl reads the full file.
        out.close();
        upload(source); // the file that every download fetches
    }
    ~Setup()
    {
        standin.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string url(const std::string& pathAndQuery) const { return "https://" + standin->host + pathAndQuery; }
    std::string putUrl() const
    {
        return url("/content/api/v2/mounts/" + mount + "/files/put?path=/&filename=source.bin");
    }
    std::string getPath() const { return "/api/v2/mounts/" + mount + "/files/get?path=/source.bin"; }
    std::string bearer() const { return "Authorization: Bearer " + token; }
    // Each timed upload lands beside the first as "source (1).bin"; it goes again between runs.
    void removeCopy() const
    {
        standin->call("DELETE", "/api/v2/mounts/" + mount + "/files/remove?path=/source%20(1).bin", token);
    }
    // Sends the file as a multipart form field named file. The constructor uses it untimed and
    // BM_CurlUpload timed.
    void upload(const std::filesystem::path& file) const
    {
        standin->curl("POST", "/content/api/v2/mounts/" + mount + "/files/put?path=/&filename=source.bin",
            "-H " + test::cloud::shellQuoted(bearer()) + " -F " + test::cloud::shellQuoted("file=@" + file.string()));
    }

    std::filesystem::path folder;
    std::unique_ptr<test::cloud::StandinProcess> standin;
    std::string token;
    std::string mount;
    std::filesystem::path source;
};

// Built on the first call and kept until the process exits. Each benchmark calls it before
// starting its clock, so making the file and the first upload are never timed.
Setup& setup()
{
    static Setup shared;
    return shared;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Peak resident memory in kB since the last reset (VmHWM).
long peakResidentKb()
{
    // For a line such as "VmHWM: 51200 kB", substr drops the six-character label, and stol skips
    // the blanks and stops at the unit, giving 51200.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stol(line.substr(6));
    return 0;
}

long residentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    return 0;
}

void resetPeakResident()
{
    // On Linux this sets VmHWM back to the current resident size, so the next peak read covers
    // only what follows.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Turns one asynchronous transfer into a blocking call: it starts the request, then runs the main
// loop until a callback sets ended or 600 seconds pass.
void runRest(kit::net::HttpClient& client, bool download, benchmark::State& state)
{
    auto& shared = setup();
    bool ended = false;
    bool failed = false;
    auto request = RestManager::create(client);
    const auto success = [&](const std::optional<RestManager::Bytes>&) { ended = true; };
    // A failure sets ended too, so the wait stops then rather than at the limit.
    const auto failure = [&](const kit::Error&) { ended = failed = true; };
    const RestManager::Headers headers { { "Authorization", "Bearer " + shared.token } };
    if (download)
        request->downloadFile(
            headers, shared.url(shared.getPath()), (shared.folder / "down.bin").string(), nullptr, success, failure);
    else
        request->uploadFile(shared.source.string(), shared.putUrl(), headers, nullptr, success, failure);
    kit::RunLoop::main().runUntil([&] { return ended; }, 600);
    if (failed || !ended)
        state.SkipWithError("the transfer failed");
}

void BM_RestManagerDownload(benchmark::State& state)
{
    kit::net::HttpClient client { kit::net::TlsTrust { setup().standin->caFile } };
    long added = 0;
    for (auto _ : state) {
        // Read before the transfer, so the peak is compared with the size it started from: 60,000
        // kB before and a peak of 64,096 kB add 4,096 kB, reported as 4 MB.
        const long before = residentKb();
        resetPeakResident();
        const auto start = std::chrono::steady_clock::now();
        runRest(client, true, state);
        state.SetIterationTime(secondsSince(start));
        added = std::max(added, peakResidentKb() - before);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
    state.counters["peak_resident_added_MB"] = static_cast<double>(added) / 1024.0;
}

void BM_RestManagerUpload(benchmark::State& state)
{
    kit::net::HttpClient client { kit::net::TlsTrust { setup().standin->caFile } };
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        runRest(client, false, state);
        state.SetIterationTime(secondsSince(start));
        // Runs after the time is set, so the removal is not counted.
        setup().removeCopy();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_CurlDownload(benchmark::State& state)
{
    auto& shared = setup();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Writes to a file as the RestManager download does, so both sides include that work.
        shared.standin->curl("GET", shared.getPath(),
            "-H " + test::cloud::shellQuoted(shared.bearer()) + " -o "
                + test::cloud::shellQuoted((shared.folder / "curl.bin").string()));
        state.SetIterationTime(secondsSince(start));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_CurlUpload(benchmark::State& state)
{
    auto& shared = setup();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        shared.upload(shared.source);
        state.SetIterationTime(secondsSince(start));
        shared.removeCopy();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

} // namespace

// UseManualTime makes the library report the values given to SetIterationTime, which leaves the
// memory readings and the removals out.
BENCHMARK(BM_RestManagerDownload)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlDownload)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestManagerUpload)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlUpload)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
